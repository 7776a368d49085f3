#include "platform/audio/AudioError.h"
#include "platform/audio/CompressedAudio.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

using namespace platform::audio;

namespace {

// Without the module, asking for compressed audio is one clear error naming every place tried;
// the next candidate that is a real module is used.
TEST(CompressedAudioTest, AMissingOrForeignModuleIsAClearErrorAndTheNextCandidateLoads) {
    audiotest::TempFolder folder;
    audiotest::writeBytes(folder / "not-a-module.so", std::vector<char>(100, 'x'));
    try {
        CompressedAudio::loadFrom({folder / "absent.so", folder / "not-a-module.so"});
        FAIL() << "loaded a module that is not there";
    } catch (const AudioError& e) {
        EXPECT_EQ(e.code(), AudioErrorCode::unsupportedFormat);
        std::string message = e.what();
        EXPECT_NE(message.find("tovrenna-ffmpeg.so"), std::string::npos) << message;
        EXPECT_NE(message.find("absent.so"), std::string::npos) << message;
        EXPECT_NE(message.find("not-a-module.so"), std::string::npos) << message;
    }

    CompressedAudio& module = CompressedAudio::load();
    EXPECT_EQ(&CompressedAudio::loadFrom({folder / "absent.so", TOVRENNA_FFMPEG_MODULE_PATH}), &module);
    // An error thrown inside the module arrives as the app's own error type.
    audiotest::writeBytes(folder / "garbage.m4a", std::vector<char>(5000, 'x'));
    EXPECT_THROW(module.openDecoder(folder / "garbage.m4a"), AudioError);
}

}  // namespace

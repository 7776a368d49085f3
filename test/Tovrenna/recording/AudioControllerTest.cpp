#include "Tovrenna/recording/AudioController.h"
#include "test/Tovrenna/recording/RecordingFixture.h"

#include <cstring>

using namespace platform;
using namespace platform::audio;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

struct CollectingDelegate : AudioControllerDelegate {
    std::vector<AudioBytes> buffers;
    void processSampleData(const AudioBytes& data) override { buffers.push_back(data); }
    AudioBytes all() const {
        AudioBytes joined;
        for (const auto& b : buffers) joined.insert(joined.end(), b.begin(), b.end());
        return joined;
    }
};

struct AudioControllerTest : recordingtest::RecordingFixture {
    std::shared_ptr<AudioController> controller = AudioController::create(audio, analytics, console);
    std::shared_ptr<CollectingDelegate> delegate = std::make_shared<CollectingDelegate>();
};

// A 16 kHz file reaches the delegate byte for byte: 16-bit little-endian mono in capture order,
// in buffers of the session's slice (10 ms here: 160 frames, 320 bytes).
TEST_F(AudioControllerTest, DeliversTheMicrophoneByteForByteOnTheLoop) {
    audiotest::writeTone(documents / "voice.wav", 2.0, 16000, 440);
    auto expected = audiotest::fileBytes(documents / "voice.wav");
    expected.erase(expected.begin(), expected.begin() + 44);  // the PCM after the header
    audio->session()->setIOBufferDurationRange(0.005, 0.01);

    controller->setDelegate(delegate);
    ASSERT_EQ(controller->prepare(16000), audioNoErr);
    controller->start();
    auto mic = microphone(documents / "voice.wav");
    mic->start();
    loop.advance(3s);

    ASSERT_FALSE(delegate->buffers.empty());
    EXPECT_EQ(delegate->buffers.front().size(), 320u);
    AudioBytes all = delegate->all();
    ASSERT_EQ(all.size(), expected.size());
    EXPECT_EQ(std::memcmp(all.data(), expected.data(), all.size()), 0);
    EXPECT_EQ(audio->session()->category(), AudioSessionCategory::record);
    EXPECT_EQ(console->lines(), std::vector<std::string>{"hardware sample rate = 48000.0, using specified rate = 16000"});
}

// A stream that stops in the middle of a slice still delivers its last short buffer.
TEST_F(AudioControllerTest, AStreamThatStopsMidBufferLosesNothing) {
    controller->setDelegate(delegate);
    controller->prepare(16000);
    controller->start();
    auto samples = audiotest::tone(0.0105, 16000, 300);  // 168 frames; a slice is 1600
    audio->input()->pushPCM(samples, 16000);
    audio->input()->endStream();
    loop.runUntilIdle();
    EXPECT_EQ(delegate->all().size(), 168u * 2u);
}

TEST_F(AudioControllerTest, ASessionThatRefusesLogsOneEventAndKeepsTheEarlierUnit) {
    ASSERT_EQ(controller->prepare(16000), audioNoErr);
    auto earlier = controller->remoteIOUnit();
    audio->session()->failOperation(AudioSessionOperation::setCategory, "category refused");

    EXPECT_EQ(controller->prepare(16000), -1);
    EXPECT_EQ(controller->remoteIOUnit(), earlier);
    EXPECT_EQ(analytics->names(), std::vector<std::string>{"audio_session_error_audio_controller_line_44: category refused"});
}

TEST_F(AudioControllerTest, StartAndStopBeforePrepareDoNothing) {
    controller->start();
    controller->stop();
    EXPECT_FALSE(controller->remoteIOUnit());
}

// Buffers still queued when the delegate is cleared reach nobody.
TEST_F(AudioControllerTest, ABufferCapturedJustBeforeTheDelegateIsClearedIsDropped) {
    controller->setDelegate(delegate);
    controller->prepare(16000);
    controller->start();
    audio->input()->pushPCM(audiotest::tone(0.2, 16000, 300), 16000);  // captured now, delivered later
    controller->stop();
    controller->setDelegate(nullptr);
    loop.runUntilIdle();
    EXPECT_TRUE(delegate->buffers.empty());
}

// Each buffer reaches the delegate in its own call and keeps its place among other work posted to
// the loop: buffers captured after a piece of work was posted arrive after it, and after a post
// that clears the delegate they reach nobody.
TEST_F(AudioControllerTest, BuffersKeepTheirPlaceAmongOtherPostedWork) {
    controller->setDelegate(delegate);
    controller->prepare(16000);
    audio->session()->setPreferredIOBufferDuration(0.01);  // 160 frames a buffer
    controller->start();
    const auto& unit = controller->remoteIOUnit();
    audio->input()->pushPCM(audiotest::tone(0.1, 16000, 300), 16000);
    const auto first = unit->slicesDelivered();
    std::size_t seenByMarker = 0;
    loop.post([&] { seenByMarker = delegate->buffers.size(); });
    audio->input()->pushPCM(audiotest::tone(0.1, 16000, 500), 16000);
    const auto second = unit->slicesDelivered();
    loop.post([&] { controller->setDelegate(nullptr); });
    audio->input()->pushPCM(audiotest::tone(0.1, 16000, 700), 16000);
    ASSERT_GT(unit->slicesDelivered(), second);
    loop.runUntilIdle();

    ASSERT_GT(first, 1u);
    EXPECT_EQ(seenByMarker, first);
    EXPECT_EQ(delegate->buffers.size(), second);
    for (const auto& buffer : delegate->buffers) EXPECT_EQ(buffer.size(), 3200u / first);
}

// Each recording gets a fresh unit; the earlier one no longer captures.
TEST_F(AudioControllerTest, ASecondRecordingGetsANewUnit) {
    controller->setDelegate(delegate);
    controller->prepare(16000);
    controller->start();
    auto first = controller->remoteIOUnit();
    controller->stop();

    controller->prepare(16000);
    controller->start();
    EXPECT_NE(controller->remoteIOUnit(), first);
    EXPECT_FALSE(first->isRunning());
    audio->input()->pushPCM(audiotest::tone(0.1, 16000, 300), 16000);
    loop.runUntilIdle();
    EXPECT_EQ(delegate->all().size(), 3200u);
    EXPECT_EQ(first->slicesDelivered(), 0u);
}

}  // namespace

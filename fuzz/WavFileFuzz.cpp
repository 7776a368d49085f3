// WAV files (and the other RIFF/AIFF kin the reader takes): any file is either refused with an
// AudioError or read to its end, at its own rate and resampled, and played through the file
// microphone into a tap, without a crash, a hang or unbounded memory.

#include "fuzz/FuzzCheck.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioFileReader.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/WavFileMicrophone.h"
#include "platform/runtime/MainLoop.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace audio = platform::audio;
namespace runtime = platform::runtime;

namespace {

// One loop for the whole run: a loop starts its background threads, which would cost more than
// the input itself.
runtime::MainLoop& sharedLoop() {
    static runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    return loop;
}

// One private folder for the whole run, removed at exit.
const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-wav-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Reads the whole file, up to a bound that keeps each input quick.
void readAll(const std::filesystem::path& file, std::optional<double> rate) {
    auto reader = audio::AudioFileReader::open(file, rate);
    FUZZ_CHECK(reader->info().channels >= 1 && reader->info().sampleRate > 0);
    std::vector<float> block(4096);
    std::size_t total = 0;
    while (total < (1u << 20)) {
        const std::size_t n = reader->read(block);
        FUZZ_CHECK(n <= block.size());
        if (n == 0) break;
        total += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Other files go to the compressed-audio decoders, which are not ours to fuzz.
    if (size < 4 || (std::memcmp(data, "RIFF", 4) && std::memcmp(data, "RIFX", 4) && std::memcmp(data, "RF64", 4) &&
                     std::memcmp(data, "FORM", 4)))
        return 0;
    const std::filesystem::path file = scratchFolder() / "input.wav";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        readAll(file, std::nullopt);
        readAll(file, 16000.0);
    } catch (const audio::AudioError&) {
        return 0;
    }

    runtime::MainLoop& loop = sharedLoop();
    auto system = audio::AudioSystem::create(loop, {.recordPermission = audio::RecordPermission::granted});
    std::size_t heard = 0;
    auto tap = system->input()->addTap({.sampleRate = 16000, .channels = 1, .type = audio::SampleType::int16},
                                       [&](std::span<const std::byte>, std::size_t frames) { heard += frames; });
    try {
        auto microphone = audio::WavFileMicrophone::open(loop, system->input(), file);
        microphone->start();
        loop.advance(std::chrono::milliseconds{500});
        FUZZ_CHECK(heard <= 16000 / 2 + 16000 / 10);
    } catch (const audio::AudioError&) {
    }
    return 0;
}

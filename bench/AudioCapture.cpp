// Speed of the recording paths on one hour of microphone audio, against the clock of the sound
// itself (the goal is at least 1000 times real time):
//   - capture to chunks: 48 kHz PCM pushed in 20 ms pieces (as the browser host streams it),
//     resampled to 16 kHz, cut into capture buffers by the 16 kHz unit, handed to the controller's
//     delegate on the loop and gathered into 480,000-byte transcription chunks;
//   - the WAV writer: the same hour recorded at 44.1 kHz 16-bit mono by the recorder, with the
//     header kept current after every write.
// Each iteration handles the whole hour; the "x_realtime" counter is the hour over the time taken.
//
//     cmake -B build -DTOVRENNA_BENCH=ON && cmake --build build --target bench_AudioCapture
//     build/bench/bench_AudioCapture

#include "Tovrenna/recording/AudioController.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/AudioSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform::audio;

constexpr double hourSeconds = 3600;
constexpr double microphoneRate = 48000;
constexpr std::size_t pieceFrames = 960;  // 20 ms at 48 kHz

// Ten seconds of a voice-like sound (a few harmonics, slowly swelling), repeated for the hour.
std::vector<float> voiceLikeSound() {
    std::vector<float> samples(static_cast<std::size_t>(10 * microphoneRate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double t = static_cast<double>(i) / microphoneRate;
        double swell = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.7 * t);
        samples[i] = static_cast<float>(swell * (0.2 * std::sin(2 * std::numbers::pi * 180 * t) +
                                                 0.1 * std::sin(2 * std::numbers::pi * 360 * t) +
                                                 0.05 * std::sin(2 * std::numbers::pi * 540 * t)));
    }
    return samples;
}

void pushHour(runtime::MainLoop& loop, AudioInput& input, const std::vector<float>& sound) {
    const auto pieces = static_cast<std::size_t>(hourSeconds * microphoneRate) / pieceFrames;
    std::size_t at = 0;
    for (std::size_t p = 0; p < pieces; ++p) {
        if (at + pieceFrames > sound.size()) at = 0;
        input.pushPCM(std::span<const float>(sound).subspan(at, pieceFrames), microphoneRate);
        at += pieceFrames;
        if (p % 50 == 0) loop.runUntilIdle();  // deliver the queued buffers once a second of sound
    }
    input.endStream();
    loop.runUntilIdle();
}

// Gathers capture buffers as the recording screen does and cuts a chunk past 480,000 bytes.
struct ChunkingDelegate : tovrenna::AudioControllerDelegate {
    tovrenna::AudioBytes audioData;
    std::size_t chunks = 0;
    std::size_t chunkBytes = 0;
    void processSampleData(const tovrenna::AudioBytes& data) override {
        audioData.insert(audioData.end(), data.begin(), data.end());
        if (audioData.size() <= 480000) return;
        std::string chunk(reinterpret_cast<const char*>(audioData.data()), audioData.size());  // what goes to the service
        benchmark::DoNotOptimize(chunk.data());
        ++chunks;
        chunkBytes += chunk.size();
        audioData.clear();
    }
};

void reportRealTime(benchmark::State& state) {
    state.counters["x_realtime"] =
        benchmark::Counter(hourSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("one hour of audio per iteration");
}

void CaptureToChunks(benchmark::State& state) {
    const auto sound = voiceLikeSound();
    std::size_t chunks = 0;
    for (auto _ : state) {
        auto clock = std::make_shared<runtime::ManualClock>();
        runtime::MainLoop loop{clock};
        auto audio = AudioSystem::create(loop, {.recordPermission = RecordPermission::granted});
        auto controller = tovrenna::AudioController::create(audio, nullptr, nullptr);
        auto delegate = std::make_shared<ChunkingDelegate>();
        controller->setDelegate(delegate);
        controller->prepare(16000);
        controller->start();
        pushHour(loop, *audio->input(), sound);
        chunks = delegate->chunks;
        if (delegate->chunkBytes + delegate->audioData.size() < 3599 * 32000) state.SkipWithError("audio went missing");
    }
    state.counters["chunks"] = static_cast<double>(chunks);
    reportRealTime(state);
}
BENCHMARK(CaptureToChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void RecorderWritesWav(benchmark::State& state) {
    const auto sound = voiceLikeSound();
    auto path = std::filesystem::temp_directory_path() / ("tovrenna-bench-" + std::to_string(::getpid()) + ".wav");
    for (auto _ : state) {
        auto clock = std::make_shared<runtime::ManualClock>();
        runtime::MainLoop loop{clock};
        auto audio = AudioSystem::create(loop, {.recordPermission = RecordPermission::granted});
        auto recorder = AudioRecorder::create(audio->input(), path, {.sampleRate = 44100, .channels = 1});
        recorder->record();
        pushHour(loop, *audio->input(), sound);
        if (recorder->currentTime() < 3599) state.SkipWithError("audio went missing");
        recorder->stop();
    }
    std::filesystem::remove(path);
    reportRealTime(state);
}
BENCHMARK(RecorderWritesWav)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

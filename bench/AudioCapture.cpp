// Speed of the recording path on one hour of microphone audio, against the clock of the sound
// itself (the goal for the whole path is at least 2000 times real time). The microphone is fed as
// the browser host feeds it: 48 kHz 16-bit little-endian bytes in 100 ms posts.
//   - WholeRecordingPath: everything a recording runs at once, as the record screen starts it:
//     the 16 kHz capture unit with the controller's delegate gathering 480,000-byte transcription
//     chunks, the recorder writing 44.1 kHz 16-bit mono WAV (header kept current every second),
//     and the level meter's 48 kHz float stereo capture unit;
//   - its parts apart, beside it: CaptureToChunks, RecorderWritesWav, LevelMeter.
// Each iteration handles the whole hour; the "x_realtime" counter is the hour over the time taken.
//
//     cmake -B build -DTOVRENNA_BENCH=ON && cmake --build build --target bench_AudioCapture
//     build/bench/bench_AudioCapture

#include "Tovrenna/recording/AudioController.h"
#include "Tovrenna/recording/RecordAudioMeter.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/AudioSystem.h"
#include "bench/Statistics.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform::audio;

constexpr double hourSeconds = 3600;
constexpr double microphoneRate = 48000;
constexpr std::size_t pieceFrames = 4800;  // 100 ms at 48 kHz, one post from the page

// Ten seconds of a voice-like sound (a few harmonics, slowly swelling), repeated for the hour, as
// the bytes the page posts.
std::vector<std::byte> voiceLikeSound() {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(10 * microphoneRate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double t = static_cast<double>(i) / microphoneRate;
        double swell = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.7 * t);
        double value = swell * (0.2 * std::sin(2 * std::numbers::pi * 180 * t) + 0.1 * std::sin(2 * std::numbers::pi * 360 * t) +
                                0.05 * std::sin(2 * std::numbers::pi * 540 * t));
        samples[i] = static_cast<std::int16_t>(std::lround(value * 32767));
    }
    std::vector<std::byte> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

void pushHour(runtime::MainLoop& loop, AudioInput& input, const std::vector<std::byte>& sound) {
    const auto pieces = static_cast<std::size_t>(hourSeconds * microphoneRate) / pieceFrames;
    const std::size_t pieceBytes = pieceFrames * 2;
    std::size_t at = 0;
    for (std::size_t p = 0; p < pieces; ++p) {
        if (at + pieceBytes > sound.size()) at = 0;
        input.pushPCMBytes(std::span<const std::byte>(sound).subspan(at, pieceBytes), microphoneRate, 1, SampleType::int16);
        at += pieceBytes;
        if (p % 10 == 0) loop.runUntilIdle();  // deliver the queued buffers once a second of sound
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
BENCHMARK(CaptureToChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->Apply(bench::minMedianMax);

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
BENCHMARK(RecorderWritesWav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->Apply(bench::minMedianMax);

void LevelMeter(benchmark::State& state) {
    const auto sound = voiceLikeSound();
    float level = 0;
    for (auto _ : state) {
        auto clock = std::make_shared<runtime::ManualClock>();
        runtime::MainLoop loop{clock};
        auto audio = AudioSystem::create(loop, {.recordPermission = RecordPermission::granted});
        auto meter = tovrenna::RecordAudioMeter::create(audio, nullptr, nullptr);
        meter->setUpAudioSession();
        meter->startRecording();
        if (!meter->isRecording()) state.SkipWithError("the meter did not start");
        pushHour(loop, *audio->input(), sound);
        level = meter->audioLevel();
        meter->stop();
    }
    state.counters["level"] = level;
    reportRealTime(state);
}
BENCHMARK(LevelMeter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->Apply(bench::minMedianMax);

// The capture unit, the recorder and the meter tapping one microphone at once, as a recording runs.
void WholeRecordingPath(benchmark::State& state) {
    const auto sound = voiceLikeSound();
    auto path = std::filesystem::temp_directory_path() / ("tovrenna-bench-whole-" + std::to_string(::getpid()) + ".wav");
    for (auto _ : state) {
        auto clock = std::make_shared<runtime::ManualClock>();
        runtime::MainLoop loop{clock};
        auto audio = AudioSystem::create(loop, {.recordPermission = RecordPermission::granted});
        auto controller = tovrenna::AudioController::create(audio, nullptr, nullptr);
        auto delegate = std::make_shared<ChunkingDelegate>();
        controller->setDelegate(delegate);
        controller->prepare(16000);
        controller->start();
        auto recorder = AudioRecorder::create(audio->input(), path, {.sampleRate = 44100, .channels = 1});
        recorder->record();
        auto meter = tovrenna::RecordAudioMeter::create(audio, nullptr, nullptr);
        meter->setUpAudioSession();
        meter->startRecording();
        if (!meter->isRecording()) state.SkipWithError("the meter did not start");
        pushHour(loop, *audio->input(), sound);
        if (delegate->chunkBytes + delegate->audioData.size() < 3599 * 32000 || recorder->currentTime() < 3599)
            state.SkipWithError("audio went missing");
        recorder->stop();
        meter->stop();
    }
    std::filesystem::remove(path);
    reportRealTime(state);
}
BENCHMARK(WholeRecordingPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->Apply(bench::minMedianMax);

}  // namespace

// PCM chunks as the browser page posts them: any bytes at any stated rate, channel count and
// sample type, split anywhere, are either refused with an AudioError or delivered to taps of
// other formats as whole frames of their own format, and the stream ends cleanly or with an
// error that says so.

#include "fuzz/FuzzCheck.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioSystem.h"
#include "platform/runtime/MainLoop.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    runtime::MainLoop& loop = sharedLoop();
    auto system = audio::AudioSystem::create(loop, {.recordPermission = audio::RecordPermission::granted});
    const std::shared_ptr<audio::AudioInput>& input = system->input();

    struct Heard {
        audio::AudioInput::TapFormat format;
        std::size_t bytes = 0, frames = 0;
        int ends = 0;
    };
    const audio::AudioInput::TapFormat formats[] = {
        {.sampleRate = 16000, .channels = 1, .type = audio::SampleType::int16},
        {.sampleRate = 44100, .channels = 2, .type = audio::SampleType::float32},
    };
    std::vector<Heard> heard(std::size(formats));
    std::vector<platform::observe::Cancellable> taps;
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        heard[i].format = formats[i];
        taps.push_back(input->addTap(
            formats[i],
            [&h = heard[i]](std::span<const std::byte> pcm, std::size_t frames) {
                const std::size_t frameBytes = static_cast<std::size_t>(h.format.channels) *
                                               (h.format.type == audio::SampleType::int16 ? 2 : 4);
                FUZZ_CHECK(pcm.size() == frames * frameBytes);
                h.bytes += pcm.size();
                h.frames += frames;
            },
            [&h = heard[i]](const std::optional<std::string>&) { ++h.ends; }));
    }

    // Rates and channel counts as the page's headers could state them, most of them sensible.
    const double rates[] = {8000, 16000, 22050, 44100, 48000, 96000, 1, 0, -1, 1e9, 3000, 192000};
    std::size_t pushed = 0;
    while (in.remaining_bytes() > 0 && pushed < (1u << 18)) {
        const double rate = in.PickValueInArray(rates);
        const int channels = in.ConsumeIntegralInRange(-1, 9);
        const auto type = in.ConsumeBool() ? audio::SampleType::int16 : audio::SampleType::float32;
        const std::vector<std::uint8_t> chunk = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 4096));
        pushed += chunk.size();
        try {
            input->pushPCMBytes(std::as_bytes(std::span(chunk)), rate, channels, type);
        } catch (const audio::AudioError&) {
        }
        if (in.ConsumeIntegralInRange(0, 15) == 0) input->endStream();
        loop.runUntilIdle();
    }
    input->endStream();
    loop.runUntilIdle();
    for (const Heard& h : heard) FUZZ_CHECK(h.ends >= 1);
    return 0;
}

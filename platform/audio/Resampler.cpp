#include "platform/audio/Resampler.h"

#include "platform/audio/AudioError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace platform::audio {

void Resampler::SwrFree::operator()(SwrContext* c) const { swr_free(&c); }

Resampler::Resampler(double inputRate, double outputRate) : inputRate_(inputRate), outputRate_(outputRate) {
    if (!(inputRate >= 1) || !(outputRate >= 1) || inputRate > 1e6 || outputRate > 1e6)
        throw AudioError(AudioErrorCode::invalidArgument, "sample rates must lie between 1 Hz and 1 MHz");
    if (std::lround(inputRate) == std::lround(outputRate)) return;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    int status = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, static_cast<int>(std::lround(outputRate)), &mono,
                                     AV_SAMPLE_FMT_FLT, static_cast<int>(std::lround(inputRate)), 0, nullptr);
    swr_.reset(raw);
    if (status < 0 || swr_init(raw) < 0)
        throw AudioError(AudioErrorCode::unsupportedFormat, "the resampler could not be set up");
}

Resampler::~Resampler() = default;
Resampler::Resampler(Resampler&&) noexcept = default;
Resampler& Resampler::operator=(Resampler&&) noexcept = default;

void Resampler::process(std::span<const float> input, std::vector<float>& output) {
    if (!swr_) {
        output.insert(output.end(), input.begin(), input.end());
        return;
    }
    if (input.empty()) return;
    const int capacity = swr_get_out_samples(swr_.get(), static_cast<int>(input.size()));
    if (capacity <= 0) return;
    const std::size_t start = output.size();
    output.resize(start + static_cast<std::size_t>(capacity));
    auto* out = reinterpret_cast<std::uint8_t*>(output.data() + start);
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    int produced = swr_convert(swr_.get(), &out, capacity, &in, static_cast<int>(input.size()));
    output.resize(start + static_cast<std::size_t>(std::max(produced, 0)));
}

void Resampler::flush(std::vector<float>& output) {
    if (!swr_) return;
    const int capacity = swr_get_out_samples(swr_.get(), 0);
    if (capacity <= 0) return;
    const std::size_t start = output.size();
    output.resize(start + static_cast<std::size_t>(capacity));
    auto* out = reinterpret_cast<std::uint8_t*>(output.data() + start);
    int produced = swr_convert(swr_.get(), &out, capacity, nullptr, 0);
    output.resize(start + static_cast<std::size_t>(std::max(produced, 0)));
}

void floatToInt16(std::span<const float> input, std::int16_t* output) {
    // Written as selects so the compiler can vectorise it: this runs on every captured sample.
    for (std::size_t i = 0; i < input.size(); ++i) {
        float scaled = input[i] * 32768.0f;
        scaled = scaled == scaled ? scaled : 0.0f;  // NaN becomes silence
        scaled = scaled < -32768.0f ? -32768.0f : scaled;
        scaled = scaled > 32767.0f ? 32767.0f : scaled;
        scaled += scaled >= 0.0f ? 0.5f : -0.5f;  // to nearest, halves away from zero
        output[i] = static_cast<std::int16_t>(static_cast<int>(scaled));
    }
}

void int16ToFloat(std::span<const std::int16_t> input, float* output) {
    for (std::size_t i = 0; i < input.size(); ++i) output[i] = static_cast<float>(input[i]) * (1.0f / 32768.0f);
}

}  // namespace platform::audio

#pragma once
// Changes the rate of a mono float stream (FFmpeg's libswresample), block by block, keeping the
// filter's state between blocks so a stream cut into pieces sounds like one piece.
//
//     Resampler r(48000, 16000);
//     r.process(block, out);     // appends what is ready
//     r.flush(out);              // at the end of the stream: the samples still in the filter
//
// Equal rates pass samples through untouched. Move-only; one thread at a time.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct SwrContext;

namespace platform::audio {

class Resampler {
public:
    // Throws AudioError(invalidArgument) for a rate that is not positive.
    Resampler(double inputRate, double outputRate);
    ~Resampler();
    Resampler(Resampler&&) noexcept;
    Resampler& operator=(Resampler&&) noexcept;
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    double inputRate() const { return inputRate_; }
    double outputRate() const { return outputRate_; }

    void process(std::span<const float> input, std::vector<float>& output);
    void flush(std::vector<float>& output);

private:
    struct SwrFree {
        void operator()(SwrContext* c) const;
    };
    double inputRate_;
    double outputRate_;
    std::unique_ptr<SwrContext, SwrFree> swr_;
};

// Float samples (nominally -1...1) to 16-bit, clipped and rounded; 16-bit back to float. The pair
// round-trips every 16-bit value exactly.
void floatToInt16(std::span<const float> input, std::int16_t* output);
void int16ToFloat(std::span<const std::int16_t> input, float* output);

}  // namespace platform::audio

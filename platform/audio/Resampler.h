#pragma once
// Changes the rate of a mono float stream, block by block, keeping the filter's state between
// blocks so a stream cut into pieces sounds like one piece.
//
//     Resampler r(48000, 16000);
//     r.process(block, out);     // appends what is ready
//     r.flush(out);              // at the end of the stream: the samples still in the filter
//
// A polyphase windowed-sinc filter (Kaiser window, 8 zero crossings each side, cut off at 90 % of
// the lower Nyquist frequency) of our own: capture runs it on every microphone sample, so it is
// written to vectorise, and it keeps the start-up free of a media library. The output lines up
// with the input (no delay), and a flushed stream of n samples gives exactly ceil(n × out / in).
// A flush ends the stream: the next block starts a new one. Rates are rounded to whole hertz;
// equal rates pass samples through untouched. Move-only; one thread at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::audio {

class Resampler {
public:
    // Throws AudioError(invalidArgument) for a rate that is not between 1 Hz and 1 MHz.
    Resampler(double inputRate, double outputRate);
    Resampler(Resampler&&) noexcept = default;
    Resampler& operator=(Resampler&&) noexcept = default;
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    double inputRate() const { return inputRate_; }
    double outputRate() const { return outputRate_; }
    // Equal rates: process appends the input as it is, and flush adds nothing.
    bool passesThrough() const { return taps_ == 0; }

    void process(std::span<const float> input, std::vector<float>& output);
    void flush(std::vector<float>& output);
    // The same into memory of the caller's: process writes at most maxOutput(input.size())
    // samples to `output` and returns how many it wrote.
    std::size_t maxOutput(std::size_t inputSize) const;
    std::size_t process(std::span<const float> input, float* output);

    // Where one output of a run of whole periods starts (in input samples from the run's start)
    // and the phase it uses.
    struct Placement {
        std::uint32_t start;
        std::uint32_t phase;
    };

private:
    // Makes every output whose taps lie within `input` (`size` samples, `next_` its next output's
    // first tap), up to `limit` outputs in the stream, into `out`; returns how many.
    std::size_t produce(const float* input, std::size_t size, float* out, std::uint64_t limit);
    // At most how many outputs produce can make from `size` samples.
    std::size_t room(std::size_t size) const;
    void restart();

    double inputRate_;
    double outputRate_;
    // Output time advances `down_` steps of 1/`up_` input samples per output sample.
    std::uint64_t up_ = 1;
    std::uint64_t down_ = 1;
    std::size_t taps_ = 0;             // per phase, a multiple of 8
    std::size_t phases_ = 0;           // stored phases (interpolated between when up_ is larger)
    std::vector<float> coefficients_;  // (phases_ + 1) × taps_
    // Input still needed (from the next output's first tap on; led by taps_/2 - 1 zeros at the
    // start): less than a filter's length once a block has been taken.
    std::vector<float> history_;
    std::size_t next_ = 0;             // index of the first tap of the next output (in the history between blocks)
    std::uint64_t phase_ = 0;          // its fraction of an input sample, in 1/up_ steps
    std::uint64_t consumed_ = 0;       // input samples since the stream started
    std::uint64_t produced_ = 0;       // output samples since the stream started
    // Where every phase is stored: each output of a run of whole periods of up_ outputs, at
    // least eight (and sixteen past it), and the output of the run that has each phase.
    std::vector<Placement> placements_;
    std::vector<std::uint32_t> placementOfPhase_;
    std::vector<float> streams_;  // room for the history dealt into streams by a whole factor
    // For sixteen outputs at a time where every phase is stored: each output's start after its
    // group's first, and the coefficients per run position, tap and lane (empty where unused).
    std::vector<std::int32_t> wideOffsets_;
    std::vector<float> wideCoefficients_;
};

// Float samples (nominally -1...1) to 16-bit, clipped and rounded; 16-bit back to float. The pair
// round-trips every 16-bit value exactly.
void floatToInt16(std::span<const float> input, std::int16_t* output);
void int16ToFloat(std::span<const std::int16_t> input, float* output);
// The same from `count` little-endian 16-bit samples at any alignment, as a socket delivers them.
void int16BytesToFloat(const std::byte* bytes, std::size_t count, float* output);
// Each sample twice, as the left and right of a stereo frame.
void monoToStereo(std::span<const float> input, float* output);

}  // namespace platform::audio

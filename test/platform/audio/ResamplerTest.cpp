#include "platform/audio/AudioError.h"
#include "platform/audio/Resampler.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using namespace platform::audio;

namespace {

// Resamples `input` in uneven blocks (as a microphone delivers it) and flushes.
std::vector<float> resample(const std::vector<float>& input, double from, double to, std::size_t block = 937) {
    Resampler resampler(from, to);
    std::vector<float> out;
    for (std::size_t at = 0; at < input.size(); at += block)
        resampler.process(std::span<const float>(input).subspan(at, std::min(block, input.size() - at)), out);
    resampler.flush(out);
    return out;
}

struct RatePair {
    double from;
    double to;
};

// A tone in the passband comes out at its level and in step with the input (no delay), with
// exactly as many samples as the input's length at the new rate; cutting the input into other
// blocks changes no sample. Blocks too short for a group of outputs take the plain path, so this
// also holds the wide paths (sixteen outputs at a time where the processor has them) to the same
// samples. 44100 to 44101 Hz needs more phases than are stored: they are blended.
TEST(ResamplerTest, KeepsLevelTimingAndLengthAtEveryRatePair) {
    for (RatePair pair : {RatePair{48000, 16000}, RatePair{48000, 44100}, RatePair{44100, 48000}, RatePair{32000, 16000},
                          RatePair{16000, 44100}, RatePair{22050, 16000}, RatePair{44100, 44101}}) {
        SCOPED_TRACE(std::to_string(pair.from) + " -> " + std::to_string(pair.to));
        const auto input = audiotest::tone(0.5, pair.from, 1000);
        const auto out = resample(input, pair.from, pair.to);
        const auto expected = static_cast<std::size_t>(std::ceil(static_cast<double>(input.size()) * pair.to / pair.from - 1e-9));
        EXPECT_EQ(out.size(), expected);

        double worst = 0;
        for (std::size_t k = out.size() / 4; k < out.size() * 3 / 4; ++k) {
            double ideal = 0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(k) / pair.to);
            worst = std::max(worst, std::abs(out[k] - ideal));
        }
        EXPECT_LT(worst, 0.005);
        EXPECT_EQ(resample(input, pair.from, pair.to, 160), out);
        EXPECT_EQ(resample(input, pair.from, pair.to, 7), out);
    }
}

// What the lower rate cannot carry is filtered out, not folded back as a false tone.
TEST(ResamplerTest, RemovesWhatTheLowerRateCannotCarry) {
    const auto input = audiotest::tone(0.5, 48000, 10000);
    const auto out = resample(input, 48000, 16000);
    EXPECT_LT(audiotest::rms(out, out.size() / 4, out.size() * 3 / 4), 0.5 / std::sqrt(2) * 1e-3);  // below -60 dB
}

// A flush ends the stream: the same resampler then treats new input as a fresh stream.
TEST(ResamplerTest, StartsAfreshAfterAFlushAndPassesEqualRatesThrough) {
    const auto input = audiotest::tone(0.1, 48000, 440);
    Resampler resampler(48000, 16000);
    std::vector<float> first, second;
    resampler.process(input, first);
    resampler.flush(first);
    resampler.process(input, second);
    resampler.flush(second);
    EXPECT_EQ(first, second);

    Resampler same(44100, 44100.2);
    std::vector<float> out;
    same.process(input, out);
    same.flush(out);
    EXPECT_EQ(out, input);
    EXPECT_THROW(Resampler(0, 16000), AudioError);
    EXPECT_THROW(Resampler(48000, std::nan("")), AudioError);
}

// The conversions take many samples a step where they can and the rest one by one: the cases are
// repeated so that each lands in every kind of step.
TEST(ResamplerTest, Int16ConversionClipsRoundsAndRoundTrips) {
    const std::vector<float> cases{0.0f, 1.0f, -1.0f, 2.0f, -2.0f, std::nanf(""), 0.5f / 32768, -0.5f / 32768, 0.25f, -0.0f, 1.5f / 32768};
    const std::vector<std::int16_t> converted{0, 32767, -32768, 32767, -32768, 0, 1, -1, 8192, 0, 2};
    std::vector<float> in;
    std::vector<std::int16_t> expected;
    for (int copy = 0; copy < 5; ++copy) {
        in.insert(in.end(), cases.begin(), cases.end());
        expected.insert(expected.end(), converted.begin(), converted.end());
    }
    std::vector<std::int16_t> out(in.size());
    floatToInt16(in, out.data());
    EXPECT_EQ(out, expected);

    std::vector<float> stereo(2 * in.size());
    monoToStereo(std::span<const float>(in).subspan(6), stereo.data());  // after the NaN
    for (std::size_t i = 6; i < in.size(); ++i) {
        const std::size_t f = i - 6;
        if (std::isnan(in[i])) continue;
        EXPECT_TRUE(stereo[2 * f] == in[i] && stereo[2 * f + 1] == in[i]) << f;
    }

    std::vector<std::int16_t> every(65536);
    for (int v = -32768; v <= 32767; ++v) every[static_cast<std::size_t>(v + 32768)] = static_cast<std::int16_t>(v);
    std::vector<float> asFloat(every.size());
    int16ToFloat(every, asFloat.data());
    std::vector<std::int16_t> back(every.size());
    floatToInt16(asFloat, back.data());
    EXPECT_EQ(back, every);
    // From bytes at an odd address, as a socket may hand them over.
    std::vector<std::byte> bytes(2 * every.size() + 1);
    std::memcpy(bytes.data() + 1, every.data(), 2 * every.size());
    std::vector<float> fromBytes(every.size());
    int16BytesToFloat(bytes.data() + 1, every.size(), fromBytes.data());
    EXPECT_EQ(fromBytes, asFloat);
}

}  // namespace

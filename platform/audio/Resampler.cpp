#include "platform/audio/Resampler.h"

#include "platform/audio/AudioError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace platform::audio {

namespace {

constexpr double zeroCrossings = 8;     // each side of the centre, at the lower rate
constexpr double passband = 0.9;        // of the lower rate's Nyquist frequency
constexpr double kaiserBeta = 8;        // about 80 dB of stopband
constexpr std::uint64_t maxPhases = 256;  // finer fractions are interpolated between stored phases

// Eight floats; a target without 256-bit registers works through them in halves.
typedef float Floats8 __attribute__((vector_size(32)));

// The convolution, cloned for AVX2 where the processor has it: it runs for every output sample
// of every microphone tap, and twice the width halves its loads.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOVRENNA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TOVRENNA_VECTOR_CLONES
#endif

struct FilterBank {
    const float* coefficients;  // (phases + 1) rows of `taps`
    std::size_t taps;           // a multiple of 8
    std::size_t phases;
    std::uint64_t up;
    std::uint64_t down;
    // Where every phase is stored: the outputs of a run of at least eight, and sixteen past it.
    const Resampler::Placement* placements;
    const std::uint32_t* placementOfPhase;  // one per phase
    std::size_t run;                        // outputs in a run
    std::size_t runInputs;                  // input samples it spans
};

// Output g's total from its partial sums: ((p0 + p4) + (p2 + p6)) + ((p1 + p5) + (p3 + p7)). The
// eight outputs' totals are taken together, each step adding one half of every vector to the
// other, with outputs g and g + 4 sharing the first step so that every shuffle stays within the
// 128-bit halves (one cheap instruction each) after that and the totals come out in order.
__attribute__((always_inline)) inline void firstStep(const Floats8& a, const Floats8& b, Floats8& sum) {
    sum = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) + __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
}
__attribute__((always_inline)) inline void secondStep(const Floats8& a, const Floats8& b, Floats8& sum) {
    sum = __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13) + __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
}
__attribute__((always_inline)) inline void lastStep(const Floats8& a, const Floats8& b, Floats8& sum) {
    sum = __builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14) + __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15);
}

// Writes the first `count` of eight outputs' totals to `out`.
__attribute__((always_inline)) inline void storeTotals(const Floats8 (&partial)[8], float* out, std::size_t count) {
    Floats8 first[4], low, high, totals;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) firstStep(partial[k], partial[k + 4], first[k]);
    secondStep(first[0], first[1], low);
    secondStep(first[2], first[3], high);
    lastStep(low, high, totals);
    if (count == 8)
        std::memcpy(out, &totals, sizeof totals);  // the usual case, as one store
    else
        std::memcpy(out, &totals, count * sizeof(float));
}

// Computes up to `most` outputs into `out` while all their taps lie within `history`, moving
// `next` and `phase` on; returns how many it made.
TOVRENNA_VECTOR_CLONES
std::size_t convolve(const FilterBank& bank, const float* history, std::size_t size, std::size_t& nextTap,
                     std::uint64_t& nextPhase, float* out, std::size_t most) {
    const std::size_t taps = bank.taps;
    // Whole input samples and the remaining fraction per output, so no division in the loop.
    const auto stride = static_cast<std::size_t>(bank.down / bank.up);
    const std::uint64_t rest = bank.down % bank.up;
    std::size_t next = nextTap;
    std::uint64_t phase = nextPhase;
    std::size_t made = 0;
    while (made < most && next + taps <= size) {
        // Up to eight outputs, each as eight partial sums; their totals are then taken together.
        Floats8 partial[8];
        std::size_t group = 0;
        for (; group < 8 && made + group < most && next + taps <= size; ++group) {
            const float* input = history + next;
            Floats8 even{}, odd{}, x, y, c, d;
            if (bank.phases == bank.up) {
                const float* row = bank.coefficients + phase * taps;
                std::size_t i = 0;
                for (; i + 16 <= taps; i += 16) {
                    std::memcpy(&c, row + i, sizeof c);
                    std::memcpy(&x, input + i, sizeof x);
                    std::memcpy(&d, row + i + 8, sizeof d);
                    std::memcpy(&y, input + i + 8, sizeof y);
                    even += c * x;
                    odd += d * y;
                }
                if (i < taps) {
                    std::memcpy(&c, row + i, sizeof c);
                    std::memcpy(&x, input + i, sizeof x);
                    even += c * x;
                }
            } else {
                // Between two stored phases: blend their coefficients.
                const double at = static_cast<double>(phase) * static_cast<double>(bank.phases) / static_cast<double>(bank.up);
                const auto below = static_cast<std::size_t>(at);
                const auto blend = static_cast<float>(at - static_cast<double>(below));
                const float* low = bank.coefficients + below * taps;
                const float* high = low + taps;
                for (std::size_t i = 0; i < taps; i += 8) {
                    std::memcpy(&c, low + i, sizeof c);
                    std::memcpy(&d, high + i, sizeof d);
                    std::memcpy(&x, input + i, sizeof x);
                    even += (c + (d - c) * blend) * x;
                }
            }
            partial[group] = even + odd;
            next += stride;
            phase += rest;
            if (phase >= bank.up) {
                phase -= bank.up;
                ++next;
            }
        }
        for (std::size_t g = group; g < 8; ++g) partial[g] = Floats8{};
        storeTotals(partial, out + made, group);
        made += group;
    }
    nextTap = next;
    nextPhase = phase;
    return made;
}

// As convolve, for a bank that stores every phase and whose length is known when compiling: the
// common rate pairs (48 kHz to 16 kHz and to 44.1 kHz, 44.1 kHz to 16 kHz). Each output's
// products are independent and summed as a tree, and nothing loops within an output, which
// together take most of what an output costs at these short lengths.
// Inlined into convolveAny, whose clones give it the wider registers (a template cannot have
// clones of its own with every compiler).
template <std::size_t Taps>
__attribute__((always_inline)) inline std::size_t convolveFixed(const FilterBank& bank, const float* history, std::size_t size, std::size_t& nextTap,
                          std::uint64_t& nextPhase, float* out, std::size_t most) {
    static_assert(Taps % 8 == 0 && Taps >= 8);
    constexpr std::size_t vectors = Taps / 8;
    const std::uint64_t up = bank.up;
    std::size_t next = nextTap;
    std::uint64_t phase = nextPhase;
    // Output k starts floor((phase + k × down) / up) samples after `next`; it can be made while
    // its last tap lies within the history. Counted first, so the loop below checks nothing.
    std::size_t count = 0;
    if (next + Taps <= size) {
        const std::uint64_t reach = (static_cast<std::uint64_t>(size - Taps - next) + 1) * up;
        count = static_cast<std::size_t>(std::min<std::uint64_t>((reach - phase + bank.down - 1) / bank.down, most));
    }
    // One output's eight partial sums.
    auto partialSums = [&](std::size_t at, std::uint64_t rowIndex, Floats8& total) __attribute__((always_inline)) {
        const float* input = history + at;
        const float* row = bank.coefficients + rowIndex * Taps;
        Floats8 products[vectors];
#pragma GCC unroll 8
        for (std::size_t v = 0; v < vectors; ++v) {
            Floats8 c, x;
            std::memcpy(&c, row + 8 * v, sizeof c);
            std::memcpy(&x, input + 8 * v, sizeof x);
            products[v] = c * x;
        }
#pragma GCC unroll 4
        for (std::size_t width = 1; width < vectors; width *= 2)
#pragma GCC unroll 8
            for (std::size_t v = 0; v + width < vectors; v += 2 * width) products[v] += products[v + width];
        total = products[0];
    };
    // Where the next outputs start and which rows they use, from the table of one run: the
    // start is counted from `base`, where the run began (modulo the size type's range).
    std::size_t at[8];
    std::uint64_t rows[8];
    const Resampler::Placement* placements = bank.placements;
    std::size_t j = bank.placementOfPhase[phase];
    std::size_t base = next - placements[j].start;
    auto place = [&](std::size_t group) __attribute__((always_inline)) {
#pragma GCC unroll 8
        for (std::size_t g = 0; g < group; ++g) {
            at[g] = base + placements[j + g].start;
            rows[g] = placements[j + g].phase;
        }
        j += group;
        if (j >= bank.run) {
            j -= bank.run;
            base += bank.runInputs;
        }
    };
    std::size_t made = 0;
    // Eight outputs at a time, their partial sums kept in registers.
    for (; made + 8 <= count; made += 8) {
        place(8);
        Floats8 partial[8];
#pragma GCC unroll 8
        for (std::size_t g = 0; g < 8; ++g) partialSums(at[g], rows[g], partial[g]);
        storeTotals(partial, out + made, 8);
    }
    if (made < count) {
        Floats8 partial[8] = {};
        const std::size_t group = count - made;
        place(group);
        for (std::size_t g = 0; g < group; ++g) partialSums(at[g], rows[g], partial[g]);
        storeTotals(partial, out + made, group);
        made = count;
    }
    nextTap = base + placements[j].start;
    nextPhase = placements[j].phase;
    return made;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOVRENNA_WIDE_DECIMATION 1

typedef float Floats16 __attribute__((vector_size(64)));

// These processors can fuse a product into a sum, which would round once where the other paths
// round twice; GCC fuses across statements unless told not to (clang only within one).
#if defined(__clang__)
#define TOVRENNA_WIDE_TARGET __attribute__((target("avx512f")))
#else
#define TOVRENNA_WIDE_TARGET __attribute__((target("avx512f"), optimize("fp-contract=off")))
#endif

// Whether the processor has 512-bit registers (asked once).
bool hasWideVectors() {
    static const bool wide = __builtin_cpu_supports("avx512f");
    return wide;
}

// Decimation by a whole factor (one stored phase), sixteen outputs at a time with one output per
// lane, on processors with 512-bit registers: every product is then a whole vector's work,
// where eight lanes of one output's taps need their sums gathered at the end. Each output's
// products are summed exactly as convolveFixed sums them (by lane of eight taps as a tree, then
// the lanes as storeTotals takes them), so the samples are the same. Tap i of output o reads
// history[next + Down × o + i]: the history is first dealt into Down streams, stream r holding
// every Down-th sample from next + r, so a tap's sixteen inputs lie side by side. Makes only
// whole groups of sixteen, as many as fit within `most` and the history; returns how many.
template <std::size_t Taps, std::size_t Down>
TOVRENNA_WIDE_TARGET std::size_t decimateSixteen(const float* coefficients, const float* history, std::size_t size,
                                                              std::size_t& nextTap, float* out, std::size_t most,
                                                              std::vector<float>& streams) {
    static_assert(Taps % 8 == 0 && Taps >= 8);
    constexpr std::size_t vectors = Taps / 8;
    std::size_t next = nextTap;
    if (next + Taps > size) return 0;
    const std::size_t groups = std::min((size - Taps - next) / Down + 1, most) / 16;
    if (groups == 0) return 0;
    constexpr std::size_t extra = (Taps - 1) / Down + 1;  // beyond the last group's first input
    const std::size_t length = 16 * groups + extra;
    streams.resize(Down * length);
    float* const stream[3] = {streams.data(), streams.data() + length, streams.data() + (Down - 1) * length};
    const float* from = history + next;
    const std::size_t available = size - next;
    // Sixteen of each stream from 16 × Down samples at a time, by shuffles.
    std::size_t k = 0;
    for (; k + 16 <= length && Down * (k + 16) <= available; k += 16) {
        Floats16 a, b, c;
        std::memcpy(&a, from + Down * k, sizeof a);
        std::memcpy(&b, from + Down * k + 16, sizeof b);
        if constexpr (Down == 3) {
            std::memcpy(&c, from + Down * k + 32, sizeof c);
            const Floats16 s0 = __builtin_shufflevector(
                __builtin_shufflevector(a, b, 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 0, 0, 0, 0, 0), c,
                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 20, 23, 26, 29);
            const Floats16 s1 = __builtin_shufflevector(
                __builtin_shufflevector(a, b, 1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 0, 0, 0, 0, 0), c,
                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 21, 24, 27, 30);
            const Floats16 s2 = __builtin_shufflevector(
                __builtin_shufflevector(a, b, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 0, 0, 0, 0, 0, 0), c,
                0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 19, 22, 25, 28, 31);
            std::memcpy(stream[0] + k, &s0, sizeof s0);
            std::memcpy(stream[1] + k, &s1, sizeof s1);
            std::memcpy(stream[2] + k, &s2, sizeof s2);
        } else {
            static_assert(Down == 2, "streams are dealt for factors of two and three");
            const Floats16 s0 = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            const Floats16 s1 = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
            std::memcpy(stream[0] + k, &s0, sizeof s0);
            std::memcpy(stream[1] + k, &s1, sizeof s1);
        }
    }
    // The rest one by one, only as far as the history goes (the taps reach no further).
    for (std::size_t r = 0; r < Down; ++r) {
        const std::size_t limit = std::min(length, (available - r + Down - 1) / Down);
        for (std::size_t j = k; j < limit; ++j) stream[r][j] = from[r + Down * j];
    }
    for (std::size_t g = 0; g < groups; ++g) {
        Floats16 lane[8];
#pragma GCC unroll 8
        for (std::size_t l = 0; l < 8; ++l) {
            Floats16 products[vectors];
#pragma GCC unroll 8
            for (std::size_t v = 0; v < vectors; ++v) {
                const std::size_t i = 8 * v + l;
                Floats16 x;
                std::memcpy(&x, streams.data() + (i % Down) * length + i / Down + 16 * g, sizeof x);
                products[v] = x * coefficients[i];
            }
#pragma GCC unroll 4
            for (std::size_t width = 1; width < vectors; width *= 2)
#pragma GCC unroll 8
                for (std::size_t v = 0; v + width < vectors; v += 2 * width) products[v] += products[v + width];
            lane[l] = products[0];
        }
        const Floats16 totals = ((lane[0] + lane[4]) + (lane[2] + lane[6])) + ((lane[1] + lane[5]) + (lane[3] + lane[7]));
        std::memcpy(out + 16 * g, &totals, sizeof totals);
    }
    nextTap = next + Down * 16 * groups;
    return 16 * groups;
}

// Any other bank that stores every phase, sixteen outputs at a time with one output per lane, on
// processors with 512-bit registers. Output o of a group starts `rel` samples after the group's
// first (from the run's table), so tap i's sixteen inputs are picked out of the 32 samples from
// the first output's tap i by one shuffle; the coefficients come lane by lane from a table laid
// out per run position, tap and lane (`wide`). Sums as decimateSixteen does, so the samples are
// the same as the eight-lane path's. Makes only whole groups of sixteen; returns how many.
template <std::size_t Taps>
TOVRENNA_WIDE_TARGET std::size_t convolveSixteen(const FilterBank& bank, const float* wide, const std::int32_t* rel,
                                                 const float* history, std::size_t size, std::size_t& nextTap,
                                                 std::uint64_t& nextPhase, float* out, std::size_t most) {
    static_assert(Taps % 8 == 0 && Taps >= 8);
    constexpr std::size_t vectors = Taps / 8;
    const std::size_t next = nextTap;
    const std::uint64_t phase = nextPhase;
    if (next + Taps > size) return 0;
    const std::uint64_t reach = (static_cast<std::uint64_t>(size - Taps - next) + 1) * bank.up;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>((reach - phase + bank.down - 1) / bank.down, most));
    const Resampler::Placement* placements = bank.placements;
    std::size_t j = bank.placementOfPhase[phase];
    std::size_t base = next - placements[j].start;
    std::size_t made = 0;
    for (; made + 16 <= count; made += 16) {
        const std::size_t first = base + placements[j].start;
        // Each window of 32 is read whole: stop where the last one would pass the history.
        if (first + Taps + 24 > size) break;
        const __m512i offsets = _mm512_loadu_si512(rel + 16 * j);
        const float* coefficients = wide + j * Taps * 16;
        __m512 window[2 * vectors];
#pragma GCC unroll 8
        for (std::size_t v = 0; v < vectors; ++v) {
            window[2 * v] = _mm512_loadu_ps(history + first + 8 * v);
            window[2 * v + 1] = _mm512_loadu_ps(history + first + 8 * v + 16);
        }
        __m512 lane[8];
#pragma GCC unroll 8
        for (std::size_t l = 0; l < 8; ++l) {
            const __m512i at = _mm512_add_epi32(offsets, _mm512_set1_epi32(static_cast<int>(l)));
            __m512 products[vectors];
#pragma GCC unroll 8
            for (std::size_t v = 0; v < vectors; ++v) {
                const __m512 x = _mm512_permutex2var_ps(window[2 * v], at, window[2 * v + 1]);
                products[v] = _mm512_mul_ps(x, _mm512_loadu_ps(coefficients + (8 * v + l) * 16));
            }
#pragma GCC unroll 4
            for (std::size_t width = 1; width < vectors; width *= 2)
#pragma GCC unroll 8
                for (std::size_t v = 0; v + width < vectors; v += 2 * width) products[v] = _mm512_add_ps(products[v], products[v + width]);
            lane[l] = products[0];
        }
        const __m512 totals = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(lane[0], lane[4]), _mm512_add_ps(lane[2], lane[6])),
                                            _mm512_add_ps(_mm512_add_ps(lane[1], lane[5]), _mm512_add_ps(lane[3], lane[7])));
        _mm512_storeu_ps(out + made, totals);
        j += 16;
        if (j >= bank.run) {
            j -= bank.run;
            base += bank.runInputs;
        }
    }
    nextTap = base + placements[j].start;
    nextPhase = placements[j].phase;
    return made;
}
#endif

// The convolution for `bank`: one made for its length where there is one, else the general one.
TOVRENNA_VECTOR_CLONES
std::size_t convolveAny(const FilterBank& bank, const float* history, std::size_t size, std::size_t& nextTap,
                        std::uint64_t& nextPhase, float* out, std::size_t most) {
    if (bank.phases == bank.up) {
        switch (bank.taps) {
            case 16: return convolveFixed<16>(bank, history, size, nextTap, nextPhase, out, most);
            case 24: return convolveFixed<24>(bank, history, size, nextTap, nextPhase, out, most);
            case 32: return convolveFixed<32>(bank, history, size, nextTap, nextPhase, out, most);
            case 40: return convolveFixed<40>(bank, history, size, nextTap, nextPhase, out, most);
            case 48: return convolveFixed<48>(bank, history, size, nextTap, nextPhase, out, most);
            case 56: return convolveFixed<56>(bank, history, size, nextTap, nextPhase, out, most);
            case 64: return convolveFixed<64>(bank, history, size, nextTap, nextPhase, out, most);
            default: break;
        }
    }
    return convolve(bank, history, size, nextTap, nextPhase, out, most);
}

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 64 && term > sum * 1e-12; ++k) {
        double half = x / (2 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

}  // namespace

Resampler::Resampler(double inputRate, double outputRate) : inputRate_(inputRate), outputRate_(outputRate) {
    if (!(inputRate >= 1) || !(outputRate >= 1) || inputRate > 1e6 || outputRate > 1e6)
        throw AudioError(AudioErrorCode::invalidArgument, "sample rates must lie between 1 Hz and 1 MHz");
    const auto in = static_cast<std::uint64_t>(std::lround(inputRate));
    const auto out = static_cast<std::uint64_t>(std::lround(outputRate));
    if (in == out) return;
    const std::uint64_t common = std::gcd(in, out);
    up_ = out / common;
    down_ = in / common;

    // The kernel in input samples: a low-pass at `cutoff` (a fraction of the input's Nyquist
    // frequency) under a Kaiser window spanning all taps.
    const double cutoff = passband * std::min(1.0, static_cast<double>(up_) / static_cast<double>(down_));
    taps_ = static_cast<std::size_t>(std::ceil(2 * zeroCrossings / cutoff));
    taps_ = (taps_ + 7) / 8 * 8;
    phases_ = static_cast<std::size_t>(std::min(up_, maxPhases));
    const double halfSpan = static_cast<double>(taps_) / 2;
    const double windowScale = 1 / besselI0(kaiserBeta);
    coefficients_.assign((phases_ + 1) * taps_, 0.0f);
    for (std::size_t p = 0; p <= phases_; ++p) {
        const double fraction = static_cast<double>(p) / static_cast<double>(phases_);
        float* row = coefficients_.data() + p * taps_;
        double total = 0;
        std::vector<double> exact(taps_);
        for (std::size_t i = 0; i < taps_; ++i) {
            // Tap i meets the input sample (taps_/2 - 1 - i) samples before the output's time.
            const double t = fraction + halfSpan - 1 - static_cast<double>(i);
            const double edge = t / halfSpan;
            if (std::abs(edge) >= 1) continue;
            const double x = std::numbers::pi * cutoff * t;
            const double sinc = x == 0 ? 1 : std::sin(x) / x;
            exact[i] = cutoff * sinc * besselI0(kaiserBeta * std::sqrt(1 - edge * edge)) * windowScale;
            total += exact[i];
        }
        // Each phase passes a constant signal at exactly its level.
        for (std::size_t i = 0; i < taps_; ++i) row[i] = static_cast<float>(exact[i] / total);
    }
    if (phases_ == up_) {
        // Output j of each run of whole periods (up_ outputs each, at least eight outputs in all)
        // starts floor(j × down_ / up_) input samples into the run, at phase j × down_ mod up_.
        const std::uint64_t run = up_ * ((8 + up_ - 1) / up_);
        placements_.resize(run + 16);
        placementOfPhase_.resize(up_);
        for (std::uint64_t j = 0; j < run + 16; ++j) {
            placements_[j] = {static_cast<std::uint32_t>(j * down_ / up_), static_cast<std::uint32_t>(j * down_ % up_)};
            if (j < up_) placementOfPhase_[placements_[j].phase] = static_cast<std::uint32_t>(j);
        }
#if defined(TOVRENNA_WIDE_DECIMATION)
        // For sixteen outputs at a time: where each output of a group starts after the group's
        // first, which must stay within a shuffle's reach (32 samples, less the eight taps of a
        // window), and the coefficients per run position, tap and lane, while they stay small.
        std::uint32_t spread = 0;
        for (std::uint64_t j = 0; j < run; ++j) spread = std::max(spread, placements_[j + 15].start - placements_[j].start);
        if (hasWideVectors() && run == up_ && run >= 16 && (taps_ == 16 || taps_ == 24 || taps_ == 32) && spread + 8 <= 32 &&
            run * taps_ * 16 * sizeof(float) <= 256 * 1024) {
            wideOffsets_.resize(run * 16);
            wideCoefficients_.resize(run * taps_ * 16);
            for (std::size_t j = 0; j < run; ++j)
                for (std::size_t o = 0; o < 16; ++o) {
                    wideOffsets_[16 * j + o] = static_cast<std::int32_t>(placements_[j + o].start - placements_[j].start);
                    for (std::size_t i = 0; i < taps_; ++i)
                        wideCoefficients_[(j * taps_ + i) * 16 + o] = coefficients_[placements_[j + o].phase * taps_ + i];
                }
        }
#endif
    }
    restart();
}

void Resampler::restart() {
    history_.assign(taps_ / 2 - 1, 0.0f);
    next_ = 0;
    phase_ = 0;
    consumed_ = 0;
    produced_ = 0;
}

std::size_t Resampler::room(std::size_t size) const {
    const std::size_t fit = size >= next_ + taps_ ? size - next_ - taps_ + 1 : 0;
    return static_cast<std::size_t>(static_cast<std::uint64_t>(fit) * up_ / down_ + 2);
}

std::size_t Resampler::produce(const float* input, std::size_t size, float* out, std::uint64_t limit) {
    const auto most = static_cast<std::size_t>(std::min<std::uint64_t>(room(size), limit - produced_));
    const std::size_t run = placements_.size() > 16 ? placements_.size() - 16 : 0;
    const FilterBank bank{coefficients_.data(), taps_, phases_, up_, down_, placements_.data(), placementOfPhase_.data(),
                          run, static_cast<std::size_t>(run / up_ * down_)};
    std::size_t made = 0;
#if defined(TOVRENNA_WIDE_DECIMATION)
    if (up_ == 1 && hasWideVectors()) {
        if (down_ == 3 && taps_ == 56)
            made = decimateSixteen<56, 3>(coefficients_.data(), input, size, next_, out, most, streams_);
        else if (down_ == 2 && taps_ == 40)
            made = decimateSixteen<40, 2>(coefficients_.data(), input, size, next_, out, most, streams_);
    } else if (!wideCoefficients_.empty()) {
        const float* wide = wideCoefficients_.data();
        const std::int32_t* rel = wideOffsets_.data();
        if (taps_ == 16)
            made = convolveSixteen<16>(bank, wide, rel, input, size, next_, phase_, out, most);
        else if (taps_ == 24)
            made = convolveSixteen<24>(bank, wide, rel, input, size, next_, phase_, out, most);
        else
            made = convolveSixteen<32>(bank, wide, rel, input, size, next_, phase_, out, most);
    }
#endif
    made += convolveAny(bank, input, size, next_, phase_, out + made, most - made);
    produced_ += made;
    return made;
}

std::size_t Resampler::maxOutput(std::size_t inputSize) const {
    if (taps_ == 0) return inputSize;
    return static_cast<std::size_t>(static_cast<std::uint64_t>(history_.size() + inputSize) * up_ / down_ + 2);
}

std::size_t Resampler::process(std::span<const float> input, float* output) {
    if (taps_ == 0) {
        std::copy(input.begin(), input.end(), output);
        return input.size();
    }
    if (input.empty()) return 0;
    constexpr auto unlimited = std::numeric_limits<std::uint64_t>::max();
    consumed_ += input.size();
    std::size_t made = 0;
    if (input.size() < taps_) {
        // A short block joins the history whole.
        history_.insert(history_.end(), input.begin(), input.end());
        made = produce(history_.data(), history_.size(), output, unlimited);
    } else {
        // The outputs whose taps begin in the history are made from it and the block's first
        // taps; those after them straight from the block, whose tail becomes the history. Every
        // output that the joined block allows is made either way, so the samples are the same.
        const std::size_t kept = history_.size();
        history_.insert(history_.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(taps_));
        made = produce(history_.data(), history_.size(), output, unlimited);
        next_ -= kept;  // past the history, as the block's first taps reached beyond its last output
        made += produce(input.data(), input.size(), output + made, unlimited);
        history_.assign(input.begin() + static_cast<std::ptrdiff_t>(next_), input.end());
        next_ = 0;
        return made;
    }
    const std::size_t drop = std::min(next_, history_.size());
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
    next_ -= drop;
    return made;
}

void Resampler::process(std::span<const float> input, std::vector<float>& output) {
    const std::size_t start = output.size();
    output.resize(start + maxOutput(input.size()));
    output.resize(start + process(input, output.data() + start));
}

void Resampler::flush(std::vector<float>& output) {
    if (taps_ == 0) return;
    // Every output whose time falls before the end of the input, reading silence past it.
    const std::uint64_t total = (consumed_ * up_ + down_ - 1) / down_;
    history_.insert(history_.end(), taps_, 0.0f);
    const std::size_t start = output.size();
    output.resize(start + room(history_.size()));
    output.resize(start + produce(history_.data(), history_.size(), output.data() + start, total));
    restart();
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOVRENNA_AVX2_CONVERSIONS 1

// The conversions below run on every captured sample of every tap; where the processor has
// AVX2 or 512-bit registers they take two or four times as many samples a step, with the same
// steps as their SSE2 loops.
bool hasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// Eight samples scaled, clipped and rounded as floatToInt16 does, as 32-bit integers.
__attribute__((target("avx2"), always_inline)) inline __m256i eightRounded(const float* p) {
    __m256 x = _mm256_mul_ps(_mm256_loadu_ps(p), _mm256_set1_ps(32768.0f));
    x = _mm256_and_ps(x, _mm256_cmp_ps(x, x, _CMP_EQ_OQ));  // NaN becomes silence
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    x = _mm256_add_ps(x, _mm256_or_ps(_mm256_and_ps(x, _mm256_set1_ps(-0.0f)), _mm256_set1_ps(0.5f)));
    return _mm256_cvttps_epi32(x);
}

// Converts the first multiple of sixteen of `count` samples; returns how many.
__attribute__((target("avx2"))) std::size_t floatToInt16Avx2(const float* in, std::size_t count, std::int16_t* output) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // The pack works within 128-bit halves; the permute puts the sixteen back in order.
        const __m256i packed = _mm256_packs_epi32(eightRounded(in + i), eightRounded(in + i + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}

__attribute__((target("avx2"))) std::size_t int16BytesToFloatAvx2(const std::byte* bytes, std::size_t count, float* output) {
    const __m256 scale = _mm256_set1_ps(1.0f / 32768.0f);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i + 16));
        _mm256_storeu_ps(output + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(low)), scale));
        _mm256_storeu_ps(output + i + 8, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(high)), scale));
    }
    return i;
}

__attribute__((target("avx2"))) std::size_t monoToStereoAvx2(const float* input, std::size_t count, float* output) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 x = _mm256_loadu_ps(input + i);
        const __m256 low = _mm256_unpacklo_ps(x, x), high = _mm256_unpackhi_ps(x, x);  // within 128-bit halves
        _mm256_storeu_ps(output + 2 * i, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(output + 2 * i + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    return i;
}

// The same steps sixteen samples at a time where the processor has 512-bit registers. (GCC 12
// takes the deliberately undefined sources inside these intrinsics for uninitialised values.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f"))) std::size_t floatToInt16Wide(const float* in, std::size_t count, std::int16_t* output) {
    const __m512 scale = _mm512_set1_ps(32768.0f), low = _mm512_set1_ps(-32768.0f), high = _mm512_set1_ps(32767.0f);
    const __m512i sign = _mm512_set1_epi32(static_cast<int>(0x80000000u)), half = _mm512_castps_si512(_mm512_set1_ps(0.5f));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512 x = _mm512_mul_ps(_mm512_loadu_ps(in + i), scale);
        x = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(x, x, _CMP_EQ_OQ), x);  // NaN becomes silence
        x = _mm512_min_ps(_mm512_max_ps(x, low), high);
        // (x & sign) | 0.5: a half with the sample's sign.
        const __m512i away = _mm512_ternarylogic_epi32(_mm512_castps_si512(x), sign, half, 0xEA);
        x = _mm512_add_ps(x, _mm512_castsi512_ps(away));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + i), _mm512_cvtsepi32_epi16(_mm512_cvttps_epi32(x)));
    }
    return i;
}

__attribute__((target("avx512f"))) std::size_t int16BytesToFloatWide(const std::byte* bytes, std::size_t count, float* output) {
    const __m512 scale = _mm512_set1_ps(1.0f / 32768.0f);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 2 * i));
        _mm512_storeu_ps(output + i, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(x)), scale));
    }
    return i;
}

__attribute__((target("avx512f"))) std::size_t monoToStereoWide(const float* input, std::size_t count, float* output) {
    const __m512i first = _mm512_set_epi32(7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
    const __m512i second = _mm512_set_epi32(15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 x = _mm512_loadu_ps(input + i);
        _mm512_storeu_ps(output + 2 * i, _mm512_permutexvar_ps(first, x));
        _mm512_storeu_ps(output + 2 * i + 16, _mm512_permutexvar_ps(second, x));
    }
    return i;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

void floatToInt16(std::span<const float> input, std::int16_t* output) {
    auto convert = [](float sample) {
        float scaled = sample * 32768.0f;
        scaled = scaled == scaled ? scaled : 0.0f;  // NaN becomes silence
        scaled = scaled < -32768.0f ? -32768.0f : scaled;
        scaled = scaled > 32767.0f ? 32767.0f : scaled;
        scaled += scaled >= 0.0f ? 0.5f : -0.5f;  // to nearest, halves away from zero
        return static_cast<std::int16_t>(static_cast<int>(scaled));
    };
    const std::size_t n = input.size();
    const float* in = input.data();
    std::size_t i = 0;
#if defined(TOVRENNA_AVX2_CONVERSIONS)
    if (hasWideVectors())
        i = floatToInt16Wide(in, n, output);
    else if (hasAvx2())
        i = floatToInt16Avx2(in, n, output);
#endif
#if defined(__SSE2__)
    // The same steps eight samples at a time: this runs on every captured sample, and the
    // compiler does not vectorise the selects above by itself.
    const __m128 scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    const __m128 half = _mm_set1_ps(0.5f), sign = _mm_set1_ps(-0.0f);
    auto four = [&](const float* p) {
        __m128 x = _mm_mul_ps(_mm_loadu_ps(p), scale);
        x = _mm_and_ps(x, _mm_cmpeq_ps(x, x));  // NaN becomes silence
        x = _mm_min_ps(_mm_max_ps(x, low), high);
        x = _mm_add_ps(x, _mm_or_ps(_mm_and_ps(x, sign), half));
        return _mm_cvttps_epi32(x);
    };
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i), _mm_packs_epi32(four(in + i), four(in + i + 4)));
#endif
    for (; i < n; ++i) output[i] = convert(in[i]);
}

void monoToStereo(std::span<const float> input, float* output) {
    std::size_t i = 0;
#if defined(TOVRENNA_AVX2_CONVERSIONS)
    if (hasWideVectors())
        i = monoToStereoWide(input.data(), input.size(), output);
    else if (hasAvx2())
        i = monoToStereoAvx2(input.data(), input.size(), output);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= input.size(); i += 4) {
        __m128 x = _mm_loadu_ps(input.data() + i);
        _mm_storeu_ps(output + 2 * i, _mm_unpacklo_ps(x, x));
        _mm_storeu_ps(output + 2 * i + 4, _mm_unpackhi_ps(x, x));
    }
#endif
    for (; i < input.size(); ++i) output[2 * i] = output[2 * i + 1] = input[i];
}

void int16ToFloat(std::span<const std::int16_t> input, float* output) {
    int16BytesToFloat(reinterpret_cast<const std::byte*>(input.data()), input.size(), output);
}

void int16BytesToFloat(const std::byte* bytes, std::size_t count, float* output) {
    std::size_t i = 0;
#if defined(TOVRENNA_AVX2_CONVERSIONS)
    if (hasWideVectors())
        i = int16BytesToFloatWide(bytes, count, output);
    else if (hasAvx2())
        i = int16BytesToFloatAvx2(bytes, count, output);
#endif
#if defined(__SSE2__)
    // Eight samples at a time (every microphone sample passes here); each is exact in a float,
    // as is the scaling by a power of two, so this equals the plain loop below.
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    for (; i + 8 <= count; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
        const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
        const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
        _mm_storeu_ps(output + i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
        _mm_storeu_ps(output + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
    }
#endif
    for (; i < count; ++i) {
        std::int16_t sample;
        std::memcpy(&sample, bytes + 2 * i, 2);
        output[i] = static_cast<float>(sample) * (1.0f / 32768.0f);
    }
}

}  // namespace platform::audio

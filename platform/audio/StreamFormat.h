#pragma once
// The description of a stream of linear PCM audio that capture units, recorders and converters
// agree on: rate, sample type, channels and the byte layout of one frame.
//
//     StreamFormat f = StreamFormat::int16(16000, 1);   // 16 kHz, 16-bit signed, mono
//     auto type = f.sampleType();                       // SampleType::int16, or none if unusable
//
// Only packed, interleaved linear PCM is offered: 16-bit signed integers or 32-bit floats, one
// or two channels, one frame per packet. A plain value.

#include <cstdint>
#include <optional>

namespace platform::audio {

enum class AudioFormatID { linearPCM, mpeg4AAC };

enum class SampleType { int16, float32 };

struct StreamFormat {
    static constexpr std::uint32_t flagIsFloat = 1;
    static constexpr std::uint32_t flagIsSignedInteger = 4;
    static constexpr std::uint32_t flagIsPacked = 8;

    double sampleRate = 0;
    AudioFormatID formatID = AudioFormatID::linearPCM;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;

    bool operator==(const StreamFormat&) const = default;

    // Packed signed 16-bit integers (flags 12).
    static StreamFormat int16(double sampleRate, std::uint32_t channels);
    // Packed 32-bit floats (flags 9).
    static StreamFormat float32(double sampleRate, std::uint32_t channels);

    // The sample type when the description is one this facility can deliver; none otherwise.
    std::optional<SampleType> sampleType() const;
};

}  // namespace platform::audio

/*
 * Builds and judges descriptions of linear PCM streams. The two factories derive the byte layout
 * from the channel count, and sampleType accepts a description only when its flags, bit depth and
 * byte counts agree, so what the factories make still fails there for an unusable rate or channel
 * count.
 */
#include "platform/audio/StreamFormat.h"

namespace platform::audio {

StreamFormat StreamFormat::int16(double sampleRate, std::uint32_t channels) {
    return {.sampleRate = sampleRate,
            .formatID = AudioFormatID::linearPCM,
            .formatFlags = flagIsSignedInteger | flagIsPacked,
            .bytesPerPacket = 2 * channels,
            .framesPerPacket = 1,
            .bytesPerFrame = 2 * channels,
            .channelsPerFrame = channels,
            .bitsPerChannel = 16};
}

StreamFormat StreamFormat::float32(double sampleRate, std::uint32_t channels) {
    // One frame per packet makes both byte counts equal: two channels give 4 × 2 = 8.
    return {.sampleRate = sampleRate,
            .formatID = AudioFormatID::linearPCM,
            .formatFlags = flagIsFloat | flagIsPacked,
            .bytesPerPacket = 4 * channels,
            .framesPerPacket = 1,
            .bytesPerFrame = 4 * channels,
            .channelsPerFrame = channels,
            .bitsPerChannel = 32};
}

std::optional<SampleType> StreamFormat::sampleType() const {
    // Written as a negation so that a NaN rate is refused too.
    if (formatID != AudioFormatID::linearPCM || !(sampleRate > 0) || sampleRate > 384000) return std::nullopt;
    if (channelsPerFrame < 1 || channelsPerFrame > 2 || framesPerPacket != 1) return std::nullopt;
    if (!(formatFlags & flagIsPacked) || bytesPerPacket != bytesPerFrame) return std::nullopt;
    const bool isFloat = formatFlags & flagIsFloat;
    const bool isSigned = formatFlags & flagIsSignedInteger;
    // Exactly one of the two type flags may be set; both or neither falls through to none.
    if (isFloat && !isSigned && bitsPerChannel == 32 && bytesPerFrame == 4 * channelsPerFrame) return SampleType::float32;
    if (isSigned && !isFloat && bitsPerChannel == 16 && bytesPerFrame == 2 * channelsPerFrame) return SampleType::int16;
    return std::nullopt;
}

}  // namespace platform::audio

#pragma once
// The receiver of the microphone buffers that AudioController captures for live transcription.
// The recording screen's view model is the one receiver; it collects the bytes and sends them
// for transcription in chunks.
//
// Thread rule: called on the main loop only, once per captured buffer, in capture order.

#include <cstdint>
#include <vector>

namespace tovrenna {

// Raw PCM: whole 16-bit signed little-endian samples, one channel.
using AudioBytes = std::vector<std::uint8_t>;

class AudioControllerDelegate {
public:
    virtual ~AudioControllerDelegate() = default;
    virtual void processSampleData(const AudioBytes& data) = 0;
};

}  // namespace tovrenna

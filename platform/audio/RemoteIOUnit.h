#pragma once
// A capture unit on the microphone: it takes the microphone's sound in the stream format set on
// it, cuts it into slices as long as the audio session's I/O buffer duration, and calls its input
// callback once per slice; inside the callback the owner renders the slice into its buffer.
//
//     auto unit = RemoteIOUnit::create(input);
//     unit->enableInput(true);
//     unit->setStreamFormat(AudioUnitScope::output, 1, StreamFormat::int16(16000, 1));
//     unit->setInputCallback([](RemoteIOUnit& u, std::uint32_t frames) {
//         AudioBuffer buffer{.numberChannels = 1, .dataByteSize = frames * 2, .data = nullptr};
//         if (auto s = u.render(frames, buffer); s != audioNoErr) return s;
//         ... buffer.data holds buffer.dataByteSize bytes ...
//         return audioNoErr;
//     });
//     unit->initialize();  unit->start();  ...  unit->stop();
//
// Calls return a status (audioNoErr or a negative code) instead of throwing, as the phone's audio
// units do. A unit delivers only while it is initialised and started; uninitialising also stops
// it. When the microphone stream ends, the unit delivers the short slice it holds, so nothing
// captured is lost. Scripting: `failNextCall` makes one call fail with a status.
//
// Thread rule: main loop only; the callback runs on the loop thread (there is no real-time audio
// thread on this machine). The unit keeps nothing of its owner alive beyond the callback.

#include "platform/audio/AudioInput.h"
#include "platform/audio/StreamFormat.h"
#include "platform/observe/Cancellable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::audio {

using OSStatus = std::int32_t;
constexpr OSStatus audioNoErr = 0;
constexpr OSStatus audioParamErr = -50;
constexpr OSStatus audioUnitErrCannotDoInCurrentContext = -10863;
constexpr OSStatus audioUnitErrInvalidElement = -10877;
constexpr OSStatus audioUnitErrInvalidScope = -10866;
constexpr OSStatus audioUnitErrUninitialized = -10867;
constexpr OSStatus audioUnitErrFormatNotSupported = -10868;
constexpr OSStatus audioUnitErrNoConnection = -10876;

enum class AudioUnitScope { global, input, output };

// One buffer of a render: with `data` null the unit lends its own memory for the slice.
struct AudioBuffer {
    std::uint32_t numberChannels = 1;
    std::uint32_t dataByteSize = 0;
    void* data = nullptr;
};

// The calls that scripting can make fail.
enum class AudioUnitCall { enableInput, setStreamFormat, setInputCallback, setShouldAllocateBuffer, initialize,
                           uninitialize, start, stop, render };

class RemoteIOUnit : public std::enable_shared_from_this<RemoteIOUnit> {
public:
    // The element of the microphone side; element 0 is the speaker side.
    static constexpr std::uint32_t inputElement = 1;
    static constexpr std::uint32_t outputElement = 0;

    using InputCallback = std::function<OSStatus(RemoteIOUnit& unit, std::uint32_t frameCount)>;

    static std::shared_ptr<RemoteIOUnit> create(std::shared_ptr<AudioInput> input);
    ~RemoteIOUnit();
    RemoteIOUnit(const RemoteIOUnit&) = delete;
    RemoteIOUnit& operator=(const RemoteIOUnit&) = delete;

    // Input on the input scope of the microphone element.
    OSStatus enableInput(bool enabled);
    // The format the callback receives is the one on the output scope of the microphone element;
    // the speaker side's format (input scope of element 0) is kept but plays nothing here.
    OSStatus setStreamFormat(AudioUnitScope scope, std::uint32_t element, const StreamFormat& format);
    OSStatus setInputCallback(InputCallback callback);
    OSStatus setShouldAllocateBuffer(bool allocate);
    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus start();
    OSStatus stop();

    // Copies the slice being delivered into `buffer` (or lends the unit's memory when `data` is
    // null) and sets its byte size. Only inside the input callback.
    OSStatus render(std::uint32_t frameCount, AudioBuffer& buffer);

    bool isInputEnabled() const { return inputEnabled_; }
    bool isInitialized() const { return initialized_; }
    bool isRunning() const { return running_; }
    const std::optional<StreamFormat>& captureFormat() const { return captureFormat_; }
    // How many slices this unit has delivered; a unit made afresh starts at zero.
    std::uint64_t slicesDelivered() const { return slicesDelivered_; }

    // Scripting: the next call of `call` returns `status` and has no effect.
    void failNextCall(AudioUnitCall call, OSStatus status);

private:
    explicit RemoteIOUnit(std::shared_ptr<AudioInput> input);
    bool scriptedFailure(AudioUnitCall call, OSStatus& status);
    void receive(std::span<const std::byte> pcm);
    void deliverSlices(std::span<const std::byte> incoming, bool includeShortSlice);
    std::uint32_t sliceFrames() const;
    void detach();

    std::shared_ptr<AudioInput> input_;
    bool inputEnabled_ = false;
    bool initialized_ = false;
    bool running_ = false;
    bool allocateBuffer_ = true;
    std::optional<StreamFormat> captureFormat_;
    std::optional<StreamFormat> playbackFormat_;
    InputCallback callback_;
    observe::Cancellable tap_;
    // Sound short of a slice, kept for the next delivery.
    std::vector<std::byte> pending_;
    std::vector<std::byte> deferred_;
    std::uint64_t attachment_ = 0;  // counts stops, so a delivery knows its tap was let go
    // The slice on offer to render() during a callback.
    const std::byte* slice_ = nullptr;
    std::uint32_t sliceFrameCount_ = 0;
    bool delivering_ = false;
    std::uint64_t slicesDelivered_ = 0;
    std::map<AudioUnitCall, OSStatus> failures_;
};

}  // namespace platform::audio

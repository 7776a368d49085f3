/*
 * Cuts the sound from an AudioInput tap into slices of the session's buffer duration and offers
 * each to a callback, which fetches the samples with render() while it runs. Input and formats
 * must be set before initialize(); start() then adds the tap, and stop() or uninitialize() removes
 * it and drops what is buffered. pending_ carries an unfinished slice from one delivery to the
 * next, while deferred_ holds sound pushed during a callback.
 */
#include "platform/audio/RemoteIOUnit.h"

#include "platform/audio/AudioSession.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {

std::shared_ptr<RemoteIOUnit> RemoteIOUnit::create(std::shared_ptr<AudioInput> input) {
    return std::shared_ptr<RemoteIOUnit>(new RemoteIOUnit(std::move(input)));
}

RemoteIOUnit::RemoteIOUnit(std::shared_ptr<AudioInput> input) : input_(std::move(input)) {}

RemoteIOUnit::~RemoteIOUnit() = default;

// Takes the status scripted for this call, if there is one, and erases it, so it applies once.
// Callers ask before doing anything else, so a scripted call changes no other state.
bool RemoteIOUnit::scriptedFailure(AudioUnitCall call, OSStatus& status) {
    auto it = failures_.find(call);
    if (it == failures_.end()) return false;
    status = it->second;
    failures_.erase(it);
    return true;
}

void RemoteIOUnit::failNextCall(AudioUnitCall call, OSStatus status) { failures_[call] = status; }

OSStatus RemoteIOUnit::enableInput(bool enabled) {
    OSStatus status = audioNoErr;
    if (scriptedFailure(AudioUnitCall::enableInput, status)) return status;
    if (initialized_) return audioUnitErrCannotDoInCurrentContext;
    inputEnabled_ = enabled;
    return audioNoErr;
}

OSStatus RemoteIOUnit::setStreamFormat(AudioUnitScope scope, std::uint32_t element, const StreamFormat& format) {
    OSStatus status = audioNoErr;
    if (scriptedFailure(AudioUnitCall::setStreamFormat, status)) return status;
    if (element > inputElement) return audioUnitErrInvalidElement;
    if (scope == AudioUnitScope::global) return audioUnitErrInvalidScope;
    if (!format.sampleType()) return audioUnitErrFormatNotSupported;
    if (initialized_) return audioUnitErrCannotDoInCurrentContext;
    // Microphone sound leaves through the input element's output scope, so this pairing alone sets
    // the format of the slices.
    if (element == inputElement && scope == AudioUnitScope::output)
        captureFormat_ = format;
    else
        playbackFormat_ = format;
    return audioNoErr;
}

OSStatus RemoteIOUnit::setInputCallback(InputCallback callback) {
    OSStatus status = audioNoErr;
    if (scriptedFailure(AudioUnitCall::setInputCallback, status)) return status;
    callback_ = std::move(callback);
    return audioNoErr;
}

OSStatus RemoteIOUnit::setShouldAllocateBuffer(bool allocate) {
    OSStatus status = audioNoErr;
    if (scriptedFailure(AudioUnitCall::setShouldAllocateBuffer, status)) return status;
    allocateBuffer_ = allocate;
    return audioNoErr;
}

OSStatus RemoteIOUnit::initialize() {
    OSStatus status = audioNoErr;
    if (scriptedFailure(AudioUnitCall::initialize, status)) return status;
    // start() reads captureFormat_ without checking it. This test, and the refusal to change input
    // or formats while initialized, ensure it has a value there.
    if (inputEnabled_ && !captureFormat_) return audioUnitErrFormatNotSupported;
    initialized_ = true;
    return audioNoErr;
}

OSStatus RemoteIOUnit::uninitialize() {
    OSStatus status = audioNoErr;
    if (scriptedFailure(AudioUnitCall::uninitialize, status)) return status;
    detach();
    initialized_ = false;
    return audioNoErr;
}

OSStatus RemoteIOUnit::start() {
    OSStatus status = audioNoErr;
    if (scriptedFailure(AudioUnitCall::start, status)) return status;
    if (!initialized_) return audioUnitErrUninitialized;
    if (running_) return audioNoErr;
    running_ = true;
    // A callback set after this return hears nothing until the unit is stopped and started again,
    // because start() does nothing while running_ is set.
    if (!inputEnabled_ || !callback_) return audioNoErr;  // runs, but nothing asked to hear the microphone
    const StreamFormat& f = *captureFormat_;
    AudioInput::TapFormat tapFormat{.sampleRate = f.sampleRate,
                                    .channels = static_cast<int>(f.channelsPerFrame),
                                    .type = *f.sampleType()};
    // The tap's end brings no bytes of its own; it flushes what pending_ holds as a last, short
    // slice.
    tap_ = input_->addTap(
        tapFormat, [this](std::span<const std::byte> pcm, std::size_t) { receive(pcm); },
        [this](const std::optional<std::string>&) { deliverSlices({}, true); });
    return audioNoErr;
}

OSStatus RemoteIOUnit::stop() {
    OSStatus status = audioNoErr;
    if (scriptedFailure(AudioUnitCall::stop, status)) return status;
    detach();
    return audioNoErr;
}

void RemoteIOUnit::detach() {
    running_ = false;
    // Tells a delivery in progress that its tap is gone, even if the callback stops and restarts
    // the unit and running_ is true again.
    ++attachment_;
    tap_.cancel();
    pending_.clear();
    deferred_.clear();
}

// Read anew for each slice, so a changed buffer duration applies from the next one. 0.02 s at
// 44100 Hz gives 882 frames. The minimum of 1 matters: a slice of no frames would keep the loops
// in deliverSlices() from ending.
std::uint32_t RemoteIOUnit::sliceFrames() const {
    double seconds = input_->session() ? input_->session()->ioBufferDuration() : 0.02;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(seconds * captureFormat_->sampleRate)));
}

void RemoteIOUnit::receive(std::span<const std::byte> pcm) {
    // A callback that pushes more audio gets it after this slice.
    if (delivering_) {
        deferred_.insert(deferred_.end(), pcm.begin(), pcm.end());
        return;
    }
    deliverSlices(pcm, false);
}

// With 960-frame slices, a push of 1500 frames offers 960 and keeps 540. The next 1500 give 420 to
// complete that slice, 960 go out directly and 120 stay in pending_. At the end of the stream
// includeShortSlice sends those 120.
void RemoteIOUnit::deliverSlices(std::span<const std::byte> incoming, bool includeShortSlice) {
    if (delivering_) return;
    delivering_ = true;
    auto keepAlive = shared_from_this();  // the callback may drop its owner's last reference to us
    const std::uint64_t attachment = attachment_;
    const std::size_t frameSize = captureFormat_->bytesPerFrame;
    // Hands one slice to the callback; false when the callback stopped the unit (what it still
    // held is then dropped, as a stop drops it).
    auto offer = [&](const std::byte* slice, std::uint32_t frames) {
        slice_ = slice;
        sliceFrameCount_ = frames;
        ++slicesDelivered_;
        callback_(*this, frames);
        slice_ = nullptr;
        sliceFrameCount_ = 0;
        return running_ && attachment_ == attachment;
    };
    bool attached = running_;
    // The slice begun by the last delivery is completed from the new sound first; after it,
    // whole slices are offered straight from the tap's bytes, and only the short rest is kept.
    while (attached && !pending_.empty()) {
        const std::size_t sliceBytes = std::size_t{sliceFrames()} * frameSize;
        if (pending_.size() < sliceBytes) {
            const std::size_t take = std::min(sliceBytes - pending_.size(), incoming.size());
            pending_.insert(pending_.end(), incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(take));
            incoming = incoming.subspan(take);
        }
        std::size_t frames = std::min(pending_.size(), sliceBytes) / frameSize;
        if (frames * frameSize < sliceBytes && (!includeShortSlice || frames == 0)) break;
        attached = offer(pending_.data(), static_cast<std::uint32_t>(frames));
        // Erased only after the callback, since slice_ points into pending_. A detach has already
        // cleared pending_, so then there is nothing to erase.
        if (attached) pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * frameSize));
    }
    while (attached && pending_.empty()) {
        std::size_t frames = sliceFrames();
        const std::size_t available = incoming.size() / frameSize;
        if (available < frames) {
            if (!includeShortSlice || available == 0) break;
            frames = available;
        }
        const std::byte* slice = incoming.data();
        incoming = incoming.subspan(frames * frameSize);
        attached = offer(slice, static_cast<std::uint32_t>(frames));
    }
    if (attached) pending_.insert(pending_.end(), incoming.begin(), incoming.end());
    // Reset before the deferred sound is replayed: with it still set, receive() would put those
    // bytes back into deferred_.
    delivering_ = false;
    if (!deferred_.empty()) {
        if (running_) {
            std::vector<std::byte> later = std::move(deferred_);
            deferred_.clear();
            receive(later);
        } else {
            deferred_.clear();
        }
    }
}

OSStatus RemoteIOUnit::render(std::uint32_t frameCount, AudioBuffer& buffer) {
    OSStatus status = audioNoErr;
    if (scriptedFailure(AudioUnitCall::render, status)) return status;
    if (!initialized_) return audioUnitErrUninitialized;
    if (!slice_) return audioUnitErrNoConnection;
    if (frameCount > sliceFrameCount_ || !captureFormat_) return audioParamErr;
    const std::uint32_t bytes = frameCount * captureFormat_->bytesPerFrame;
    if (!buffer.data) {
        if (!allocateBuffer_) return audioParamErr;
        // A caller without a buffer is lent the slice itself, for use only within the callback.
        buffer.data = const_cast<std::byte*>(slice_);
        buffer.dataByteSize = bytes;
        return audioNoErr;
    }
    // A smaller buffer gets just the beginning: with room for 1000 bytes of a 1920-byte slice, the
    // first 1000 are copied and dataByteSize stays 1000.
    buffer.dataByteSize = std::min(buffer.dataByteSize, bytes);
    std::memcpy(buffer.data, slice_, buffer.dataByteSize);
    return audioNoErr;
}

}  // namespace platform::audio

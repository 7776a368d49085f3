#pragma once
// The microphone. A source pushes what it captured (a WAV file played in at real-time pace, or
// PCM streamed in by the browser host from the page's microphone); every consumer (capture units,
// recorders) taps it at its own rate, sample type and channel count, and hears the same sound.
//
//     auto tap = input->addTap({.sampleRate = 44100, .channels = 1, .type = SampleType::int16},
//                              [](std::span<const std::byte> pcm, std::size_t frames) { ... });
//     input->pushPCM(samples, 48000);            // any thread; delivered on the loop
//     input->pushPCMBytes(bytes, 48000, 1, SampleType::int16);   // raw bytes, may split a sample
//     input->endStream();                        // the source stopped; taps get what they hold
//
// Until the user has granted the microphone permission (see AudioSession), taps hear silence of
// the same length, as a phone delivers it. Sources of any rate or channel count are mixed down to
// mono and resampled per tap (libswresample).
//
// Thread rules: push from any thread (off the loop the samples are copied and posted, in order);
// taps are added, removed and called on the loop thread. Destroying the Cancellable a tap returned
// removes the tap; it is never called afterwards.

#include "platform/audio/StreamFormat.h"
#include "platform/observe/Cancellable.h"
#include "platform/runtime/MainLoop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::audio {

class AudioSession;

class AudioInput : public std::enable_shared_from_this<AudioInput> {
public:
    // Posted on the session's notification centre when a stream ends with an error (a page that
    // lost its microphone, a file that could not be read on); the object is the error text.
    static constexpr const char* streamFailedNotification = "AudioInputStreamFailedNotification";
    struct TapFormat {
        double sampleRate = 44100;
        int channels = 1;
        SampleType type = SampleType::int16;
        bool operator==(const TapFormat&) const = default;
    };
    // Interleaved samples of the tap's format: `frames` frames, frames × channels × sample size bytes.
    using AudioCallback = std::function<void(std::span<const std::byte> pcm, std::size_t frames)>;
    // The stream ended; `error` says why when it did not end cleanly.
    using EndCallback = std::function<void(const std::optional<std::string>& error)>;

    static std::shared_ptr<AudioInput> create(runtime::MainLoop& loop, std::shared_ptr<AudioSession> session);
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    // ---- Sources ----

    // Interleaved samples, `channels` per frame (nominally -1...1 for floats). Throws
    // AudioError(invalidArgument) for a rate or channel count out of range, or samples that are
    // not whole frames.
    void pushPCM(std::span<const float> samples, double sampleRate, int channels = 1);
    void pushPCM(std::span<const std::int16_t> samples, double sampleRate, int channels = 1);
    // Little-endian bytes as a socket delivers them: a sample or frame split across two calls is
    // joined; a format change drops the unfinished frame.
    void pushPCMBytes(std::span<const std::byte> bytes, double sampleRate, int channels, SampleType type);
    // The source stopped. Each tap receives what its resampler still holds, then its end callback.
    // A stream that stops mid-frame ends with an error that says how many bytes were dropped.
    void endStream(std::optional<std::string> error = std::nullopt);

    // ---- Consumers ----

    // Throws AudioError(unsupportedFormat) for a tap format this facility cannot deliver.
    [[nodiscard]] observe::Cancellable addTap(TapFormat format, AudioCallback onAudio, EndCallback onEnd = {});
    std::size_t tapCount() const { return taps_.size(); }

    runtime::MainLoop& loop() const { return loop_; }
    const std::shared_ptr<AudioSession>& session() const { return session_; }
    // The error the last stream ended with, if any; cleared by the next push.
    const std::optional<std::string>& lastStreamError() const { return lastStreamError_; }

    struct Tap;

private:
    AudioInput(runtime::MainLoop& loop, std::shared_ptr<AudioSession> session);
    void deliver(std::span<const float> mono, double sampleRate);
    void finish(std::optional<std::string> error);
    void removeTap(std::uint64_t id);
    template <class Sample>
    void push(std::span<const Sample> samples, double sampleRate, int channels);
    template <class Sample>
    void mixDown(std::span<const Sample> samples, int channels, std::vector<float>& mono);

    runtime::MainLoop& loop_;
    std::shared_ptr<AudioSession> session_;
    std::vector<std::shared_ptr<Tap>> taps_;
    std::uint64_t nextTapId_ = 1;
    std::vector<float> mono_;
    bool delivering_ = false;  // taps are being handed mono_
    std::optional<std::string> lastStreamError_;
    // Bytes of an unfinished frame from pushPCMBytes, with the format they belong to.
    std::vector<std::byte> partial_;
    double partialRate_ = 0;
    int partialChannels_ = 0;
    SampleType partialType_ = SampleType::int16;
};

}  // namespace platform::audio

#pragma once
// Records the microphone into a linear PCM WAV file (16-bit, libsndfile).
//
//     auto recorder = AudioRecorder::create(input, documents / "RecodedAudioForNewEntry.wav",
//                                           {.sampleRate = 44100, .channels = 1});   // throws on bad settings
//     recorder->record();        // creates (replacing) the file and starts; throws AudioError(writeFailed)
//     recorder->pause();  recorder->record();  // resumes into the same file
//     recorder->stop();          // finishes the file
//
// The header is brought up to date after each second of audio, so the file stays a valid WAV
// even when the app dies (losing at most that last second). A write that fails (a full disk)
// stops the recorder, finishes the file with every frame written before it and reports the error
// through `error()` and the encode-error callback.
//
// Thread rule: main loop only; writes happen as the microphone delivers (small sequential appends).

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioInput.h"
#include "platform/audio/StreamFormat.h"
#include "platform/audio/WavWriter.h"
#include "platform/observe/Cancellable.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace platform::audio {

struct RecorderSettings {
    AudioFormatID formatID = AudioFormatID::linearPCM;
    double sampleRate = 44100;
    int channels = 1;
    int bitDepth = 16;
    int encoderQuality = 127;  // the highest; linear PCM has no quality to choose
    bool operator==(const RecorderSettings&) const = default;
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    // Throws AudioError(unsupportedFormat) for settings other than 16-bit linear PCM, one or two
    // channels, 8 to 192 kHz.
    static std::shared_ptr<AudioRecorder> create(std::shared_ptr<AudioInput> input, std::filesystem::path url,
                                                 RecorderSettings settings);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Creates the file, replacing one already there. Throws AudioError(writeFailed).
    void prepareToRecord();
    // Starts, or resumes after pause(); prepares first when needed. Throws AudioError(writeFailed).
    void record();
    void pause();
    // Finishes the file. Recording again afterwards starts a new file at the same place.
    void stop();
    // Removes the file; only while not recording. False when there was nothing to remove.
    bool deleteRecording();

    bool isRecording() const { return recording_; }
    // Seconds recorded into the current file; 0 once stopped.
    double currentTime() const;
    const std::filesystem::path& url() const { return url_; }
    const RecorderSettings& settings() const { return settings_; }
    // The write error that stopped the recorder, if any.
    const std::optional<AudioError>& error() const { return error_; }

    // Called on the loop when a write fails (the recorder has stopped by then).
    void setEncodeErrorHandler(std::function<void(const AudioError&)> handler) { onError_ = std::move(handler); }

private:
    AudioRecorder(std::shared_ptr<AudioInput> input, std::filesystem::path url, RecorderSettings settings);
    void receive(std::span<const std::byte> pcm);
    void fail(const AudioError& error);

    std::shared_ptr<AudioInput> input_;
    std::filesystem::path url_;
    RecorderSettings settings_;
    std::optional<WavWriter> writer_;
    observe::Cancellable tap_;
    bool recording_ = false;
    std::optional<AudioError> error_;
    std::function<void(const AudioError&)> onError_;
};

}  // namespace platform::audio

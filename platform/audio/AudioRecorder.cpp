/*
 * Moves samples from a microphone tap into a WAV writer. writer_ exists from preparation until
 * stop() or a failure, while the tap lives only between record() and pause(), so pausing keeps the
 * file open for more. Write and close errors both end in fail(), which leaves the recorder stopped
 * before it reports them.
 */
#include "platform/audio/AudioRecorder.h"

#include <cstring>
#include <system_error>
#include <vector>

namespace platform::audio {

std::shared_ptr<AudioRecorder> AudioRecorder::create(std::shared_ptr<AudioInput> input, std::filesystem::path url,
                                                     RecorderSettings settings) {
    // The negated comparison also rejects a NaN rate, which would pass a plain less-than test.
    if (settings.formatID != AudioFormatID::linearPCM || settings.bitDepth != 16 || settings.channels < 1 ||
        settings.channels > 2 || !(settings.sampleRate >= 8000) || settings.sampleRate > 192000)
        throw AudioError(AudioErrorCode::unsupportedFormat,
                         "the recorder writes 16-bit linear PCM, one or two channels, 8 kHz to 192 kHz");
    return std::shared_ptr<AudioRecorder>(new AudioRecorder(std::move(input), std::move(url), settings));
}

AudioRecorder::AudioRecorder(std::shared_ptr<AudioInput> input, std::filesystem::path url, RecorderSettings settings)
    : input_(std::move(input)), url_(std::move(url)), settings_(settings) {}

AudioRecorder::~AudioRecorder() {
    // The tap's callback holds a bare this, so it is cancelled before anything else is torn down.
    tap_.cancel();
    if (writer_) {
        try {
            writer_->close();
        } catch (const AudioError&) {
            // The header was kept current after every write; nothing more can be saved here.
        }
    }
}

void AudioRecorder::prepareToRecord() {
    // A paused recording still has its writer, so resuming appends. The old error is cleared only
    // when a new file is begun.
    if (writer_) return;
    error_.reset();
    writer_.emplace(WavWriter::create(url_, settings_.sampleRate, settings_.channels, WavHeaderUpdates::everySecond));
}

void AudioRecorder::record() {
    prepareToRecord();
    if (recording_) return;
    recording_ = true;
    tap_ = input_->addTap({.sampleRate = settings_.sampleRate, .channels = settings_.channels, .type = SampleType::int16},
                          [this](std::span<const std::byte> pcm, std::size_t) { receive(pcm); });
}

void AudioRecorder::pause() {
    recording_ = false;
    tap_.cancel();
}

void AudioRecorder::stop() {
    pause();
    if (!writer_) return;
    // Emptying writer_ before closing keeps fail() from closing the same writer a second time.
    auto writer = std::move(*writer_);
    writer_.reset();
    try {
        writer.close();
    } catch (const AudioError& e) {
        fail(e);
    }
}

bool AudioRecorder::deleteRecording() {
    if (recording_) return false;
    // A prepared or paused file is still open and is closed before removal.
    if (writer_) stop();
    std::error_code ec;
    return std::filesystem::remove(url_, ec);
}

double AudioRecorder::currentTime() const {
    if (!writer_) return 0;
    // Frames do not depend on the channel count: 22050 frames at 44100 Hz are 0.5 s. Pauses add
    // nothing.
    return static_cast<double>(writer_->framesWritten()) / settings_.sampleRate;
}

void AudioRecorder::receive(std::span<const std::byte> pcm) {
    if (!recording_ || !writer_) return;
    // Tap bytes come from a vector of whole samples, so they are suitably aligned.
    std::span<const std::int16_t> samples(reinterpret_cast<const std::int16_t*>(pcm.data()), pcm.size() / 2);
    try {
        writer_->write(samples);
    } catch (const AudioError& e) {
        fail(e);
    }
}

void AudioRecorder::fail(const AudioError& error) {
    error_ = error;
    recording_ = false;
    tap_.cancel();
    if (writer_) {
        auto writer = std::move(*writer_);
        writer_.reset();
        try {
            // A second error is dropped here so that the handler hears the first one.
            writer.close();
        } catch (const AudioError&) {
        }
    }
    if (onError_) {
        auto handler = onError_;
        handler(error);
    }
}

}  // namespace platform::audio

/*
 * Writes 16-bit samples to a WAV file through libsndfile, gathering them in memory and handing
 * them over about once per second of audio. write, syncToDisk and close all pass through
 * writePending, which keeps the frame count true to what reached the file. A null file_ marks a
 * writer that is closed or moved from: write then throws, while syncToDisk and close do nothing.
 */
#include "platform/audio/WavWriter.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/Libsndfile.h"


#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace platform::audio {

namespace {
// Callers set errno to 0 before the library call, because a successful call need not clear it and
// an old error would be added here.
std::string reason(SNDFILE* file) {
    std::string text = libsndfile().strerror(file);
    // libsndfile reports system errors generically; errno has the useful part ("No space left").
    if (errno != 0 && text.find("System error") != std::string::npos) text += ": " + std::string(std::strerror(errno));
    return text;
}
}  // namespace

WavWriter WavWriter::create(const std::filesystem::path& path, double sampleRate, int channels,
                            WavHeaderUpdates updates) {
    if (!(sampleRate >= 1) || sampleRate > 384000 || channels < 1 || channels > 2)
        throw AudioError(AudioErrorCode::unsupportedFormat, "a WAV file needs a positive rate and one or two channels");
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    errno = 0;
    SNDFILE* file = libsndfile().open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw AudioError(AudioErrorCode::writeFailed, "could not create " + path.string() + " (" + reason(nullptr) + ")");
    WavWriter writer(file, path, channels);
    writer.updates_ = updates;
    // One second of audio, in frames: 16000 at 16 kHz.
    writer.headerInterval_ = info.samplerate;
    return writer;
}

WavWriter::WavWriter(sf_private_tag* file, std::filesystem::path path, int channels)
    : file_(file), path_(std::move(path)), channels_(channels) {}

// Taking the handle leaves null behind, so the other writer's destructor closes nothing.
WavWriter::WavWriter(WavWriter&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      channels_(other.channels_),
      frames_(other.frames_),
      updates_(other.updates_),
      headerInterval_(other.headerInterval_),
      framesInHeader_(other.framesInHeader_),
      pending_(std::move(other.pending_)) {}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
    if (this != &other) {
        // The file held so far gets its pending samples and is closed before its handle is
        // overwritten.
        closeQuietly();
        file_ = std::exchange(other.file_, nullptr);
        path_ = std::move(other.path_);
        channels_ = other.channels_;
        frames_ = other.frames_;
        updates_ = other.updates_;
        headerInterval_ = other.headerInterval_;
        framesInHeader_ = other.framesInHeader_;
        pending_ = std::move(other.pending_);
    }
    return *this;
}

WavWriter::~WavWriter() { closeQuietly(); }

// Used where nothing may be thrown to the caller, so a failed write is dropped; close reports it
// instead.
void WavWriter::closeQuietly() noexcept {
    if (!file_) return;
    try {
        writePending();
    } catch (const AudioError&) {
        // The header still records every frame that reached the file.
    }
    libsndfile().close(std::exchange(file_, nullptr));
}

void WavWriter::writePending() {
    if (pending_.empty()) return;
    const auto frames = static_cast<sf_count_t>(pending_.size() / static_cast<std::size_t>(channels_));
    errno = 0;
    sf_count_t written = libsndfile().writef_short(file_, pending_.data(), frames);
    // Cleared even when the write fell short, so no samples are written twice by a later call.
    pending_.clear();
    if (written != frames) {
        // With 100 frames pending and 60 written, 40 are taken off again; a negative result counts
        // as none written.
        frames_ -= frames - std::max<sf_count_t>(written, 0);  // only what reached the file counts
        throw AudioError(AudioErrorCode::writeFailed, "could not write " + path_.string() + " (" + reason(file_) + ")");
    }
}

// Takes whole frames only: five samples in stereo make two frames and the fifth is dropped.
// Samples are counted at once but may stay in memory, so a write error can surface in a later
// call.
void WavWriter::write(std::span<const std::int16_t> samples) {
    if (!file_) throw AudioError(AudioErrorCode::writeFailed, path_.string() + " is already closed");
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels_);
    if (frames == 0) return;
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(frames * static_cast<std::size_t>(channels_)));
    frames_ += static_cast<std::int64_t>(frames);
    if (frames_ - framesInHeader_ < headerInterval_) return;
    writePending();
    // The samples are handed over at this interval whatever the setting; only the header update
    // depends on it.
    if (updates_ == WavHeaderUpdates::everySecond) libsndfile().command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    framesInHeader_ = frames_;
}

void WavWriter::syncToDisk() {
    if (!file_) return;
    // Pending samples go first, so that the header and the sync cover them. This updates the
    // header whatever updates_ says.
    writePending();
    libsndfile().command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    libsndfile().write_sync(file_);
}

void WavWriter::close() {
    if (!file_) return;
    std::optional<AudioError> failure;
    try {
        writePending();
    } catch (const AudioError& e) {
        // Kept until the file is closed, so a failed write does not leak the handle.
        failure = e;
    }
    // Cleared before closing, so the destructor cannot close the handle again even when this
    // throws.
    SNDFILE* file = std::exchange(file_, nullptr);
    errno = 0;
    // The handle is gone by now, so the reason is asked for without it. A failure to close is
    // thrown in place of an earlier write failure.
    if (libsndfile().close(file) != 0)
        throw AudioError(AudioErrorCode::writeFailed, "could not finish " + path_.string() + " (" + reason(nullptr) + ")");
    if (failure) throw *failure;
}

}  // namespace platform::audio

/*
 * Opens a file with libsndfile first and falls back to the compressed-audio module for unknown
 * formats. Both end up behind one decoder interface that yields mono samples at the file's rate.
 * When another rate is wanted, read() passes them through a resampler and keeps the surplus in a
 * pending buffer for the next call.
 */
#include "platform/audio/AudioFileReader.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/Libsndfile.h"
#include "platform/audio/CompressedAudio.h"
#include "platform/audio/Resampler.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>


namespace platform::audio {

namespace {

std::string describe(const std::filesystem::path& path) { return path.string(); }

class SndfileDecoder final : public AudioDecoder {
public:
    // Takes over the open handle, which the destructor closes. Since info belongs to the base
    // class, it is assigned in the body.
    SndfileDecoder(SNDFILE* file, const SF_INFO& sf, std::filesystem::path path) : file_(file), path_(std::move(path)) {
        info = {.sampleRate = static_cast<double>(sf.samplerate), .channels = sf.channels, .frames = sf.frames};
    }
    ~SndfileDecoder() override { libsndfile().close(file_); }

    std::size_t readMono(std::span<float> out) override {
        const auto channels = static_cast<std::size_t>(info.channels);
        if (channels == 1) return check(libsndfile().readf_float(file_, out.data(), static_cast<sf_count_t>(out.size())));
        // libsndfile counts frames here, not samples, so the buffer needs one slot per channel for
        // each frame asked for.
        interleaved_.resize(out.size() * channels);
        auto got = check(libsndfile().readf_float(file_, interleaved_.data(), static_cast<sf_count_t>(out.size())));
        for (std::size_t f = 0; f < got; ++f) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += interleaved_[f * channels + c];
            // Averaging keeps the mix within the range of its inputs: a stereo frame of 0.5 and
            // -0.1 gives 0.2.
            out[f] = sum / static_cast<float>(channels);
        }
        return got;
    }

private:
    std::size_t check(sf_count_t got) {
        // The handle's error state is tested as well as the count, so a short read caused by an
        // error isn't taken for the end of the file.
        if (got < 0 || libsndfile().error(file_) != SF_ERR_NO_ERROR)
            throw AudioError(AudioErrorCode::unreadableFile,
                             "could not decode " + describe(path_) + " (" + libsndfile().strerror(file_) + ")");
        return static_cast<std::size_t>(got);
    }

    SNDFILE* file_;
    std::filesystem::path path_;
    std::vector<float> interleaved_;
};

// WAV, AIFF and their kin belong to libsndfile; FFmpeg is asked only about other files, so a
// damaged WAV file is reported as such instead of being guessed at as some other format.
bool looksLikeSndfileFamily(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    if (in.gcount() < 4) return false;
    return !std::memcmp(magic, "RIFF", 4) || !std::memcmp(magic, "RIFX", 4) || !std::memcmp(magic, "RF64", 4) ||
           !std::memcmp(magic, "FORM", 4);
}

std::unique_ptr<AudioDecoder> openDecoder(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload makes a missing path reach the AudioError below instead of raising a
    // filesystem_error.
    auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        throw AudioError(AudioErrorCode::fileNotFound, "no audio file at " + describe(path));
    if (!std::filesystem::is_regular_file(status))
        throw AudioError(AudioErrorCode::unreadableFile, describe(path) + " is not a file");
    // If the size can't be read, file_size returns the largest value, not 0, so the file goes on
    // to the decoders.
    if (std::filesystem::file_size(path, ec) == 0)
        throw AudioError(AudioErrorCode::unreadableFile, describe(path) + " is empty");

    SF_INFO sf{};
    if (SNDFILE* file = libsndfile().open(path.c_str(), SFM_READ, &sf)) {
        // Averaging divides by the channel count and resampling needs a rate, so both must be
        // positive. No decoder owns the handle yet, hence the close by hand.
        if (sf.channels < 1 || sf.samplerate < 1) {
            libsndfile().close(file);
            throw AudioError(AudioErrorCode::unreadableFile, describe(path) + " declares no channels or no rate");
        }
        return std::make_unique<SndfileDecoder>(file, sf, path);
    }
    // With a null handle this gives the reason for the last failed open, so it is fetched before
    // anything else can use the library.
    std::string sndfileError = libsndfile().strerror(nullptr);
    if (looksLikeSndfileFamily(path))
        throw AudioError(AudioErrorCode::unreadableFile, "could not read " + describe(path) + " (" + sndfileError + ")");
    return CompressedAudio::load().openDecoder(path);
}

}  // namespace

AudioFileReader::AudioFileReader(std::unique_ptr<AudioDecoder> decoder, double outputRate)
    : decoder_(std::move(decoder)), outputRate_(outputRate) {
    // Rates are compared in whole hertz: a file at 44100.3 read at 44100 gets no resampler and
    // passes straight through.
    if (std::lround(outputRate_) != std::lround(decoder_->info.sampleRate))
        resampler_ = std::make_unique<Resampler>(decoder_->info.sampleRate, outputRate_);
}

// Defined here because the header only forward-declares the decoder and resampler, and unique_ptr
// needs complete types to delete them.
AudioFileReader::~AudioFileReader() = default;

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::filesystem::path& path,
                                                       std::optional<double> outputRate) {
    auto decoder = openDecoder(path);
    double rate = outputRate.value_or(decoder->info.sampleRate);
    return std::unique_ptr<AudioFileReader>(new AudioFileReader(std::move(decoder), rate));
}

// Describes the file, not the output: a 48000 Hz file read at 44100 still reports 48000 and its
// own frame count.
const AudioFileInfo& AudioFileReader::info() const { return decoder_->info; }

std::size_t AudioFileReader::read(std::span<float> out) {
    if (!resampler_) return decoder_->readMono(out);
    // One decoded block may give fewer samples than asked for after resampling, so decoding
    // repeats until enough are pending or the file has ended.
    while (pending_.size() - pendingStart_ < out.size() && !decoderEnded_) {
        scratch_.resize(std::max<std::size_t>(out.size(), 4096));
        std::size_t got = decoder_->readMono(scratch_);
        if (got > 0) resampler_->process(std::span<const float>(scratch_).first(got), pending_);
        // A short read means the end. The resampler is flushed once, so the tail it still holds
        // isn't lost.
        if (got < scratch_.size()) {
            resampler_->flush(pending_);
            decoderEnded_ = true;
        }
    }
    // With 5000 samples pending and 4096 asked for, 904 stay behind and pendingStart_ moves on by
    // 4096; the buffer is emptied only when all are used.
    std::size_t n = std::min(out.size(), pending_.size() - pendingStart_);
    std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_), n, out.begin());
    pendingStart_ += n;
    if (pendingStart_ == pending_.size()) {
        pending_.clear();
        pendingStart_ = 0;
    }
    return n;
}

AudioFileInfo probeAudioFile(const std::filesystem::path& path) { return openDecoder(path)->info; }

}  // namespace platform::audio

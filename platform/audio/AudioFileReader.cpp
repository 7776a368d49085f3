#include "platform/audio/AudioFileReader.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/Resampler.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace platform::audio {

struct AudioFileReader::Decoder {
    virtual ~Decoder() = default;
    // Mono samples at the file's rate; fewer than asked only at the end.
    virtual std::size_t readMono(std::span<float> out) = 0;
    AudioFileInfo info;
};

namespace {

std::string describe(const std::filesystem::path& path) { return path.string(); }

std::string ffmpegError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

class SndfileDecoder final : public AudioFileReader::Decoder {
public:
    SndfileDecoder(SNDFILE* file, const SF_INFO& sf, std::filesystem::path path) : file_(file), path_(std::move(path)) {
        info = {.sampleRate = static_cast<double>(sf.samplerate), .channels = sf.channels, .frames = sf.frames};
    }
    ~SndfileDecoder() override { sf_close(file_); }

    std::size_t readMono(std::span<float> out) override {
        const auto channels = static_cast<std::size_t>(info.channels);
        if (channels == 1) return check(sf_readf_float(file_, out.data(), static_cast<sf_count_t>(out.size())));
        interleaved_.resize(out.size() * channels);
        auto got = check(sf_readf_float(file_, interleaved_.data(), static_cast<sf_count_t>(out.size())));
        for (std::size_t f = 0; f < got; ++f) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += interleaved_[f * channels + c];
            out[f] = sum / static_cast<float>(channels);
        }
        return got;
    }

private:
    std::size_t check(sf_count_t got) {
        if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR)
            throw AudioError(AudioErrorCode::unreadableFile,
                             "could not decode " + describe(path_) + " (" + sf_strerror(file_) + ")");
        return static_cast<std::size_t>(got);
    }

    SNDFILE* file_;
    std::filesystem::path path_;
    std::vector<float> interleaved_;
};

class FfmpegDecoder final : public AudioFileReader::Decoder {
public:
    explicit FfmpegDecoder(const std::filesystem::path& path) : path_(path) {
        int status = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
        if (status < 0) fail("could not open", status);
        status = avformat_find_stream_info(format_, nullptr);
        if (status < 0) fail("could not read the streams of", status);
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) fail("found no audio stream in", stream_ < 0 ? stream_ : AVERROR_DECODER_NOT_FOUND);
        codec_ = avcodec_alloc_context3(codec);
        if (!codec_) fail("could not allocate a decoder for", AVERROR(ENOMEM));
        AVStream* stream = format_->streams[stream_];
        status = avcodec_parameters_to_context(codec_, stream->codecpar);
        if (status >= 0) status = avcodec_open2(codec_, codec, nullptr);
        if (status < 0) fail("could not open the decoder of", status);
        if (codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0) fail("found no usable audio in", AVERROR_INVALIDDATA);

        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        status = swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_FLT, codec_->sample_rate, &codec_->ch_layout,
                                     codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
        if (status >= 0) status = swr_init(swr_);
        if (status < 0) fail("could not convert the samples of", status);

        double seconds = 0;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
            seconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
        info = {.sampleRate = static_cast<double>(codec_->sample_rate),
                .channels = codec_->ch_layout.nb_channels,
                .frames = static_cast<std::int64_t>(std::llround(seconds * codec_->sample_rate))};
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_) fail("could not allocate buffers for", AVERROR(ENOMEM));
    }

    ~FfmpegDecoder() override {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        swr_free(&swr_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }

    std::size_t readMono(std::span<float> out) override {
        while (pending_.size() - start_ < out.size() && !ended_) decodeMore();
        std::size_t n = std::min(out.size(), pending_.size() - start_);
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(start_), n, out.begin());
        start_ += n;
        if (start_ > 65536 && start_ * 2 > pending_.size()) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
        }
        return n;
    }

private:
    [[noreturn]] void fail(const char* what, int status) {
        // The destructor does not run for a constructor that throws.
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        swr_free(&swr_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
        throw AudioError(AudioErrorCode::unreadableFile,
                         std::string(what) + " " + describe(path_) + " (" + ffmpegError(status) + ")");
    }

    void decodeMore() {
        if (!draining_) {
            int status = av_read_frame(format_, packet_);
            if (status == AVERROR_EOF) {
                draining_ = true;
                avcodec_send_packet(codec_, nullptr);
            } else if (status < 0) {
                throw AudioError(AudioErrorCode::unreadableFile,
                                 "could not read " + describe(path_) + " (" + ffmpegError(status) + ")");
            } else {
                bool ours = packet_->stream_index == stream_;
                if (ours) status = avcodec_send_packet(codec_, packet_);
                av_packet_unref(packet_);
                // A damaged packet is skipped, as players do; the rest of the file still plays.
                if (!ours || (status < 0 && status != AVERROR(EAGAIN))) return;
            }
        }
        while (true) {
            int status = avcodec_receive_frame(codec_, frame_);
            if (status == AVERROR(EAGAIN)) return;
            if (status == AVERROR_EOF) {
                flushConverter();
                ended_ = true;
                return;
            }
            if (status < 0) {
                throw AudioError(AudioErrorCode::unreadableFile,
                                 "could not decode " + describe(path_) + " (" + ffmpegError(status) + ")");
            }
            convert(const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
            av_frame_unref(frame_);
        }
    }

    void convert(const std::uint8_t** input, int samples) {
        int capacity = swr_get_out_samples(swr_, samples);
        if (capacity <= 0) return;
        std::size_t at = pending_.size();
        pending_.resize(at + static_cast<std::size_t>(capacity));
        auto* out = reinterpret_cast<std::uint8_t*>(pending_.data() + at);
        int got = swr_convert(swr_, &out, capacity, input, samples);
        pending_.resize(at + static_cast<std::size_t>(std::max(got, 0)));
    }
    void flushConverter() { convert(nullptr, 0); }

    std::filesystem::path path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    bool draining_ = false;
    bool ended_ = false;
    std::vector<float> pending_;
    std::size_t start_ = 0;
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

std::unique_ptr<AudioFileReader::Decoder> openDecoder(const std::filesystem::path& path) {
    static std::once_flag quietFfmpeg;
    std::call_once(quietFfmpeg, [] { av_log_set_level(AV_LOG_QUIET); });  // failures reach callers as errors

    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        throw AudioError(AudioErrorCode::fileNotFound, "no audio file at " + describe(path));
    if (!std::filesystem::is_regular_file(status))
        throw AudioError(AudioErrorCode::unreadableFile, describe(path) + " is not a file");
    if (std::filesystem::file_size(path, ec) == 0)
        throw AudioError(AudioErrorCode::unreadableFile, describe(path) + " is empty");

    SF_INFO sf{};
    if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sf)) {
        if (sf.channels < 1 || sf.samplerate < 1) {
            sf_close(file);
            throw AudioError(AudioErrorCode::unreadableFile, describe(path) + " declares no channels or no rate");
        }
        return std::make_unique<SndfileDecoder>(file, sf, path);
    }
    std::string sndfileError = sf_strerror(nullptr);
    if (looksLikeSndfileFamily(path))
        throw AudioError(AudioErrorCode::unreadableFile, "could not read " + describe(path) + " (" + sndfileError + ")");
    return std::make_unique<FfmpegDecoder>(path);
}

}  // namespace

AudioFileReader::AudioFileReader(std::unique_ptr<Decoder> decoder, double outputRate)
    : decoder_(std::move(decoder)), outputRate_(outputRate) {
    if (std::lround(outputRate_) != std::lround(decoder_->info.sampleRate))
        resampler_ = std::make_unique<Resampler>(decoder_->info.sampleRate, outputRate_);
}

AudioFileReader::~AudioFileReader() = default;

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::filesystem::path& path,
                                                       std::optional<double> outputRate) {
    auto decoder = openDecoder(path);
    double rate = outputRate.value_or(decoder->info.sampleRate);
    return std::unique_ptr<AudioFileReader>(new AudioFileReader(std::move(decoder), rate));
}

const AudioFileInfo& AudioFileReader::info() const { return decoder_->info; }

std::size_t AudioFileReader::read(std::span<float> out) {
    if (!resampler_) return decoder_->readMono(out);
    while (pending_.size() - pendingStart_ < out.size() && !decoderEnded_) {
        scratch_.resize(std::max<std::size_t>(out.size(), 4096));
        std::size_t got = decoder_->readMono(scratch_);
        if (got > 0) resampler_->process(std::span<const float>(scratch_).first(got), pending_);
        if (got < scratch_.size()) {
            resampler_->flush(pending_);
            decoderEnded_ = true;
        }
    }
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

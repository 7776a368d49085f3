/*
 * Decodes the best audio stream of a file and hands it out as mono float samples at the stream's
 * own rate. The constructor opens the container, the decoder and the converter, and fills in info.
 * readMono then calls decodeMore, which feeds packets to the decoder, converts the resulting
 * frames and appends the samples to pending_, from which readMono copies. At the end of the file
 * the decoder is drained first and the converter after it, and ended_ stops further reading.
 */
#include "platform/ffmpeg/FfmpegDecoder.h"

#include "platform/audio/AudioError.h"
#include "platform/ffmpeg/FfmpegError.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace platform::ffmpeg {

namespace {

class FfmpegDecoder final : public audio::AudioDecoder {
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
        // Input and output rates are equal, so the converter only changes the sample format and
        // mixes the channels down to one.
        status = swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_FLT, codec_->sample_rate, &codec_->ch_layout,
                                     codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
        if (status >= 0) status = swr_init(swr_);
        if (status < 0) fail("could not convert the samples of", status);

        double seconds = 0;
        // The stream counts its duration in time_base units, the container in AV_TIME_BASE units;
        // the container's is the fallback. For instance 480000 ticks of 1/48000 s give 10 s, which
        // at 48000 Hz makes 480000 frames. With neither known, frames is 0, so readMono does not
        // rely on it to find the end.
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

    // One decodeMore may add nothing, for example when the packet belongs to another stream, so
    // the call repeats until enough samples wait. A result shorter than out means the audio has
    // ended.
    std::size_t readMono(std::span<float> out) override {
        while (pending_.size() - start_ < out.size() && !ended_) decodeMore();
        std::size_t n = std::min(out.size(), pending_.size() - start_);
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(start_), n, out.begin());
        start_ += n;
        // Erases delivered samples only once they outnumber the waiting ones, which keeps the
        // moving cheap. With start_ at 70000 of 100000, 30000 samples move to the front; at 70000
        // of 200000 nothing is erased yet.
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
        throw audio::AudioError(audio::AudioErrorCode::unreadableFile,
                         std::string(what) + " " + path_.string() + " (" + describeFfmpegError(status) + ")");
    }

    void decodeMore() {
        if (!draining_) {
            int status = av_read_frame(format_, packet_);
            if (status == AVERROR_EOF) {
                draining_ = true;
                // A null packet makes the decoder give up the frames it still holds. No packet may
                // follow it, so draining_ keeps later calls from reading more.
                avcodec_send_packet(codec_, nullptr);
            } else if (status < 0) {
                throw audio::AudioError(audio::AudioErrorCode::unreadableFile,
                                 "could not read " + path_.string() + " (" + describeFfmpegError(status) + ")");
            } else {
                bool ours = packet_->stream_index == stream_;
                if (ours) status = avcodec_send_packet(codec_, packet_);
                av_packet_unref(packet_);
                // A damaged packet is skipped, as players do; the rest of the file still plays.
                if (!ours || (status < 0 && status != AVERROR(EAGAIN))) return;
            }
        }
        // Taking frames until the decoder asks for input leaves it ready to accept the next
        // packet.
        while (true) {
            int status = avcodec_receive_frame(codec_, frame_);
            if (status == AVERROR(EAGAIN)) return;
            if (status == AVERROR_EOF) {
                flushConverter();
                ended_ = true;
                return;
            }
            if (status < 0) {
                throw audio::AudioError(audio::AudioErrorCode::unreadableFile,
                                 "could not decode " + path_.string() + " (" + describeFfmpegError(status) + ")");
            }
            convert(const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
            av_frame_unref(frame_);
        }
    }

    void convert(const std::uint8_t** input, int samples) {
        // This is an upper bound that counts samples still buffered in the converter; pending_
        // grows by it and is then cut to what was written.
        int capacity = swr_get_out_samples(swr_, samples);
        if (capacity <= 0) return;
        std::size_t at = pending_.size();
        pending_.resize(at + static_cast<std::size_t>(capacity));
        auto* out = reinterpret_cast<std::uint8_t*>(pending_.data() + at);
        int got = swr_convert(swr_, &out, capacity, input, samples);
        pending_.resize(at + static_cast<std::size_t>(std::max(got, 0)));
    }
    // Null input makes swr_convert hand over what it still holds.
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
    // Index in pending_ of the first sample not yet delivered; it never passes pending_.size().
    std::size_t start_ = 0;
};

}  // namespace

std::unique_ptr<audio::AudioDecoder> openFfmpegDecoder(const std::filesystem::path& path) {
    return std::make_unique<FfmpegDecoder>(path);
}

}  // namespace platform::ffmpeg

/*
 * Encodes mono float samples to AAC and muxes them into an M4A file. The constructor creates the
 * file and writes its header; encode wraps a block of samples in a frame with a running timestamp,
 * and send moves the packets the encoder has ready into the container. Blocks must hold
 * frameSize() samples, except that the last may be shorter; finish then drains the encoder and
 * writes the trailer. A failure releases the FFmpeg objects before it throws, so afterwards the
 * encoder can only be destroyed.
 */
#include "platform/ffmpeg/FfmpegM4AEncoder.h"

#include "platform/audio/AudioError.h"
#include "platform/ffmpeg/FfmpegError.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace platform::ffmpeg {

namespace {

// AAC in an M4A container, written frame by frame. Owns every FFmpeg object it makes.
class FfmpegM4AEncoder final : public audio::M4AEncoder {
public:
    FfmpegM4AEncoder(const std::filesystem::path& path, int sampleRate, std::int64_t bitRate) : path_(path), sampleRate_(sampleRate) {
        int status = avformat_alloc_output_context2(&format_, nullptr, "ipod", path.c_str());
        if (status < 0 || !format_) fail("could not set up an M4A file for", status);
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec) fail("found no AAC encoder for", AVERROR_ENCODER_NOT_FOUND);
        stream_ = avformat_new_stream(format_, nullptr);
        codec_ = avcodec_alloc_context3(codec);
        if (!stream_ || !codec_) fail("could not allocate an encoder for", AVERROR(ENOMEM));
        codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec_->sample_rate = sampleRate_;
        codec_->bit_rate = bitRate;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&codec_->ch_layout, &mono);
        // One tick is one sample, which lets pts_ be a plain sample count.
        codec_->time_base = AVRational{1, sampleRate_};
        // Such containers keep the codec's setup data in their header instead of in the packets.
        // The flag has to be set before avcodec_open2 to take effect.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        status = avcodec_open2(codec_, codec, nullptr);
        if (status < 0) fail("could not open the AAC encoder for", status);
        stream_->time_base = codec_->time_base;
        // Copied only after the codec is open, because opening it fills in the setup data and
        // frame size the muxer needs.
        status = avcodec_parameters_from_context(stream_->codecpar, codec_);
        if (status < 0) fail("could not describe the audio of", status);
        status = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (status < 0) fail("could not create", status, audio::AudioErrorCode::writeFailed);
        status = avformat_write_header(format_, nullptr);
        if (status < 0) fail("could not write the header of", status, audio::AudioErrorCode::writeFailed);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) fail("could not allocate buffers for", AVERROR(ENOMEM));
    }

    ~FfmpegM4AEncoder() override { release(); }

    int frameSize() const override { return codec_->frame_size > 0 ? codec_->frame_size : 1024; }

    void encode(std::span<const float> samples) override {
        // Unreferencing also resets the frame's fields, so format, rate and layout are set again
        // for each block.
        av_frame_unref(frame_);
        frame_->nb_samples = static_cast<int>(samples.size());
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = sampleRate_;
        av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        int status = av_frame_get_buffer(frame_, 0);
        if (status < 0) fail("could not allocate a frame for", status);
        // Planar samples have one plane per channel, so mono lies entirely in data[0].
        std::copy(samples.begin(), samples.end(), reinterpret_cast<float*>(frame_->data[0]));
        // Blocks of 1024 samples get the timestamps 0, 1024, 2048 and so on.
        frame_->pts = pts_;
        pts_ += static_cast<std::int64_t>(samples.size());
        send(frame_);
    }

    void finish() override {
        // A null frame tells the encoder that no input follows, so it releases its delayed
        // packets; they must be written before the trailer.
        send(nullptr);
        int status = av_write_trailer(format_);
        if (status < 0) fail("could not finish", status, audio::AudioErrorCode::writeFailed);
        // avio_closep also nulls pb, so release() does not close the file a second time.
        status = avio_closep(&format_->pb);
        if (status < 0) fail("could not close", status, audio::AudioErrorCode::writeFailed);
    }

private:
    void send(AVFrame* frame) {
        int status = avcodec_send_frame(codec_, frame);
        if (status < 0) fail("could not encode the audio of", status);
        while (true) {
            status = avcodec_receive_packet(codec_, packet_);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
            if (status < 0) fail("could not encode the audio of", status);
            // avformat_write_header may have replaced the stream's time base, so packet times are
            // converted from the codec's.
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // This call takes over the packet's data and leaves packet_ blank for the next round.
            status = av_interleaved_write_frame(format_, packet_);
            if (status < 0) fail("could not write", status, audio::AudioErrorCode::writeFailed);
        }
    }

    [[noreturn]] void fail(const char* what, int status, audio::AudioErrorCode code = audio::AudioErrorCode::exportFailed) {
        release();
        throw audio::AudioError(code, std::string(what) + " " + path_.string() + " (" + describeFfmpegError(status) + ")");
    }

    void release() {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&codec_);
        // avformat_free_context does not close pb, so that comes first. It does free stream_,
        // which therefore has no release of its own.
        if (format_) {
            if (format_->pb) avio_closep(&format_->pb);
            avformat_free_context(format_);
            format_ = nullptr;
        }
    }

    std::filesystem::path path_;
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int sampleRate_;
    std::int64_t pts_ = 0;
};

}  // namespace

std::unique_ptr<audio::M4AEncoder> createFfmpegM4AEncoder(const std::filesystem::path& path, int sampleRate,
                                                          std::int64_t bitRate) {
    return std::make_unique<FfmpegM4AEncoder>(path, sampleRate, bitRate);
}

}  // namespace platform::ffmpeg

#include "platform/audio/AudioExportSession.h"

#include "platform/audio/AudioFileReader.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace platform::audio {

namespace {

constexpr int exportRate = 44100;
constexpr std::int64_t exportBitRate = 128000;

std::string ffmpegError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

// AAC in an M4A container, written frame by frame. Owns every FFmpeg object it makes.
class M4AEncoder {
public:
    explicit M4AEncoder(const std::filesystem::path& path) : path_(path) {
        av_log_set_level(AV_LOG_QUIET);
        int status = avformat_alloc_output_context2(&format_, nullptr, "ipod", path.c_str());
        if (status < 0 || !format_) fail("could not set up an M4A file for", status);
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec) fail("found no AAC encoder for", AVERROR_ENCODER_NOT_FOUND);
        stream_ = avformat_new_stream(format_, nullptr);
        codec_ = avcodec_alloc_context3(codec);
        if (!stream_ || !codec_) fail("could not allocate an encoder for", AVERROR(ENOMEM));
        codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec_->sample_rate = exportRate;
        codec_->bit_rate = exportBitRate;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&codec_->ch_layout, &mono);
        codec_->time_base = AVRational{1, exportRate};
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        status = avcodec_open2(codec_, codec, nullptr);
        if (status < 0) fail("could not open the AAC encoder for", status);
        stream_->time_base = codec_->time_base;
        status = avcodec_parameters_from_context(stream_->codecpar, codec_);
        if (status < 0) fail("could not describe the audio of", status);
        status = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (status < 0) fail("could not create", status, AudioErrorCode::writeFailed);
        status = avformat_write_header(format_, nullptr);
        if (status < 0) fail("could not write the header of", status, AudioErrorCode::writeFailed);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) fail("could not allocate buffers for", AVERROR(ENOMEM));
    }

    ~M4AEncoder() { release(); }

    int frameSize() const { return codec_->frame_size > 0 ? codec_->frame_size : 1024; }

    void encode(std::span<const float> samples) {
        av_frame_unref(frame_);
        frame_->nb_samples = static_cast<int>(samples.size());
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = exportRate;
        av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        int status = av_frame_get_buffer(frame_, 0);
        if (status < 0) fail("could not allocate a frame for", status);
        std::copy(samples.begin(), samples.end(), reinterpret_cast<float*>(frame_->data[0]));
        frame_->pts = pts_;
        pts_ += static_cast<std::int64_t>(samples.size());
        send(frame_);
    }

    void finish() {
        send(nullptr);
        int status = av_write_trailer(format_);
        if (status < 0) fail("could not finish", status, AudioErrorCode::writeFailed);
        status = avio_closep(&format_->pb);
        if (status < 0) fail("could not close", status, AudioErrorCode::writeFailed);
    }

private:
    void send(AVFrame* frame) {
        int status = avcodec_send_frame(codec_, frame);
        if (status < 0) fail("could not encode the audio of", status);
        while (true) {
            status = avcodec_receive_packet(codec_, packet_);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
            if (status < 0) fail("could not encode the audio of", status);
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            status = av_interleaved_write_frame(format_, packet_);
            if (status < 0) fail("could not write", status, AudioErrorCode::writeFailed);
        }
    }

    [[noreturn]] void fail(const char* what, int status, AudioErrorCode code = AudioErrorCode::exportFailed) {
        release();
        throw AudioError(code, std::string(what) + " " + path_.string() + " (" + ffmpegError(status) + ")");
    }

    void release() {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&codec_);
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
    std::int64_t pts_ = 0;
};

// One segment on the output timeline, decoded as the render reaches it and closed after it.
struct PlacedSegment {
    const AudioComposition::Segment* segment;
    std::int64_t startFrame;  // on the output timeline
    std::int64_t frameCount;
    std::unique_ptr<AudioFileReader> reader;
    std::int64_t consumed = 0;
    bool done = false;
};

std::int64_t toFrames(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * exportRate)); }

void skip(AudioFileReader& reader, std::int64_t frames) {
    std::vector<float> scratch(8192);
    while (frames > 0) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(frames, 8192));
        std::size_t got = reader.read(std::span<float>(scratch).first(want));
        if (got == 0) return;
        frames -= static_cast<std::int64_t>(got);
    }
}

}  // namespace

void exportToM4A(const AudioComposition& composition, const std::filesystem::path& output,
                 const std::atomic<bool>* cancel) {
    std::vector<PlacedSegment> placed;
    for (const auto& track : composition.tracks())
        for (const auto& segment : track.segments)
            placed.push_back({&segment, toFrames(segment.at), toFrames(segment.sourceRange.duration), nullptr});
    const std::int64_t total = toFrames(composition.duration());
    if (total <= 0) throw AudioError(AudioErrorCode::exportFailed, "the composition for " + output.string() + " holds no audio");

    std::filesystem::path temporary = output;
    temporary += ".partial";
    auto removeTemporary = [&] {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
    };
    try {
        M4AEncoder encoder(temporary);
        const auto block = static_cast<std::size_t>(encoder.frameSize());
        std::vector<float> mix(block);
        std::vector<float> piece(block);
        for (std::int64_t at = 0; at < total; at += static_cast<std::int64_t>(block)) {
            if (cancel && cancel->load()) throw AudioError(AudioErrorCode::cancelled, "the export of " + output.string() + " was cancelled");
            const auto length = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block), total - at));
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (PlacedSegment& p : placed) {
                if (p.done || p.startFrame >= at + static_cast<std::int64_t>(length)) continue;
                if (!p.reader) {
                    p.reader = AudioFileReader::open(p.segment->source.url, static_cast<double>(exportRate));
                    skip(*p.reader, toFrames(p.segment->sourceRange.start));
                }
                // Where this block meets the segment.
                const std::int64_t from = std::max(at, p.startFrame + p.consumed);
                const std::int64_t to = std::min(at + static_cast<std::int64_t>(length), p.startFrame + p.frameCount);
                if (to > from) {
                    auto want = static_cast<std::size_t>(to - from);
                    std::size_t got = p.reader->read(std::span<float>(piece).first(want));
                    for (std::size_t i = 0; i < got; ++i) mix[static_cast<std::size_t>(from - at) + i] += piece[i];
                    p.consumed += static_cast<std::int64_t>(want);  // a source shorter than stated plays silence
                }
                if (p.consumed >= p.frameCount) {
                    p.done = true;
                    p.reader.reset();
                }
            }
            encoder.encode(std::span<const float>(mix).first(length));
        }
        encoder.finish();
    } catch (...) {
        removeTemporary();
        throw;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, output, ec);
    if (ec) {
        removeTemporary();
        throw AudioError(AudioErrorCode::writeFailed, "could not move the export into " + output.string() + " (" + ec.message() + ")");
    }
}

std::shared_ptr<AudioExportSession> AudioExportSession::create(AudioComposition composition, ExportPreset preset) {
    if (composition.tracks().empty()) return nullptr;
    return std::shared_ptr<AudioExportSession>(new AudioExportSession(std::move(composition), preset));
}

AudioExportSession::AudioExportSession(AudioComposition composition, ExportPreset preset)
    : composition_(std::move(composition)), preset_(preset) {}

void AudioExportSession::cancelExport() {
    cancelled_->store(true);
    if (status_ == ExportStatus::unknown || status_ == ExportStatus::waiting) status_ = ExportStatus::cancelled;
}

runtime::Task<ExportStatus> AudioExportSession::exportAsynchronously() {
    auto self = shared_from_this();  // the caller may drop the session while the export runs
    if (status_ != ExportStatus::unknown) co_return status_;
    if (outputURL_.empty()) {
        error_ = AudioError(AudioErrorCode::exportFailed, "the export has no output file");
        status_ = ExportStatus::failed;
        co_return status_;
    }
    status_ = ExportStatus::exporting;
    // Named, not a temporary in the co_await: GCC 12 destroys such temporaries twice.
    auto job = runtime::background(
        [composition = composition_, output = outputURL_, cancel = cancelled_]() -> std::optional<AudioError> {
            try {
                exportToM4A(composition, output, cancel.get());
                return std::nullopt;
            } catch (const AudioError& e) {
                return e;
            } catch (const std::exception& e) {
                return AudioError(AudioErrorCode::exportFailed, e.what());
            }
        });
    std::optional<AudioError> failure = co_await job;
    if (!failure) {
        status_ = ExportStatus::completed;
    } else if (failure->code() == AudioErrorCode::cancelled) {
        status_ = ExportStatus::cancelled;
        error_ = failure;
    } else {
        status_ = ExportStatus::failed;
        error_ = failure;
    }
    co_return status_;
}

}  // namespace platform::audio

/*
 * Renders a composition block by block into a mono mix, encodes it to a temporary file and moves
 * that to the output name. The session wraps this blocking render in one background job and turns
 * its result into a status and an error. Session members change on the loop alone; the job works
 * on copies and shares just the atomic cancel flag, which it polls once per block.
 */
#include "platform/audio/AudioExportSession.h"

#include "platform/audio/AudioFileReader.h"
#include "platform/audio/CompressedAudio.h"
#include "platform/runtime/DurableFiles.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>


namespace platform::audio {

namespace {

constexpr int exportRate = 44100;
constexpr std::int64_t exportBitRate = 128000;

// One segment on the output timeline, decoded as the render reaches it and closed after it.
struct PlacedSegment {
    // Points into the composition's own vectors, so the composition must stay alive and unchanged
    // during the render.
    const AudioComposition::Segment* segment;
    std::int64_t startFrame;  // on the output timeline
    std::int64_t frameCount;
    std::unique_ptr<AudioFileReader> reader;
    // Counts timeline frames already covered, silence for missing source included, not samples
    // actually read.
    std::int64_t consumed = 0;
    bool done = false;
};

std::int64_t toFrames(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * exportRate)); }

// Reaches the start of a range by decoding and discarding. If the source ends first it returns
// quietly; later reads then yield nothing and the segment plays as silence.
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

    // The temporary sits beside the output, in the same folder, under the output's full name plus
    // the suffix.
    std::filesystem::path temporary = output;
    temporary += ".partial";
    auto removeTemporary = [&] {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
    };
    try {
        auto encoder = CompressedAudio::load().createM4AEncoder(temporary, exportRate, exportBitRate);
        const auto block = static_cast<std::size_t>(encoder->frameSize());
        std::vector<float> mix(block);
        std::vector<float> piece(block);
        // The last block may be short: with a frame size of 1024 and 2500 frames in total, the
        // lengths are 1024, 1024 and 452.
        for (std::int64_t at = 0; at < total; at += static_cast<std::int64_t>(block)) {
            if (cancel && cancel->load()) throw AudioError(AudioErrorCode::cancelled, "the export of " + output.string() + " was cancelled");
            const auto length = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block), total - at));
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (PlacedSegment& p : placed) {
                // A segment that starts at or after this block's end waits without an open file,
                // so a long timeline doesn't hold all its sources open at once.
                if (p.done || p.startFrame >= at + static_cast<std::int64_t>(length)) continue;
                if (!p.reader) {
                    p.reader = AudioFileReader::open(p.segment->source.url, static_cast<double>(exportRate));
                    skip(*p.reader, toFrames(p.segment->sourceRange.start));
                }
                // Where this block meets the segment.
                const std::int64_t from = std::max(at, p.startFrame + p.consumed);
                // With at = 1024, length = 1024 and a segment of 300 frames starting at 1500, from
                // is 1500 and to is 1800, so the samples land in mix[476] to mix[775].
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
            encoder->encode(std::span<const float>(mix).first(length));
        }
        encoder->finish();
    } catch (...) {
        removeTemporary();
        throw;
    }
    // The encoder lives in the try block and is already destroyed here, so nothing in this
    // function still holds the temporary when it moves.
    if (std::error_code ec = runtime::moveDurably(temporary, output)) {
        removeTemporary();
        throw AudioError(AudioErrorCode::writeFailed, "could not move the export into " + output.string() + " (" + ec.message() + ")");
    }
}

std::shared_ptr<AudioExportSession> AudioExportSession::create(AudioComposition composition, ExportPreset preset) {
    // Tracks without segments pass this test; the render refuses them later with exportFailed, as
    // their duration is 0.
    if (composition.tracks().empty()) return nullptr;
    return std::shared_ptr<AudioExportSession>(new AudioExportSession(std::move(composition), preset));
}

AudioExportSession::AudioExportSession(AudioComposition composition, ExportPreset preset)
    : composition_(std::move(composition)), preset_(preset) {}

void AudioExportSession::cancelExport() {
    // A running export keeps the status exporting until its job sees the flag at the next block.
    // Before the start, the status changes at once and exportAsynchronously then returns it
    // without starting a job.
    cancelled_->store(true);
    if (status_ == ExportStatus::unknown || status_ == ExportStatus::waiting) status_ = ExportStatus::cancelled;
}

runtime::Task<ExportStatus> AudioExportSession::exportAsynchronously() {
    auto self = shared_from_this();  // the caller may drop the session while the export runs
    // Once the status has left unknown no second job starts, so two jobs of one session can't
    // write the same temporary.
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
            // Exceptions leave the job as a returned value, so the awaiting code handles each
            // failure in one place.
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
    // A cancel that arrives after the last block's check comes too late: the file is complete and
    // the status is completed.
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

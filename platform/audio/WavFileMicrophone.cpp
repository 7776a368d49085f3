/*
 * Feeds a decoded audio file into an AudioInput at the pace of the loop's clock. A repeating timer
 * calls tick, which works out how many frames are due since start and has feed read and push the
 * difference. The count of frames played survives stop and start, so a restart goes on where the
 * file was left. Once the stream has ended, start does nothing.
 */
#include "platform/audio/WavFileMicrophone.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioFileReader.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

std::shared_ptr<WavFileMicrophone> WavFileMicrophone::open(runtime::MainLoop& loop, std::shared_ptr<AudioInput> input,
                                                           std::filesystem::path path, Options options) {
    if (options.tick <= std::chrono::milliseconds::zero())
        throw AudioError(AudioErrorCode::invalidArgument, "the microphone tick must be positive");
    auto reader = AudioFileReader::open(path);
    return std::shared_ptr<WavFileMicrophone>(
        new WavFileMicrophone(loop, std::move(input), std::move(path), options, std::move(reader)));
}

// rate_ is read through reader_, so reader_ must stay declared before it.
WavFileMicrophone::WavFileMicrophone(runtime::MainLoop& loop, std::shared_ptr<AudioInput> input,
                                     std::filesystem::path path, Options options,
                                     std::unique_ptr<AudioFileReader> reader)
    : loop_(loop),
      input_(std::move(input)),
      path_(std::move(path)),
      options_(options),
      reader_(std::move(reader)),
      rate_(reader_->info().sampleRate) {}

WavFileMicrophone::~WavFileMicrophone() { timer_.cancel(); }

void WavFileMicrophone::start() {
    if (isRunning() || ended_) return;
    startedAt_ = loop_.clock().monotonicNow();
    // Time spent stopped is not made up: the clock restarts here and earlier frames become the
    // base.
    framesBeforeStart_ = framesPlayed_;
    timer_ = loop_.repeat(options_.tick, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->tick();
    });
}

void WavFileMicrophone::stop() { timer_.cancel(); }

double WavFileMicrophone::position() const { return static_cast<double>(framesPlayed_) / rate_; }

double WavFileMicrophone::fileDuration() const { return reader_->info().duration(); }

// The total due is counted from the start, not per tick, so fractions of a frame are not lost. At
// 11025 Hz and 20 ms ticks, 220.5 frames are due first, then 441, which feeds 220 and then 221.
// The small addition keeps a product just below a whole number from losing a frame.
void WavFileMicrophone::tick() {
    const double elapsed = std::chrono::duration<double>(loop_.clock().monotonicNow() - startedAt_).count();
    const auto due = framesBeforeStart_ + static_cast<std::int64_t>(std::floor(elapsed * rate_ + 1e-6));
    if (due > framesPlayed_) feed(due - framesPlayed_);
}

// Delivers the frames in blocks of at most 8192, so a late tick catches up in several pushes. With
// 320 due and 100 left in the file, 100 are pushed and the remaining 220 come from the end-of-file
// choice.
void WavFileMicrophone::feed(std::int64_t frames) {
    bool reopened = false;
    while (frames > 0 && !ended_) {
        block_.resize(static_cast<std::size_t>(std::min<std::int64_t>(frames, 8192)));
        std::size_t got = 0;
        try {
            got = reader_->read(block_);
        } catch (const AudioError& e) {
            // got stays 0, so nothing of the failed block is pushed, and the error rules out both
            // repeat and silence below.
            error_ = e.what();
        }
        if (got > 0) {
            input_->pushPCM(std::span<const float>(block_).first(got), rate_);
            framesPlayed_ += static_cast<std::int64_t>(got);
            frames -= static_cast<std::int64_t>(got);
        }
        if (got > 0) reopened = false;
        // A full block says nothing about the end; a file ending exactly here is noticed by the
        // next read.
        if (got == block_.size()) continue;

        // The file ended (or broke) inside this block.
        // A file that yields nothing even from its start is not repeated forever.
        if (!error_ && options_.atEnd == AtEnd::repeat && !reopened) {
            try {
                reader_ = AudioFileReader::open(path_);
                reopened = true;
                continue;
            } catch (const AudioError& e) {
                error_ = e.what();
            }
        }
        if (!error_ && options_.atEnd == AtEnd::silence) {
            // Silence counts as played, which keeps later ticks from asking for it again.
            block_.assign(static_cast<std::size_t>(std::min<std::int64_t>(frames, 8192)), 0.0f);
            input_->pushPCM(std::span<const float>(block_), rate_);
            framesPlayed_ += static_cast<std::int64_t>(block_.size());
            frames -= static_cast<std::int64_t>(block_.size());
            continue;
        }
        ended_ = true;
        timer_.cancel();
        input_->endStream(error_);
    }
}

}  // namespace platform::audio

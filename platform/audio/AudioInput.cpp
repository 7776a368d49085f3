/*
 * Takes microphone sound from any thread, moves it to the loop thread, mixes it down to mono and
 * hands it to each tap, which resamples and converts it to its own format. Byte streams may split
 * frames anywhere; the remainder waits in partial_ for the next push. Callbacks may push sound or
 * change the taps while a delivery runs, so the shared buffers are guarded by delivering_ and by
 * each tap's sending flag. Ending the stream flushes every remaining tap before telling it so.
 */
#include "platform/audio/AudioInput.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {

struct AudioInput::Tap {
    std::uint64_t id = 0;
    TapFormat format;
    AudioCallback onAudio;
    EndCallback onEnd;
    // Set on removal, because a running delivery may still hold this tap in its copy of the list.
    bool removed = false;
    // Empty until the first sound arrives and again after a flush, as the source's rate is known
    // only from the sound itself.
    std::optional<Resampler> resampler;
    std::vector<float> converted;
    std::vector<std::byte> bytes;
    bool sending = false;  // onAudio is running on `bytes`

    void deliver(std::span<const float> mono, double sampleRate) {
        if (!resampler || std::lround(resampler->inputRate()) != std::lround(sampleRate)) {
            // A source that changes its rate starts a new stream; what the old filter held is let out first.
            if (resampler) flush();
            resampler.emplace(sampleRate, format.sampleRate);
        }
        // At the microphone's own rate the samples are sent as they are, without a copy.
        if (resampler->passesThrough()) {
            send(mono);
            return;
        }
        // Grown, never shrunk: filled by the resampler without being cleared first.
        const std::size_t most = resampler->maxOutput(mono.size());
        if (converted.size() < most) converted.resize(most);
        // maxOutput is only an upper bound; the resampler may make fewer samples, and just those
        // are sent.
        const std::size_t made = resampler->process(mono, converted.data());
        send(std::span<const float>(converted).first(made));
    }

    void flush() {
        if (!resampler) return;
        converted.clear();
        resampler->flush(converted);
        // Reset before sending, so sound pushed from inside the callback starts a new filter
        // instead of feeding the finished one.
        resampler.reset();
        send(converted);
    }

    void send(std::span<const float> samples) {
        const std::size_t frames = samples.size();
        // An empty flush causes no callback, and a tap removed part-way hears nothing more.
        if (frames == 0 || removed) return;
        const auto channels = static_cast<std::size_t>(format.channels);
        const std::size_t sampleSize = format.type == SampleType::int16 ? 2 : 4;
        // A consumer may be handed these very bytes (a capture unit slices them without a copy), so
        // sound pushed from inside its callback is converted into bytes of its own.
        const bool outer = !sending;
        std::vector<std::byte> nested;
        std::vector<std::byte>& bytes = outer ? this->bytes : nested;
        // For example, 480 stereo frames of int16 take 480 * 2 * 2 = 1920 bytes.
        bytes.resize(frames * channels * sampleSize);
        if (format.type == SampleType::float32) {
            auto* out = reinterpret_cast<float*>(bytes.data());
            // Only one or two channels can occur, since addTap refuses other counts.
            if (channels == 2)
                monoToStereo(samples, out);
            else
                std::copy(samples.begin(), samples.end(), out);
        } else if (channels == 1) {
            floatToInt16(samples, reinterpret_cast<std::int16_t*>(bytes.data()));
        } else {
            auto* out = reinterpret_cast<std::int16_t*>(bytes.data());
            std::vector<std::int16_t> mono(frames);
            floatToInt16(samples, mono.data());
            for (std::size_t f = 0; f < frames; ++f)
                for (std::size_t c = 0; c < channels; ++c) out[f * channels + c] = mono[f];
        }
        // A nested call returns without touching sending, which the outer call still needs.
        if (!outer) return onAudio(bytes, frames);
        sending = true;
        // The destructor clears the flag even when onAudio throws; otherwise later sound would be
        // treated as nested for good.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{sending};
        onAudio(bytes, frames);
    }
};

// Owned by a shared_ptr from the start, as the work posted to the loop and the tap handles rely on
// weak_from_this.
std::shared_ptr<AudioInput> AudioInput::create(runtime::MainLoop& loop, std::shared_ptr<AudioSession> session) {
    return std::shared_ptr<AudioInput>(new AudioInput(loop, std::move(session)));
}

AudioInput::AudioInput(runtime::MainLoop& loop, std::shared_ptr<AudioSession> session)
    : loop_(loop), session_(std::move(session)) {}

namespace {
void checkStream(std::size_t samples, double sampleRate, int channels) {
    // The negated comparison also refuses NaN, for which every ordered comparison is false.
    if (!(sampleRate >= 1000) || sampleRate > 384000)
        throw AudioError(AudioErrorCode::invalidArgument, "a microphone rate must lie between 1 kHz and 384 kHz");
    if (channels < 1 || channels > 8)
        throw AudioError(AudioErrorCode::invalidArgument, "a microphone stream has one to eight channels");
    if (samples % static_cast<std::size_t>(channels) != 0)
        throw AudioError(AudioErrorCode::invalidArgument, "microphone samples must be whole frames");
}
}  // namespace

void AudioInput::pushPCM(std::span<const float> samples, double sampleRate, int channels) {
    // Checked on the calling thread before anything is posted, so the caller itself receives the
    // exception.
    checkStream(samples.size(), sampleRate, channels);
    push(samples, sampleRate, channels);
}

void AudioInput::pushPCM(std::span<const std::int16_t> samples, double sampleRate, int channels) {
    checkStream(samples.size(), sampleRate, channels);
    push(samples, sampleRate, channels);
}

template <class Sample>
void AudioInput::push(std::span<const Sample> samples, double sampleRate, int channels) {
    if (!loop_.isLoopThread()) {
        // The caller's samples may be gone when the loop gets to them, so they are copied. The
        // weak pointer means queued sound doesn't keep the input alive and is dropped if the input
        // has gone.
        std::vector<Sample> copy(samples.begin(), samples.end());
        loop_.post([weak = weak_from_this(), copy = std::move(copy), sampleRate, channels] {
            if (auto self = weak.lock()) self->push(std::span<const Sample>(copy), sampleRate, channels);
        });
        return;
    }
    lastStreamError_.reset();
    std::vector<float> nested;
    // During a delivery the taps are still reading mono_, so a nested push mixes into a buffer of
    // its own.
    std::vector<float>& mono = delivering_ ? nested : mono_;
    mixDown(samples, channels, mono);
    deliver(mono, sampleRate);
}

template <class Sample>
void AudioInput::mixDown(std::span<const Sample> samples, int channels, std::vector<float>& mono) {
    const auto n = static_cast<std::size_t>(channels);
    const std::size_t frames = samples.size() / n;
    mono.resize(frames);
    // Integers scale by 1/32768, so -32768 becomes -1.0 and 16384 becomes 0.5. A NaN or infinite
    // float becomes 0, or it would spoil the channel average and every resampled value it touched.
    auto value = [](Sample s) {
        if constexpr (std::is_same_v<Sample, float>)
            return std::isfinite(s) ? s : 0.0f;
        else
            return static_cast<float>(s) * (1.0f / 32768.0f);
    };
    if (n == 1) {
        if constexpr (std::is_same_v<Sample, std::int16_t>)
            int16ToFloat(samples, mono.data());
        else
            for (std::size_t f = 0; f < frames; ++f) mono[f] = value(samples[f]);
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (std::size_t c = 0; c < n; ++c) sum += value(samples[f * n + c]);
        mono[f] = sum / static_cast<float>(n);
    }
}

void AudioInput::pushPCMBytes(std::span<const std::byte> bytes, double sampleRate, int channels, SampleType type) {
    // Zero samples always count as whole frames, so this checks just the rate and channels; bytes
    // may stop in mid-frame.
    checkStream(0, sampleRate, channels);
    if (!loop_.isLoopThread()) {
        std::vector<std::byte> copy(bytes.begin(), bytes.end());
        loop_.post([weak = weak_from_this(), copy = std::move(copy), sampleRate, channels, type] {
            if (auto self = weak.lock()) self->pushPCMBytes(copy, sampleRate, channels, type);
        });
        return;
    }
    // A remainder in another format can't be completed by the new bytes, so it is dropped.
    if (!partial_.empty() && (partialRate_ != sampleRate || partialChannels_ != channels || partialType_ != type))
        partial_.clear();
    partialRate_ = sampleRate;
    partialChannels_ = channels;
    partialType_ = type;
    const std::size_t frameSize = static_cast<std::size_t>(channels) * (type == SampleType::int16 ? 2 : 4);

    std::vector<std::byte> joined;
    std::span<const std::byte> data = bytes;
    if (!partial_.empty()) {
        joined = std::move(partial_);
        partial_.clear();
        joined.insert(joined.end(), bytes.begin(), bytes.end());
        data = joined;
    }
    // Rounds down to whole frames: with 4-byte frames, 1 byte kept from before plus 6 new ones
    // make 7, of which 4 are delivered and 3 wait.
    const std::size_t whole = data.size() / frameSize * frameSize;
    const std::span<const std::byte> rest = data.subspan(whole);
    if (whole > 0) {
        if (type == SampleType::int16 && channels == 1) {
            // The page's usual stream: its samples go to floats straight from the bytes.
            lastStreamError_.reset();
            std::vector<float> nested;
            std::vector<float>& mono = delivering_ ? nested : mono_;
            mono.resize(whole / 2);
            int16BytesToFloat(data.data(), whole / 2, mono.data());
            deliver(mono, sampleRate);
        } else if (type == SampleType::int16) {
            // Copied into aligned storage: socket bytes carry no alignment promise.
            std::vector<std::int16_t> samples(whole / 2);
            std::memcpy(samples.data(), data.data(), whole);
            push(std::span<const std::int16_t>(samples), sampleRate, channels);
        } else {
            std::vector<float> samples(whole / 4);
            std::memcpy(samples.data(), data.data(), whole);
            push(std::span<const float>(samples), sampleRate, channels);
        }
    }
    // rest views either the caller's bytes or joined, never partial_ itself, so the assignment
    // doesn't copy from storage it is replacing.
    partial_.assign(rest.begin(), rest.end());
}

void AudioInput::deliver(std::span<const float> mono, double sampleRate) {
    if (taps_.empty() || mono.empty()) return;
    std::vector<float> silence;
    // Without a session or granted permission the taps get silence of the same length, so their
    // timing goes on but the sound doesn't reach them.
    if (!session_ || session_->recordPermission() != RecordPermission::granted) {
        silence.assign(mono.size(), 0.0f);
        mono = silence;
    }
    auto taps = taps_;  // a tap may add or remove taps while it is called
    // Sound pushed from inside a tap is mixed down elsewhere, so `mono` stays whole for the rest.
    const bool outer = !delivering_;
    delivering_ = true;
    struct Done {
        bool& flag;
        bool outer;
        ~Done() {
            if (outer) flag = false;
        }
    } done{delivering_, outer};
    // The copied list keeps each tap alive even if it removes itself in its callback. A tap added
    // meanwhile isn't in the copy and first hears the next delivery.
    for (auto& tap : taps)
        if (!tap->removed) tap->deliver(mono, sampleRate);
}

void AudioInput::endStream(std::optional<std::string> error) {
    if (!loop_.isLoopThread()) {
        loop_.post([weak = weak_from_this(), error = std::move(error)] {
            if (auto self = weak.lock()) self->endStream(error);
        });
        return;
    }
    // A frame cut off at the end turns even a clean ending into an error; when the source gave its
    // own error, both texts are joined.
    if (!partial_.empty()) {
        std::string dropped = "the microphone stream stopped in the middle of a frame; " +
                              std::to_string(partial_.size()) + " bytes were dropped";
        error = error ? *error + "; " + dropped : dropped;
        partial_.clear();
    }
    finish(std::move(error));
}

void AudioInput::finish(std::optional<std::string> error) {
    // Stored before the callbacks run, and cleared when the stream ended without an error. The
    // next sound clears it too.
    lastStreamError_ = error;
    auto taps = taps_;
    for (auto& tap : taps) {
        if (tap->removed) continue;
        // The resampler's tail must arrive before onEnd. That callback may remove the tap, which
        // is why removed is tested again.
        tap->flush();
        if (!tap->removed && tap->onEnd) tap->onEnd(error);
    }
    if (error && session_) session_->notificationCenter().post(streamFailedNotification, *error);
}

observe::Cancellable AudioInput::addTap(TapFormat format, AudioCallback onAudio, EndCallback onEnd) {
    if (!(format.sampleRate >= 1000) || format.sampleRate > 384000 || format.channels < 1 || format.channels > 2)
        throw AudioError(AudioErrorCode::unsupportedFormat, "a microphone tap takes 1 kHz to 384 kHz, one or two channels");
    auto tap = std::make_shared<Tap>();
    tap->id = nextTapId_++;
    tap->format = format;
    tap->onAudio = std::move(onAudio);
    tap->onEnd = std::move(onEnd);
    taps_.push_back(tap);
    // The handle holds a weak pointer and an id, so cancelling after the input has gone does
    // nothing.
    return observe::Cancellable([weak = weak_from_this(), id = tap->id] {
        if (auto self = weak.lock()) self->removeTap(id);
    });
}

void AudioInput::removeTap(std::uint64_t id) {
    // The flag stops deliveries already under way, which work from a copy of the list; the erase
    // below keeps the tap out of later ones.
    for (auto& tap : taps_)
        if (tap->id == id) tap->removed = true;
    std::erase_if(taps_, [id](const std::shared_ptr<Tap>& t) { return t->id == id; });
}

}  // namespace platform::audio

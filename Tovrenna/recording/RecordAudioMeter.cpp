#include "Tovrenna/recording/RecordAudioMeter.h"

#include "platform/audio/AudioError.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <cstring>
#include <string>

using namespace platform::audio;

namespace tovrenna {

std::shared_ptr<RecordAudioMeter> RecordAudioMeter::create(std::shared_ptr<AudioSystem> audio,
                                                           std::shared_ptr<platform::cloud::Analytics> analytics,
                                                           std::shared_ptr<platform::cloud::Console> console) {
    return std::shared_ptr<RecordAudioMeter>(new RecordAudioMeter(std::move(audio), std::move(analytics), std::move(console)));
}

RecordAudioMeter::RecordAudioMeter(std::shared_ptr<AudioSystem> audio, std::shared_ptr<platform::cloud::Analytics> analytics,
                                   std::shared_ptr<platform::cloud::Console> console)
    : audio_(std::move(audio)), analytics_(std::move(analytics)), console_(std::move(console)) {}

RecordAudioMeter::~RecordAudioMeter() {
    if (audioUnit_) audioUnit_->uninitialize();
}

void RecordAudioMeter::setUpAudioSession() {
    if (sessionActive_) return;
    AudioSession& session = *audio_->session();
    if (!micPermission_.load()) {
        if (micPermissionDispatchToken_ != 0) return;
        micPermissionDispatchToken_ = 1;
        session.requestRecordPermission([weak = weak_from_this()](bool granted) {
            if (auto self = weak.lock(); self && granted) self->micPermission_.store(true);
        });
        // A decided permission answers at once; a prompt answers later, and a later set-up goes on then.
        if (!micPermission_.load()) return;
    }
    try {
        session.setCategory(AudioSessionCategory::playAndRecord, AudioSessionMode::defaultMode,
                            AudioSessionOptions::duckOthers);
    } catch (const AudioError&) {
        // The capture unit still runs in the category the session already has.
    }
    try {
        hwSRate_ = session.sampleRate();
        if (hwSRate_ == 48000) sampleRate_ = 48000;
        session.setPreferredSampleRate(sampleRate_);
        // About 256 frames a callback at either rate.
        session.setPreferredIOBufferDuration(hwSRate_ == 48000 ? 0.0053 : 0.0058);
        interruptionObserver_ = session.notificationCenter().addObserver(
            AudioSession::interruptionNotification,
            [this](const platform::observe::Notification& n) { handleInterruption(n); });
        session.setActive(true);
        sessionActive_ = true;
    } catch (const AudioError& e) {
        if (console_) console_->print(e.what());
        if (analytics_) analytics_->logEvent(std::string(sessionErrorEvent) + e.what());
    }
}

void RecordAudioMeter::startRecording() {
    if (!audioUnit_) setUpRemoteIOUnit();
    if (!audioUnit_) return;
    if (audioUnit_->initialize() != audioNoErr) return;
    if (audioUnit_->start() == audioNoErr) isRecording_ = true;
}

void RecordAudioMeter::stop() {
    if (audioUnit_) audioUnit_->uninitialize();
    isRecording_ = false;
}

void RecordAudioMeter::setUpRemoteIOUnit() {
    audioUnit_ = RemoteIOUnit::create(audio_->input());
    // Statuses are not looked at: a unit that fails to configure simply does not meter.
    const StreamFormat format = StreamFormat::float32(sampleRate_, 2);
    audioUnit_->enableInput(true);
    audioUnit_->setStreamFormat(AudioUnitScope::input, RemoteIOUnit::outputElement, format);
    audioUnit_->setStreamFormat(AudioUnitScope::output, RemoteIOUnit::inputElement, format);
    audioUnit_->setInputCallback([weak = weak_from_this()](RemoteIOUnit& unit, std::uint32_t frames) {
        auto self = weak.lock();
        return self ? self->recordingCallback(unit, frames) : audioNoErr;
    });
    audioUnit_->setShouldAllocateBuffer(true);
}

OSStatus RecordAudioMeter::recordingCallback(RemoteIOUnit&, std::uint32_t frameCount) {
    AudioBuffer buffer{.numberChannels = 2, .dataByteSize = 2048, .data = nullptr};
    if (audioUnit_) audioUnit_->render(frameCount, buffer);
    processMicrophoneBuffer(buffer, frameCount);
    return audioNoErr;
}

void RecordAudioMeter::processMicrophoneBuffer(const AudioBuffer& buffer, std::uint32_t frameCount) {
    if (!buffer.data || frameCount < 2) return;
    const auto* values = static_cast<const float*>(buffer.data);
    // Never past the buffer, however the frame count and the byte size disagree.
    const std::uint32_t count = std::min<std::uint32_t>(frameCount, buffer.dataByteSize / 4);
    // The squares of the whole pairs of values, in eight running sums so that the additions need
    // not wait on one another (this runs on every microphone sample); a different order of the
    // same additions, which moves the level by float rounding only.
    typedef float Floats4 __attribute__((vector_size(16)));
    const std::size_t n = count / 2 * 2;
    Floats4 low{}, high{};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Floats4 a, b;
        std::memcpy(&a, values + i, sizeof a);
        std::memcpy(&b, values + i + 4, sizeof b);
        low += a * a;
        high += b * b;
    }
    float sum = 0;
    for (; i < n; ++i) sum += values[i] * values[i];
    for (int k = 0; k < 4; ++k) sum += low[k];
    for (int k = 0; k < 4; ++k) sum += high[k];
    if (!(sum > 0)) return;
    const float level = 5.0f * (std::log(sum / static_cast<float>(frameCount)) + 20.0f);
    audioLevel_.store(0.2f * level + 0.8f * audioLevel_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void RecordAudioMeter::handleInterruption(const platform::observe::Notification& notification) {
    const auto* interruption = std::any_cast<AudioSessionInterruption>(&notification.object);
    if (!interruption || interruption->type != InterruptionType::began || !isRecording_) return;
    if (audioUnit_) audioUnit_->uninitialize();
    isRecording_ = false;
    try {
        audio_->session()->setActive(false);
        sessionActive_ = false;
    } catch (const AudioError&) {
        // The session stays as it is; the next recording start finds it active.
    }
}

}  // namespace tovrenna

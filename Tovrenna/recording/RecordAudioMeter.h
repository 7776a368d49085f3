#pragma once
// Measures how loud the microphone is while an entry is recorded: a second capture unit, in
// 32-bit float stereo at the hardware's rate, keeps one smoothed loudness value, `audioLevel`
// (5 × (ln(mean square) + 20); speech sits above 70). Live transcription pulses the record button
// only while the level is above 70.
//
//     if (!meter->isRecording()) {
//         meter->setUpAudioSession();                  // permission, session, interruption watch
//         if (meter->sessionActive()) meter->startRecording();
//     }
//     ... meter->audioLevel() ...
//     meter->stop();                                   // at the recording's stop; the unit is kept
//
// Lifecycle: unprepared → session ready → metering → stopped (unit and session kept) → metering
// again without a new session set-up. An interruption while metering stops it and leads back to
// unprepared. The permission is asked at most once per meter; while its answer is outstanding
// the set-up ends early and the meter stays unprepared for that recording.
//
// Thread rule: main loop. `audioLevel` and `micPermission` are single atomic values, so a meter
// fed from a real-time thread could be read from the loop as well.

#include "platform/audio/AudioSystem.h"
#include "platform/audio/RemoteIOUnit.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/Console.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/NotificationCenter.h"

#include <atomic>
#include <memory>

namespace tovrenna {

class RecordAudioMeter : public std::enable_shared_from_this<RecordAudioMeter> {
public:
    // Start of the analytics event for a session set-up that failed; the error follows.
    static constexpr const char* sessionErrorEvent = "audio_session_error_record_audio_meter_setup: ";
    // The level above which the user counts as speaking.
    static constexpr float speakingLevel = 70.0f;

    static std::shared_ptr<RecordAudioMeter> create(std::shared_ptr<platform::audio::AudioSystem> audio,
                                                    std::shared_ptr<platform::cloud::Analytics> analytics,
                                                    std::shared_ptr<platform::cloud::Console> console);
    ~RecordAudioMeter();
    RecordAudioMeter(const RecordAudioMeter&) = delete;
    RecordAudioMeter& operator=(const RecordAudioMeter&) = delete;

    void setUpAudioSession();
    void startRecording();
    void start() { startRecording(); }
    // The recording's stop: uninitialises the unit (when there is one) and marks the meter stopped.
    void stop();
    void setUpRemoteIOUnit();
    void handleInterruption(const platform::observe::Notification& notification);

    // Per captured slice.
    platform::audio::OSStatus recordingCallback(platform::audio::RemoteIOUnit& unit, std::uint32_t frameCount);
    // Folds one buffer of interleaved stereo floats into `audioLevel`: the first n values as n/2
    // left-right pairs. All-zero buffers and n below 2 leave the level alone.
    void processMicrophoneBuffer(const platform::audio::AudioBuffer& buffer, std::uint32_t frameCount);

    float audioLevel() const { return audioLevel_.load(std::memory_order_relaxed); }
    bool micPermission() const { return micPermission_.load(); }
    bool sessionActive() const { return sessionActive_; }
    bool isRecording() const { return isRecording_; }
    void setIsRecording(bool recording) { isRecording_ = recording; }
    double sampleRate() const { return sampleRate_; }
    double hwSRate() const { return hwSRate_; }
    int micPermissionDispatchToken() const { return micPermissionDispatchToken_; }
    const std::shared_ptr<platform::audio::RemoteIOUnit>& audioUnit() const { return audioUnit_; }

private:
    RecordAudioMeter(std::shared_ptr<platform::audio::AudioSystem> audio,
                     std::shared_ptr<platform::cloud::Analytics> analytics,
                     std::shared_ptr<platform::cloud::Console> console);

    std::shared_ptr<platform::audio::AudioSystem> audio_;
    std::shared_ptr<platform::cloud::Analytics> analytics_;
    std::shared_ptr<platform::cloud::Console> console_;

    std::shared_ptr<platform::audio::RemoteIOUnit> audioUnit_;
    std::atomic<bool> micPermission_{false};
    bool sessionActive_ = false;
    bool isRecording_ = false;
    double sampleRate_ = 44100;
    double hwSRate_ = 48000;
    int micPermissionDispatchToken_ = 0;
    std::atomic<float> audioLevel_{0.0f};
    platform::observe::Cancellable interruptionObserver_;
};

}  // namespace tovrenna

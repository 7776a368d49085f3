#pragma once
// The app's audio session: how the app means to use audio (category, mode, options), where sound
// goes, whether the session is active, the rates and buffer sizes it prefers, the microphone
// permission and interruptions. This machine has no sound device, so the session keeps the
// requests, answers them as a phone would and lets tests (and the headless app) script what the
// hardware and the user do.
//
//     session->setCategory(AudioSessionCategory::playAndRecord, AudioSessionMode::defaultMode,
//                          AudioSessionOptions::duckOthers);                // throws AudioError
//     session->overrideOutputAudioPort(AudioSessionPortOverride::speaker);
//     session->requestRecordPermission([](bool granted) { ... });
//     auto sub = session->notificationCenter().addObserver(AudioSession::interruptionNotification,
//                                                          [](const observe::Notification& n) { ... });
//
// Scripting (tests, headless runs): `failOperation` makes a request throw until cleared,
// `setPermissionPromptAnswer` decides how the user answers the permission prompt,
// `setHardwareSampleRate` and `setIOBufferDurationRange` describe the hardware, and `interrupt`
// posts an interruption as a phone call would.
//
// Thread rule: main loop only. A permission answer to an undetermined prompt is posted to the loop;
// once the permission is decided, the answer comes at once, before requestRecordPermission returns.

#include "platform/observe/NotificationCenter.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

enum class AudioSessionCategory { ambient, soloAmbient, playback, record, playAndRecord, multiRoute };

enum class AudioSessionMode { defaultMode, voiceChat, videoRecording, measurement, spokenAudio };

// Category options, combined with `|`.
struct AudioSessionOptions {
    static constexpr std::uint32_t none = 0;
    static constexpr std::uint32_t mixWithOthers = 1;
    static constexpr std::uint32_t duckOthers = 2;
    static constexpr std::uint32_t allowBluetooth = 4;
    static constexpr std::uint32_t defaultToSpeaker = 8;
};

enum class AudioSessionPortOverride { none, speaker };

enum class RecordPermission { undetermined, denied, granted };

// What the user does when asked for the microphone.
enum class PermissionPromptAnswer { grant, deny, wait };

enum class InterruptionType { ended = 0, began = 1 };

// The object of an interruption notification; a notification may come without a type.
struct AudioSessionInterruption {
    std::optional<InterruptionType> type;
    bool operator==(const AudioSessionInterruption&) const = default;
};

// The session requests that scripting can make fail.
enum class AudioSessionOperation { setCategory, overrideOutputPort, setActive, setPreferredSampleRate,
                                   setPreferredIOBufferDuration };

class AudioSession : public std::enable_shared_from_this<AudioSession> {
public:
    static constexpr const char* interruptionNotification = "AudioSessionInterruptionNotification";

    struct Options {
        RecordPermission recordPermission = RecordPermission::undetermined;
        PermissionPromptAnswer promptAnswer = PermissionPromptAnswer::grant;
        double hardwareSampleRate = 48000;
    };

    // `center` carries the interruption notification; the session makes its own when none is given.
    static std::shared_ptr<AudioSession> create(runtime::MainLoop& loop, Options options,
                                                std::shared_ptr<observe::NotificationCenter> center = nullptr);
    static std::shared_ptr<AudioSession> create(runtime::MainLoop& loop) { return create(loop, Options{}); }

    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // ---- What the app asks. Each throws AudioError(sessionRejected) when scripted to fail. ----

    void setCategory(AudioSessionCategory category, AudioSessionMode mode, std::uint32_t options);
    AudioSessionCategory category() const { return category_; }
    AudioSessionMode mode() const { return mode_; }
    std::uint32_t categoryOptions() const { return options_; }

    void overrideOutputAudioPort(AudioSessionPortOverride port);
    AudioSessionPortOverride outputPortOverride() const { return portOverride_; }

    // `notifyOthersOnDeactivation` only matters on deactivation; the stand-in records it.
    void setActive(bool active, bool notifyOthersOnDeactivation = false);
    bool isActive() const { return active_; }
    // How many times the session was activated; tests see repeated set-ups with it.
    int activationCount() const { return activationCount_; }

    void setPreferredSampleRate(double hertz);
    std::optional<double> preferredSampleRate() const { return preferredSampleRate_; }
    // The hardware rate, whatever was preferred.
    double sampleRate() const { return hardwareSampleRate_; }

    // A preference: the granted duration is the preference held within the hardware's range.
    void setPreferredIOBufferDuration(double seconds);
    std::optional<double> preferredIOBufferDuration() const { return preferredIOBufferDuration_; }
    double ioBufferDuration() const;

    RecordPermission recordPermission() const { return permission_; }
    // Asks the user when the permission is undetermined (the answer is posted to the loop, as the
    // prompt scripting says); otherwise answers at once with the decided permission.
    void requestRecordPermission(std::function<void(bool granted)> answer);
    // The same as a task: true when granted.
    runtime::Task<bool> requestRecordPermission();

    observe::NotificationCenter& notificationCenter() const { return *center_; }

    // ---- Scripting: what the hardware and the user do. ----

    // Makes `operation` throw AudioError(sessionRejected) with `message` until cleared (nullopt).
    void failOperation(AudioSessionOperation operation, std::optional<std::string> message);
    void setHardwareSampleRate(double hertz) { hardwareSampleRate_ = hertz; }
    void setIOBufferDurationRange(double minimumSeconds, double maximumSeconds);
    void setRecordPermission(RecordPermission permission) { permission_ = permission; }
    void setPermissionPromptAnswer(PermissionPromptAnswer answer) { promptAnswer_ = answer; }
    // Answers every prompt left waiting by PermissionPromptAnswer::wait.
    void answerPermissionPrompt(bool granted);
    int permissionPromptCount() const { return promptCount_; }
    // True while a permission request waits for its answer (PermissionPromptAnswer::wait).
    bool isPermissionPromptWaiting() const { return !waitingAnswers_.empty(); }
    // Posts the interruption notification; a `began` also deactivates the session, as a call does.
    void interrupt(AudioSessionInterruption interruption);

private:
    AudioSession(runtime::MainLoop& loop, Options options, std::shared_ptr<observe::NotificationCenter> center);
    void check(AudioSessionOperation operation) const;
    void settlePrompt(bool granted);

    runtime::MainLoop& loop_;
    std::shared_ptr<observe::NotificationCenter> center_;
    AudioSessionCategory category_ = AudioSessionCategory::soloAmbient;
    AudioSessionMode mode_ = AudioSessionMode::defaultMode;
    std::uint32_t options_ = AudioSessionOptions::none;
    AudioSessionPortOverride portOverride_ = AudioSessionPortOverride::none;
    bool active_ = false;
    int activationCount_ = 0;
    std::optional<double> preferredSampleRate_;
    std::optional<double> preferredIOBufferDuration_;
    double hardwareSampleRate_;
    double minimumIOBufferDuration_ = 0.005;
    double maximumIOBufferDuration_ = 0.1;
    RecordPermission permission_;
    PermissionPromptAnswer promptAnswer_;
    int promptCount_ = 0;
    std::vector<std::function<void(bool)>> waitingAnswers_;
    std::map<AudioSessionOperation, std::string> failures_;
};

}  // namespace platform::audio

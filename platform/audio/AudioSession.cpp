/*
 * Holds the session's settings as plain state and plays the part of the hardware and the user from
 * scripted values. Requests that can be scripted to fail go through check() before they change
 * anything, so a rejected one leaves the earlier setting in place. Permission requests made while
 * undecided queue in waitingAnswers_ and are settled together by settlePrompt(), reached from a
 * posted task or from answerPermissionPrompt(). Interruptions go out through the notification
 * centre, which is either passed in or made here.
 */
#include "platform/audio/AudioSession.h"

#include "platform/audio/AudioError.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {
// The buffer the hardware uses when nobody asked for another: about 1024 frames at 48 kHz.
constexpr double defaultIOBufferDuration = 0.02;
}

std::shared_ptr<AudioSession> AudioSession::create(runtime::MainLoop& loop, Options options,
                                                   std::shared_ptr<observe::NotificationCenter> center) {
    // notificationCenter() dereferences this pointer, so it is filled in before construction.
    if (!center) center = std::make_shared<observe::NotificationCenter>();
    return std::shared_ptr<AudioSession>(new AudioSession(loop, options, std::move(center)));
}

AudioSession::AudioSession(runtime::MainLoop& loop, Options options, std::shared_ptr<observe::NotificationCenter> center)
    : loop_(loop),
      center_(std::move(center)),
      hardwareSampleRate_(options.hardwareSampleRate),
      permission_(options.recordPermission),
      promptAnswer_(options.promptAnswer) {}

void AudioSession::check(AudioSessionOperation operation) const {
    if (auto it = failures_.find(operation); it != failures_.end())
        throw AudioError(AudioErrorCode::sessionRejected, it->second);
}

void AudioSession::setCategory(AudioSessionCategory category, AudioSessionMode mode, std::uint32_t options) {
    check(AudioSessionOperation::setCategory);
    category_ = category;
    mode_ = mode;
    options_ = options;
}

void AudioSession::overrideOutputAudioPort(AudioSessionPortOverride port) {
    check(AudioSessionOperation::overrideOutputPort);
    portOverride_ = port;
}

void AudioSession::setActive(bool active, bool) {
    check(AudioSessionOperation::setActive);
    // Counts only changes from inactive to active: true, true, false, true adds 2.
    if (active && !active_) ++activationCount_;
    active_ = active;
}

void AudioSession::setPreferredSampleRate(double hertz) {
    check(AudioSessionOperation::setPreferredSampleRate);
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(hertz > 0)) throw AudioError(AudioErrorCode::invalidArgument, "a preferred sample rate must be positive");
    preferredSampleRate_ = hertz;
}

void AudioSession::setPreferredIOBufferDuration(double seconds) {
    check(AudioSessionOperation::setPreferredIOBufferDuration);
    if (!(seconds > 0)) throw AudioError(AudioErrorCode::invalidArgument, "a preferred buffer duration must be positive");
    preferredIOBufferDuration_ = seconds;
}

double AudioSession::ioBufferDuration() const {
    // Worked out at each call, so a later range change also applies to an earlier preference. With
    // the initial range of 0.005 to 0.1, a preference of 0.2 gives 0.1, and no preference gives
    // 0.02.
    return std::clamp(preferredIOBufferDuration_.value_or(defaultIOBufferDuration), minimumIOBufferDuration_,
                      maximumIOBufferDuration_);
}

void AudioSession::setIOBufferDurationRange(double minimumSeconds, double maximumSeconds) {
    // Both bounds are checked before either is stored, since std::clamp needs a minimum no greater
    // than the maximum.
    if (!(minimumSeconds > 0) || !(maximumSeconds >= minimumSeconds))
        throw AudioError(AudioErrorCode::invalidArgument, "the buffer duration range must be positive and ordered");
    minimumIOBufferDuration_ = minimumSeconds;
    maximumIOBufferDuration_ = maximumSeconds;
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> answer) {
    if (permission_ != RecordPermission::undetermined) {
        answer(permission_ == RecordPermission::granted);
        return;
    }
    ++promptCount_;
    waitingAnswers_.push_back(std::move(answer));
    // Only the first prompt is shown; later requests wait for the same answer.
    if (waitingAnswers_.size() > 1) return;
    switch (promptAnswer_) {
        case PermissionPromptAnswer::grant:
        case PermissionPromptAnswer::deny:
            // The answer is fixed when the task is posted, so changing the scripted answer
            // afterwards does not affect this prompt. If the session is gone by then, the task
            // does nothing.
            loop_.post([weak = weak_from_this(), granted = promptAnswer_ == PermissionPromptAnswer::grant] {
                if (auto self = weak.lock()) self->settlePrompt(granted);
            });
            break;
        // Nothing is posted; the requests stay queued until answerPermissionPrompt() is called.
        case PermissionPromptAnswer::wait: break;
    }
}

runtime::Task<bool> AudioSession::requestRecordPermission() {
    auto self = shared_from_this();  // the prompt may outlive the caller's reference
    // Wraps the callback form, so a permission already decided resolves at once, inside the call
    // that registers the resolver.
    co_return co_await runtime::suspendUntil<bool>(
        [this](runtime::Resolver<bool> resolver) { requestRecordPermission([resolver](bool g) { resolver.resolve(g); }); });
}

void AudioSession::answerPermissionPrompt(bool granted) { settlePrompt(granted); }

void AudioSession::settlePrompt(bool granted) {
    // With nobody waiting the permission stays as it was, so a posted answer that arrives after a
    // manual one changes nothing.
    if (waitingAnswers_.empty()) return;
    permission_ = granted ? RecordPermission::granted : RecordPermission::denied;
    // The permission is set and the queue moved out before the callbacks run. A callback that asks
    // again is then answered at once, and the list being walked does not change.
    auto answers = std::move(waitingAnswers_);
    waitingAnswers_.clear();
    for (auto& answer : answers) answer(granted);
}

void AudioSession::failOperation(AudioSessionOperation operation, std::optional<std::string> message) {
    if (message)
        failures_[operation] = *message;
    else
        failures_.erase(operation);
}

void AudioSession::interrupt(AudioSessionInterruption interruption) {
    // Cleared before posting, so observers already see the session inactive. An ended interruption
    // does not reactivate it; that takes setActive(true). One without a type is posted and changes
    // no state.
    if (interruption.type == InterruptionType::began) active_ = false;
    center_->post(interruptionNotification, interruption);
}

}  // namespace platform::audio

/*
 * Builds an audio system around one session and one input that share it, and derives from both
 * whether the microphone is wanted.
 */
#include "platform/audio/AudioSystem.h"

namespace platform::audio {

std::shared_ptr<AudioSystem> AudioSystem::create(runtime::MainLoop& loop, AudioSession::Options options,
                                                 std::shared_ptr<observe::NotificationCenter> center) {
    auto session = AudioSession::create(loop, options, std::move(center));
    // The session is shared with the input here, so it must be made first and moved away only
    // afterwards.
    auto input = AudioInput::create(loop, session);
    return std::shared_ptr<AudioSystem>(new AudioSystem(loop, std::move(session), std::move(input)));
}

bool AudioSystem::microphoneWanted() const {
    const bool recordingSession = session_->isActive() && (session_->category() == AudioSessionCategory::record ||
                                                           session_->category() == AudioSessionCategory::playAndRecord);
    return input_->tapCount() > 0 || recordingSession;
}

}  // namespace platform::audio

/*
 * Turns the page's audio, and its end, into permission changes on the session and sound or an end
 * on the input.
 */
#include "platform/audio/PageMicrophone.h"

namespace platform::audio {

bool PageMicrophone::wanted() const {
    return audio_->session()->isPermissionPromptWaiting() || audio_->microphoneWanted();
}

void PageMicrophone::audio(std::span<const std::byte> pcm, double sampleRate, int channels) {
    auto& session = *audio_->session();
    // Once granted, later blocks skip this and go straight to the input.
    if (session.recordPermission() != RecordPermission::granted) {
        session.setRecordPermission(RecordPermission::granted);
        session.answerPermissionPrompt(true);
    }
    audio_->input()->pushPCMBytes(pcm, sampleRate, channels, SampleType::int16);
}

void PageMicrophone::ended(const std::optional<std::string>& error, bool refused) {
    auto& session = *audio_->session();
    if (refused) {
        session.answerPermissionPrompt(false);
        // Set after the answer, so undetermined is the value left for the next request.
        session.setRecordPermission(RecordPermission::undetermined);
    }
    audio_->input()->endStream(error);
}

}  // namespace platform::audio

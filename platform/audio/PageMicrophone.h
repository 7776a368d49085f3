#pragma once
// A browser page's microphone as the app's microphone, with the record permission following the
// page: undetermined until the page delivers audio. A permission request waits for the page (the
// session must be made with PermissionPromptAnswer::wait), which is asked to capture while it
// waits, so each record tap makes the page ask (its browser's prompt or the answer the browser
// remembers). The first audio grants; a refusal answers "no" and leaves the permission
// undetermined, so the next request asks the page again.
//
//     auto page = PageMicrophone::create(audio);
//     browserOptions.microphone = {.onAudio = [page](auto pcm, double rate, int ch) { page->audio(pcm, rate, ch); },
//                                  .onEnd = [page](auto& error) { page->ended(error, refusedByThePage(error)); }};
//     every 100 ms: browser->setMicrophoneWanted(page->wanted());
//
// Thread rule: main loop only.

#include "platform/audio/AudioSystem.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform::audio {

class PageMicrophone {
public:
    static std::shared_ptr<PageMicrophone> create(std::shared_ptr<AudioSystem> audio) {
        return std::shared_ptr<PageMicrophone>(new PageMicrophone(std::move(audio)));
    }

    // The page should capture: a permission request waits for it, or the app wants the microphone.
    bool wanted() const;
    // 16-bit little-endian PCM from the page. Audio means the page has the microphone: the
    // permission is granted (waiting requests hear yes) before the audio is delivered.
    void audio(std::span<const std::byte> pcm, double sampleRate, int channels);
    // The page's stream ended. `refused`: the page was not allowed a microphone or found none;
    // waiting requests hear no and the permission goes back to undetermined. The input's stream
    // ends with the error either way, so a take that runs stops rather than recording silence.
    void ended(const std::optional<std::string>& error, bool refused);

private:
    explicit PageMicrophone(std::shared_ptr<AudioSystem> audio) : audio_(std::move(audio)) {}
    std::shared_ptr<AudioSystem> audio_;
};

}  // namespace platform::audio

#pragma once
// The machine's audio as the app sees it: the loop it runs on, the one audio session and the one
// microphone. app/ makes one and passes it down; tests make their own on a manual clock.
//
//     auto audio = AudioSystem::create(loop, {.recordPermission = RecordPermission::granted});
//     auto mic = WavFileMicrophone::open(loop, audio->input(), "speech.wav");   // headless runs
//     audio->input()->pushPCM(samples, 48000);     // what a live source (the browser's microphone) calls
//
// Thread rule: as its parts (main loop; pushing microphone PCM from any thread).

#include "platform/audio/AudioInput.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/PlaybackOutput.h"
#include "platform/runtime/MainLoop.h"

#include <memory>

namespace platform::audio {

class AudioSystem {
public:
    static std::shared_ptr<AudioSystem> create(runtime::MainLoop& loop, AudioSession::Options options = {},
                                               std::shared_ptr<observe::NotificationCenter> center = nullptr);

    runtime::MainLoop& loop() const { return loop_; }
    const std::shared_ptr<AudioSession>& session() const { return session_; }
    const std::shared_ptr<AudioInput>& input() const { return input_; }
    // Where players opened from now on play besides the loop clock (the browser page); none: the
    // clock alone, as in tests.
    const std::shared_ptr<PlaybackOutput>& playbackOutput() const { return playbackOutput_; }
    void setPlaybackOutput(std::shared_ptr<PlaybackOutput> output) { playbackOutput_ = std::move(output); }
    // Whether the app wants the microphone now: something taps the input, or the session is
    // active for recording.
    bool microphoneWanted() const;

private:
    AudioSystem(runtime::MainLoop& loop, std::shared_ptr<AudioSession> session, std::shared_ptr<AudioInput> input)
        : loop_(loop), session_(std::move(session)), input_(std::move(input)) {}

    runtime::MainLoop& loop_;
    std::shared_ptr<AudioSession> session_;
    std::shared_ptr<AudioInput> input_;
    std::shared_ptr<PlaybackOutput> playbackOutput_;
};

}  // namespace platform::audio

#pragma once
// Captures the microphone as 16-bit signed mono PCM at the rate the caller asks for and hands
// every captured buffer to one delegate on the main loop. It feeds live transcription only and
// never writes a file; the recorder that writes the entry's audio runs beside it.
//
//     controller->setDelegate(recordViewModel);      // held strongly until cleared
//     controller->prepare(16000);                    // 0, a unit status, or -1 when the session refused
//     controller->start();
//     ...
//     controller->stop();
//     controller->setDelegate(nullptr);              // buffers still queued are dropped
//
// Each prepare makes a fresh capture unit (the previous one is stopped and disposed of first, so
// two never capture at once). Session failures are logged as the analytics event
// "audio_session_error_audio_controller_line_44: " followed by the error; unit failures come back
// as the status only.
//
// One instance per process (`makeShared`/`shared`); tests make their own with `create`.
// Every buffer reaches the delegate in its own call, in capture order; buffers captured with
// nothing else posted to the loop between them share one piece of loop work.
// Thread rule: main loop only. The capture callback holds only a weak reference.

#include "Tovrenna/recording/AudioControllerDelegate.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/RemoteIOUnit.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/Console.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tovrenna {

class AudioController : public std::enable_shared_from_this<AudioController> {
public:
    static constexpr const char* sessionErrorEvent = "audio_session_error_audio_controller_line_44: ";

    static std::shared_ptr<AudioController> create(std::shared_ptr<platform::audio::AudioSystem> audio,
                                                   std::shared_ptr<platform::cloud::Analytics> analytics,
                                                   std::shared_ptr<platform::cloud::Console> console);
    // The process's controller: the first call creates it; later calls return it and ignore their
    // arguments.
    static std::shared_ptr<AudioController> makeShared(std::shared_ptr<platform::audio::AudioSystem> audio,
                                                       std::shared_ptr<platform::cloud::Analytics> analytics,
                                                       std::shared_ptr<platform::cloud::Console> console);
    // The process's controller, or null before makeShared.
    static std::shared_ptr<AudioController> shared();

    ~AudioController();
    AudioController(const AudioController&) = delete;
    AudioController& operator=(const AudioController&) = delete;

    platform::audio::OSStatus prepare(int sampleRate);
    // Start and stop the unit of the last prepare; nothing before the first.
    void start();
    void stop();

    const std::shared_ptr<platform::audio::RemoteIOUnit>& remoteIOUnit() const { return remoteIOUnit_; }
    const std::shared_ptr<AudioControllerDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<AudioControllerDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    AudioController(std::shared_ptr<platform::audio::AudioSystem> audio,
                    std::shared_ptr<platform::cloud::Analytics> analytics,
                    std::shared_ptr<platform::cloud::Console> console);
    // Captured buffers on their way to the delegate, one after another in `bytes`.
    struct QueuedBuffers {
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> ends;
        bool started = false;  // their delivery has begun; later buffers queue anew
    };
    platform::audio::OSStatus inputCallback(std::uint32_t frameCount);
    static void deliver(const std::weak_ptr<AudioController>& weak, QueuedBuffers& queued);
    void dispose();

    std::shared_ptr<platform::audio::AudioSystem> audio_;
    std::shared_ptr<platform::cloud::Analytics> analytics_;
    std::shared_ptr<platform::cloud::Console> console_;
    std::shared_ptr<platform::audio::RemoteIOUnit> remoteIOUnit_;
    std::shared_ptr<AudioControllerDelegate> delegate_;
    std::shared_ptr<QueuedBuffers> queued_;
    std::uint64_t queuedPlace_ = 0;  // the loop place of queued_'s delivery
};

}  // namespace tovrenna

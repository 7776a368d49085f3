/*
 * Records from the microphone as 16-bit mono samples and hands them to a delegate on the main
 * loop. prepare configures the session and builds the audio unit, and start and stop then switch
 * it; before prepare they do nothing. Each captured buffer is copied by inputCallback into a batch
 * posted to the loop, and deliver cuts the batch back into the original buffers. The unit's
 * callback and the posted work hold the controller weakly, so neither keeps it alive.
 */
#include "Tovrenna/recording/AudioController.h"

#include "platform/audio/AudioError.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

using namespace platform::audio;

namespace tovrenna {

namespace {
// Guards sharedController, both its creation and every read of it.
std::mutex sharedMutex;
std::shared_ptr<AudioController> sharedController;

// A rate as the console shows a floating-point number: "48000.0", "44100.5".
std::string rateText(double hertz) {
    char text[64];
    // Whole rates take the first format, so 48000 prints as "48000.0". Others use %g, which keeps
    // six significant digits: 44100.5 stays "44100.5".
    std::snprintf(text, sizeof text, hertz == std::floor(hertz) ? "%.1f" : "%g", hertz);
    return text;
}
}  // namespace

std::shared_ptr<AudioController> AudioController::create(std::shared_ptr<AudioSystem> audio,
                                                         std::shared_ptr<platform::cloud::Analytics> analytics,
                                                         std::shared_ptr<platform::cloud::Console> console) {
    // The controller must be owned by a shared_ptr from the start, because weak_from_this is used
    // for the callbacks.
    return std::shared_ptr<AudioController>(new AudioController(std::move(audio), std::move(analytics), std::move(console)));
}

std::shared_ptr<AudioController> AudioController::makeShared(std::shared_ptr<AudioSystem> audio,
                                                             std::shared_ptr<platform::cloud::Analytics> analytics,
                                                             std::shared_ptr<platform::cloud::Console> console) {
    std::lock_guard lock(sharedMutex);
    // The first call decides the dependencies; later calls return the existing controller and
    // ignore their arguments.
    if (!sharedController) sharedController = create(std::move(audio), std::move(analytics), std::move(console));
    return sharedController;
}

// Null until makeShared has run.
std::shared_ptr<AudioController> AudioController::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedController;
}

AudioController::AudioController(std::shared_ptr<AudioSystem> audio, std::shared_ptr<platform::cloud::Analytics> analytics,
                                 std::shared_ptr<platform::cloud::Console> console)
    : audio_(std::move(audio)), analytics_(std::move(analytics)), console_(std::move(console)) {}

AudioController::~AudioController() { dispose(); }

// Stops before uninitializing, the reverse of how the unit is brought up. Does nothing if prepare
// never built a unit.
void AudioController::dispose() {
    if (!remoteIOUnit_) return;
    remoteIOUnit_->stop();
    remoteIOUnit_->uninitialize();
}

// Answers audioNoErr or the status of the first step that failed, with -1 standing for a session
// error. Format and callback are set before initialize, which comes last.
OSStatus AudioController::prepare(int sampleRate) {
    AudioSession& session = *audio_->session();
    try {
        // The level meter sets play-and-record again right after this.
        session.setCategory(AudioSessionCategory::record, AudioSessionMode::defaultMode, AudioSessionOptions::duckOthers);
        // Ten seconds, a preference the session holds within what the hardware offers.
        session.setPreferredIOBufferDuration(10);
    } catch (const AudioError& e) {
        if (analytics_) analytics_->logEvent(std::string(sessionErrorEvent) + e.what());
        return -1;
    }
    if (console_)
        console_->print("hardware sample rate = " + rateText(session.sampleRate()) +
                        ", using specified rate = " + std::to_string(sampleRate));

    // A repeated prepare shuts down the previous unit before replacing it, so two units never
    // capture at once.
    dispose();
    remoteIOUnit_ = RemoteIOUnit::create(audio_->input());
    if (OSStatus s = remoteIOUnit_->enableInput(true); s != audioNoErr) return s;
    if (OSStatus s = remoteIOUnit_->setStreamFormat(AudioUnitScope::output, RemoteIOUnit::inputElement,
                                                    StreamFormat::int16(static_cast<double>(sampleRate), 1));
        s != audioNoErr)
        return s;
    // The controller owns the unit and the unit owns this callback, so a strong capture would form
    // a cycle and the destructor would never run.
    OSStatus s = remoteIOUnit_->setInputCallback([weak = weak_from_this()](RemoteIOUnit&, std::uint32_t frames) {
        auto self = weak.lock();
        return self ? self->inputCallback(frames) : audioNoErr;
    });
    if (s != audioNoErr) return s;
    return remoteIOUnit_->initialize();
}

void AudioController::start() {
    if (remoteIOUnit_) remoteIOUnit_->start();
}

void AudioController::stop() {
    if (remoteIOUnit_) remoteIOUnit_->stop();
}

OSStatus AudioController::inputCallback(std::uint32_t frameCount) {
    if (!remoteIOUnit_) return audioNoErr;
    // Two bytes per frame for one 16-bit channel: 256 frames make 512 bytes. The data pointer is
    // null here and is read again after render, which fills it in.
    AudioBuffer buffer{.numberChannels = 1, .dataByteSize = frameCount * 2, .data = nullptr};
    if (OSStatus s = remoteIOUnit_->render(frameCount, buffer); s != audioNoErr) return s;
    if (!buffer.data || buffer.dataByteSize == 0) return audioNoErr;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.data);
    // Buffers captured with nothing else posted to the loop in between travel together: they
    // run in the same order against all other work as one post each would.
    platform::runtime::MainLoop& loop = audio_->loop();
    // A batch may grow only while it is unstarted and still the loop's last post. Two 512-byte
    // buffers in a row give one post with ends {512, 1024}; if other work was posted between them,
    // the second gets its own batch behind that work.
    const bool joins = queued_ && !queued_->started && loop.isLastPosted(queuedPlace_);
    if (!joins) queued_ = std::make_shared<QueuedBuffers>();
    queued_->bytes.insert(queued_->bytes.end(), bytes, bytes + buffer.dataByteSize);
    queued_->ends.push_back(queued_->bytes.size());
    if (!joins)
        queuedPlace_ = loop.post([weak = weak_from_this(), queued = queued_] { deliver(weak, *queued); });
    return audioNoErr;
}

void AudioController::deliver(const std::weak_ptr<AudioController>& weak, QueuedBuffers& queued) {
    // Marked first, so a buffer captured during delivery opens a new batch instead of growing the
    // vectors being read here.
    queued.started = true;
    AudioBytes data;
    std::size_t begin = 0;
    for (std::size_t end : queued.ends) {
        // The delegate is read as each buffer is handed over, so buffers still queued when the
        // recording screen lets go of the controller reach nobody.
        auto self = weak.lock();
        // The controller is gone, possibly released by the delegate during the previous buffer;
        // the rest of the batch is dropped.
        if (!self) return;
        if (auto delegate = self->delegate_) {
            data.assign(queued.bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                        queued.bytes.begin() + static_cast<std::ptrdiff_t>(end));
            delegate->processSampleData(data);
        }
        // Moves on even when no delegate was set, so a delegate that appears midway still receives
        // correctly cut buffers.
        begin = end;
    }
}

}  // namespace tovrenna

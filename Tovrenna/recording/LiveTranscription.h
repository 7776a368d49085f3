#pragma once
// The live transcript of one recording session. It collects the microphone's 16 kHz 16-bit mono
// PCM, hands each chunk to speech-to-text and joins the returned texts in the order the chunks
// were sent, whatever order the replies arrive in, with one space between two texts where
// neither brings its own.
//
//     auto live = LiveTranscription::create(loop, speech, console);
//     live->setTranscriptHandler([](const std::string& all) { ... });  // the whole text so far
//     live->resetBuffer();                             // a recording starts: a new empty buffer
//     live->append(bytes);
//     if (live->bufferedBytes() > LiveTranscription::chunkSize) live->sendBuffer();
//     live->sendRest();                                // the save: the rest, when over one second
//     ... isGettingTranscription is false again once every chunk sent has been answered
//
// A chunk whose request fails leaves its words out (the console says why) and never holds back
// the texts of the chunks after it. The transcript handler runs after a reply has been put in
// place, before the busy flag clears, so whoever waits for the flag finds the final text.
//
// Thread rule: main loop only. A chunk's request keeps this object (and the handler's owner)
// alive until it ends.

#include "Tovrenna/recording/AudioControllerDelegate.h"
#include "Tovrenna/services/SpeechRecognitionService.h"
#include "platform/cloud/Console.h"
#include "platform/observe/Published.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tovrenna {

class LiveTranscription : public std::enable_shared_from_this<LiveTranscription> {
public:
    static constexpr int sampleRate = 16'000;
    // 15 seconds: a buffer holding more than this is sent.
    static constexpr std::size_t chunkSize = 480'000;
    // One second: the save sends the rest only when it holds more than this.
    static constexpr std::size_t finalRestSize = 32'000;
    static constexpr const char* failurePrefix = "SpeechRecognitionService Error = ";

    static std::shared_ptr<LiveTranscription> create(platform::runtime::MainLoop& loop,
                                                     std::shared_ptr<SpeechRecognitionService> speech,
                                                     std::shared_ptr<platform::cloud::Console> console);
    LiveTranscription(const LiveTranscription&) = delete;
    LiveTranscription& operator=(const LiveTranscription&) = delete;

    // Set (one change) at every hand-off; cleared once no chunk is in flight.
    platform::observe::Published<bool> isGettingTranscription{false};

    // Audio not yet sent; none before the first recording starts.
    const std::optional<AudioBytes>& audioData() const { return audioData_; }
    std::size_t bufferedBytes() const { return audioData_ ? audioData_->size() : 0; }
    // Adds captured bytes to the buffer. False, and nothing kept, when there is no buffer.
    bool append(const AudioBytes& bytes);
    // A new empty buffer; what the old one held is dropped.
    void resetBuffer();
    // Sends everything buffered as one chunk and starts a new buffer. Nothing buffered: nothing
    // is sent.
    void sendBuffer();
    // Sends the buffer only when it holds more than finalRestSize; true when it did.
    bool sendRest();

    // The texts received so far, in chunk order.
    const std::string& allResponse() const { return allResponse_; }
    // Replaces the text received so far (a re-recorded entry starts from its own transcript);
    // chunks still in flight add theirs after it.
    void setAllResponse(std::string text);
    // Adds `text` after the texts of the chunks already sent (the blank between two recordings of
    // one entry). It does not run the transcript handler.
    void appendText(std::string text);
    // Runs with the whole transcript after replies were put in place, when it is not empty.
    // `owner` (the handler's object) is kept alive while a chunk is in flight, so a reply that
    // comes after its screen has gone still reaches the entry.
    void setTranscriptHandler(std::function<void(const std::string&)> handler, std::weak_ptr<void> owner = {}) {
        onTranscript_ = std::move(handler);
        owner_ = std::move(owner);
    }

    std::size_t chunksInFlight() const { return inFlight_; }

private:
    LiveTranscription(platform::runtime::MainLoop& loop, std::shared_ptr<SpeechRecognitionService> speech,
                      std::shared_ptr<platform::cloud::Console> console);

    // A place in the transcript: a chunk's text once its reply came, or a text added directly.
    struct Passage {
        bool settled = false;
        bool fromReply = false;
        std::string text;
    };

    platform::runtime::Task<void> transcribeChunk(std::uint64_t sequence, std::string audio);
    void settle(std::uint64_t sequence, std::optional<std::string> text);
    // Appends every settled passage that is next in line.
    void applyInOrder();

    platform::runtime::MainLoop& loop_;
    std::shared_ptr<SpeechRecognitionService> speech_;
    std::shared_ptr<platform::cloud::Console> console_;
    std::optional<AudioBytes> audioData_;
    std::string allResponse_;
    std::map<std::uint64_t, Passage> passages_;
    std::uint64_t nextSequence_ = 0;
    std::uint64_t nextToApply_ = 0;
    std::size_t inFlight_ = 0;
    std::function<void(const std::string&)> onTranscript_;
    std::weak_ptr<void> owner_;
};

}  // namespace tovrenna

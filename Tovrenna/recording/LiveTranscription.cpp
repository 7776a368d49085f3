/*
 * Gives each chunk or directly added text a number from one sequence and keeps it in an ordered
 * map until its turn to join the transcript. Sending reserves the place and starts a coroutine;
 * the coroutine always ends in settle, which fills the place and lets applyInOrder drain the front
 * of the map. Buffer, map and counters are shared without a lock, so calls must stay on the main
 * loop.
 */
#include "Tovrenna/recording/LiveTranscription.h"

#include <exception>

namespace tovrenna {

namespace runtime = platform::runtime;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// "hello" then "world" needs a space; "hello " then "world", or an empty text on either side, does
// not.
bool needsSeparator(const std::string& before, const std::string& next) {
    return !before.empty() && !next.empty() && !isBlank(before.back()) && !isBlank(next.front());
}

}  // namespace

std::shared_ptr<LiveTranscription> LiveTranscription::create(runtime::MainLoop& loop,
                                                             std::shared_ptr<SpeechRecognitionService> speech,
                                                             std::shared_ptr<platform::cloud::Console> console) {
    return std::shared_ptr<LiveTranscription>(new LiveTranscription(loop, std::move(speech), std::move(console)));
}

LiveTranscription::LiveTranscription(runtime::MainLoop& loop, std::shared_ptr<SpeechRecognitionService> speech,
                                     std::shared_ptr<platform::cloud::Console> console)
    : loop_(loop), speech_(std::move(speech)), console_(std::move(console)) {}

bool LiveTranscription::append(const AudioBytes& bytes) {
    if (!audioData_) return false;
    audioData_->insert(audioData_->end(), bytes.begin(), bytes.end());
    return true;
}

void LiveTranscription::resetBuffer() { audioData_.emplace(); }

void LiveTranscription::sendBuffer() {
    if (!audioData_ || audioData_->empty()) return;
    std::string chunk(audioData_->begin(), audioData_->end());
    // The buffer is replaced, not reset to nothing, so append keeps accepting audio while the
    // request runs.
    audioData_.emplace();

    const std::uint64_t sequence = nextSequence_++;
    // The place must exist before the task runs, because settle ignores a sequence it cannot find.
    passages_[sequence] = Passage{};
    ++inFlight_;
    isGettingTranscription.set(true);
    runtime::spawn(transcribeChunk(sequence, std::move(chunk)), loop_);
}

bool LiveTranscription::sendRest() {
    if (bufferedBytes() <= finalRestSize) return false;
    sendBuffer();
    return true;
}

void LiveTranscription::setAllResponse(std::string text) { allResponse_ = std::move(text); }

void LiveTranscription::appendText(std::string text) {
    // Settled from the start, yet it still waits behind earlier chunks that have no answer.
    passages_[nextSequence_++] = Passage{.settled = true, .fromReply = false, .text = std::move(text)};
    applyInOrder();
}

runtime::Task<void> LiveTranscription::transcribeChunk(std::uint64_t sequence, std::string audio) {
    // The recording screen may close while the request runs; its text still reaches the entry.
    auto self = shared_from_this();
    auto owner = owner_.lock();
    std::optional<std::string> text;
    try {
        SpeechToTextResponse reply = co_await speech_->recognize(std::move(audio));
        text = reply.transcript();
    } catch (const std::exception& e) {
        if (console_) console_->print(std::string(failurePrefix) + e.what());
    } catch (...) {
        if (console_) console_->print(std::string(failurePrefix) + "unknown error");
    }
    // Reached after a failure too; otherwise inFlight_ would never return to zero and later
    // passages would stay blocked.
    settle(sequence, std::move(text));
}

void LiveTranscription::settle(std::uint64_t sequence, std::optional<std::string> text) {
    auto it = passages_.find(sequence);
    if (it == passages_.end()) return;
    // A failed chunk settles as an empty place, so the chunks after it are not held back.
    it->second = Passage{.settled = true, .fromReply = text.has_value(), .text = text.value_or("")};
    --inFlight_;
    applyInOrder();
    if (inFlight_ == 0) isGettingTranscription.set(false);
}

void LiveTranscription::applyInOrder() {
    bool replied = false;
    // Stops at the first gap. If chunks 0, 1 and 2 are out and 2 answers first, nothing is added;
    // 0 then adds itself, and 1 adds both 1 and 2.
    while (!passages_.empty() && passages_.begin()->first == nextToApply_ && passages_.begin()->second.settled) {
        Passage& passage = passages_.begin()->second;
        // Each chunk's transcript starts at a word of its own: one space keeps it from gluing
        // onto the last word of the chunk before. Added texts (the restart blank) go in as given.
        if (passage.fromReply && needsSeparator(allResponse_, passage.text)) allResponse_ += ' ';
        allResponse_ += passage.text;
        replied = replied || passage.fromReply;
        passages_.erase(passages_.begin());
        ++nextToApply_;
    }
    // Runs once per pass however many replies were added, and not when only failed chunks or added
    // texts were.
    if (replied && !allResponse_.empty() && onTranscript_) onTranscript_(allResponse_);
}

}  // namespace tovrenna

#pragma once
// The one error type of the audio facility: what went wrong (a code the caller can branch on) and
// a sentence a person can read, naming the file where there is one.
//
//     try { recorder->record(); } catch (const audio::AudioError& e) { console->print(e.what()); }
//
// A plain value; safe to copy between threads.

#include <stdexcept>
#include <string>

namespace platform::audio {

enum class AudioErrorCode {
    fileNotFound,       // no file at the path
    unreadableFile,     // the file exists but holds no audio this facility can decode
    unsupportedFormat,  // settings or a stream format this facility does not offer
    writeFailed,        // a file could not be created, written or renamed (disk full, bad folder)
    sessionRejected,    // the audio session refused a request
    invalidArgument,    // a time range, rate or size that makes no sense
    exportFailed,       // an export could not be completed
    cancelled,          // the operation was cancelled before it completed
};

class AudioError : public std::runtime_error {
public:
    AudioError(AudioErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}

    AudioErrorCode code() const { return code_; }
    // The code and the message together, as developers want them in logs and event names:
    // "AudioError.writeFailed: could not write /tmp/a.wav (File too large)".
    std::string debugDescription() const;

private:
    AudioErrorCode code_;
};

const char* toString(AudioErrorCode code);

}  // namespace platform::audio

#pragma once
// The error a notification centre operation fails with. `what()` is a sentence fit for a log.

#include <stdexcept>
#include <string>

namespace platform::notify {

class NotifyError : public std::runtime_error {
public:
    enum class Code {
        notificationsNotAllowed,  // the person has not allowed notifications
        invalidRequest,           // empty identifier or unusable trigger
        storageFailed,            // the pending requests could not be saved
        noAnswer,                 // the authorisation question ended without an answer
    };

    NotifyError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

}  // namespace platform::notify

#pragma once
// Analytics: where the app reports named usage events ("press_record_button"). Event names are
// fixed at their call sites; some carry a value or an error text inside the name itself.
//
//     analytics->logEvent("press_logout");
//
// Logging never fails the caller: an event that cannot be recorded is dropped. Implementations
// are safe to call from any thread.

#include "platform/json/Value.h"

#include <string>

namespace platform::cloud {

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void logEvent(std::string name, json::Object params = {}) = 0;
};

}  // namespace platform::cloud

#pragma once
// Console: the developer's log. The app prints fixed-prefix lines here ("AUTH ERROR " and the
// error); the user never sees them. Callers join the items of one line themselves.
//
//     console->print("Record Router Navigation To " + destinationName);
//
// Implementations are safe to call from any thread; one call is one whole line.

#include <string>

namespace platform::cloud {

class Console {
public:
    virtual ~Console() = default;
    virtual void print(std::string line) = 0;
};

}  // namespace platform::cloud

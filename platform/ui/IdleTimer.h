#pragma once
// The screen's idle timer (the screen dimming and locking when nobody touches it). A browser
// page has none the app may switch off, so the app's wish is only recorded, for tests and for
// the README's list of record-only facilities.
//
//     ui::IdleTimer::shared().setDisabled(true);   // while recording
//
// Main loop only.

#include <vector>

namespace platform::ui {

class IdleTimer {
public:
    static IdleTimer& shared() {
        static IdleTimer timer;
        return timer;
    }
    void setDisabled(bool disabled) { changes_.push_back(disabled); }
    bool isDisabled() const { return !changes_.empty() && changes_.back(); }
    // Every value set, oldest first.
    const std::vector<bool>& changes() const { return changes_; }

private:
    std::vector<bool> changes_;
};

}  // namespace platform::ui

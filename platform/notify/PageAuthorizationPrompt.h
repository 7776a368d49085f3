#pragma once
// PageAuthorizationPrompt: puts the notification question to the person in the app's window.
// The question waits until a page shows it and the person answers (Allow / Don't Allow); it is
// never answered on anyone's behalf.
//
//     auto prompt = std::make_shared<PageAuthorizationPrompt>();
//     auto center = LocalNotificationCenter::open(file, clock, prompt);
//     if (prompt->hasQuestion()) ...show it...; prompt->answer(true);   // the window's buttons
//
// Thread-safe; the reply runs on the thread that calls answer().

#include "platform/notify/AuthorizationPrompt.h"

#include <functional>
#include <mutex>
#include <vector>

namespace platform::notify {

class PageAuthorizationPrompt final : public AuthorizationPrompt {
public:
    void ask(AuthorizationOptions options, std::function<void(bool granted)> reply) override;

    bool hasQuestion() const;
    // Answers every waiting question; nothing happens without one.
    void answer(bool granted);
    // Called (on the asking thread) each time a question starts waiting, so a window can show it.
    void setQuestionHandler(std::function<void()> handler);

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void(bool)>> waiting_;
    std::function<void()> onQuestion_;
};

}  // namespace platform::notify

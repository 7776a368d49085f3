#pragma once
// The LoginViewModel a sign-in screen owns, as the screen's view state, with what the screen
// must add to let it work: the provider's sign-in page opened in a new browser tab when the model
// asks for one, and the screen's reaction to each LoginNavigation value while it is shown.
//
//     ui::View SignUpScreen::body() const {
//         auto login = screenLoginViewModel();           // made once per screen
//         ui::View content = ...login.model...;
//         return login.attach(std::move(content), [router](const LoginNavigation& n) { ... });
//     }
//
// The model comes from the app store's services (environment) and logs to the shell's analytics
// when the environment has ShellServices. Call screenLoginViewModel() once per body, inside it.
// Main loop only.

#include "Tovrenna/onboarding/LoginViewModel.h"
#include "platform/ui/State.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrenna {

// Holds the screen's subscription to the model's navigation values while the screen shows.
class LoginNavigationListener {
public:
    void start(const std::shared_ptr<LoginViewModel>& model, std::function<void(const LoginNavigation&)> handler);
    void stop() { subscription_ = {}; }

private:
    platform::observe::Cancellable subscription_;
};

struct ScreenLoginViewModel {
    std::shared_ptr<LoginViewModel> model;
    platform::ui::StateRef<std::optional<std::string>> page;  // a sign-in page waiting to open
    std::shared_ptr<LoginNavigationListener> listener;

    // `content` with the page opener in its tree and `onNavigation` listening while it shows.
    platform::ui::View attach(platform::ui::View content, std::function<void(const LoginNavigation&)> onNavigation) const;
};

ScreenLoginViewModel screenLoginViewModel();

}  // namespace tovrenna

#pragma once
// The password-reset screens: the request ("Forgot password?" on the log-in screen pushes it)
// and the confirmation with its resend, which it pushes once the mail is accepted.
//
//     ForgotPasswordEmailView{}                                        // router from the environment
//     ForgotPasswordSuccessView{ForgotPasswordSuccessViewModel::create(auth, "ann@example.org")}
//     ForgotPasswordSuccessScreen{"ann@example.org"}           // the same, its model kept as view state
//
// The address goes out exactly as typed (no trimming, no case change, no check of our own), and
// the confirmation resends to that same text. A failure shows "internal error occurred please
// try again later." for an internal account error and the account service's own description for
// any other ("The email address is badly formatted." ...). "Done" signs out and empties the
// onboarding path; a sign-out that fails still reaches the welcome screen.
//
// Main loop only. The models live as long as their screens; tasks keep them alive.

#include "platform/cloud/Analytics.h"
#include "platform/cloud/Authentication.h"
#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"
#include "platform/ui/View.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovrenna {

inline constexpr std::string_view internalErrorText = "internal error occurred please try again later.";

// The text a failed reset request shows.
std::string passwordResetErrorText(std::exception_ptr error);

class ForgotPasswordEmailViewModel : public std::enable_shared_from_this<ForgotPasswordEmailViewModel> {
public:
    static std::shared_ptr<ForgotPasswordEmailViewModel> create(std::shared_ptr<platform::cloud::Authentication> auth,
                                                                std::shared_ptr<platform::cloud::Analytics> analytics);

    platform::observe::Published<std::string> email;
    platform::observe::Published<bool> isShowLoader{false};
    platform::observe::Published<std::optional<std::string>> errorMsg;

    // True when the mail was accepted; false with errorMsg set otherwise. Never throws.
    platform::runtime::Task<bool> sendPasswordReset();

private:
    ForgotPasswordEmailViewModel(std::shared_ptr<platform::cloud::Authentication> auth,
                                 std::shared_ptr<platform::cloud::Analytics> analytics)
        : auth_(std::move(auth)), analytics_(std::move(analytics)) {}
    static platform::runtime::Task<bool> run(std::shared_ptr<ForgotPasswordEmailViewModel> self);

    std::shared_ptr<platform::cloud::Authentication> auth_;
    std::shared_ptr<platform::cloud::Analytics> analytics_;
};

class ForgotPasswordSuccessViewModel : public std::enable_shared_from_this<ForgotPasswordSuccessViewModel> {
public:
    static std::shared_ptr<ForgotPasswordSuccessViewModel> create(std::shared_ptr<platform::cloud::Authentication> auth,
                                                                  std::string emailId);

    platform::observe::Published<bool> isShowLoader{false};
    platform::observe::Published<bool> isResented{false};
    const std::string emailId;
    platform::observe::Published<std::optional<std::string>> errorMsg;

    // The outcome shows only in isResented, errorMsg and isShowLoader. Never throws.
    platform::runtime::Task<void> resendPasswordReset();

private:
    ForgotPasswordSuccessViewModel(std::shared_ptr<platform::cloud::Authentication> auth, std::string emailId)
        : emailId(std::move(emailId)), auth_(std::move(auth)) {}
    static platform::runtime::Task<void> run(std::shared_ptr<ForgotPasswordSuccessViewModel> self);

    std::shared_ptr<platform::cloud::Authentication> auth_;
};

struct ForgotPasswordEmailView {
    platform::ui::View body() const;
};

struct ForgotPasswordSuccessTopButtonView {
    std::function<void()> doneButtonAction;

    platform::ui::View body() const;
};

struct ForgotPasswordSuccessView {
    std::shared_ptr<ForgotPasswordSuccessViewModel> viewModel;

    platform::ui::View body() const;
};

// What the onboarding root shows for forgotPasswordSuccess: makes the confirmation's model for
// the destination's address once and keeps it for the screen's life.
struct ForgotPasswordSuccessScreen {
    std::string emailId;

    platform::ui::View body() const;
};

// The confirmation block: check-mark picture, title and an optional paragraph.
struct SuccessView {
    std::string title;                    // a localisation key
    std::optional<std::string> subTitle;  // a localisation key

    platform::ui::View body() const;
};

}  // namespace tovrenna

#pragma once
// LoginViewModel: the model behind every screen that signs a person in or up (log-in, sign-up
// options, e-mail sign-up). It checks the typed address and password, drives the loading
// overlay, runs the Google and Apple browser sign-ins, hands the result to UserHelper and turns
// the SignInResponse into an alert text or one LoginNavigation value.
//
//     auto model = LoginViewModel::create(services, analytics);
//     model->openURL = [](std::string url) { ui::openURL(url)(); };   // the screen's browser tab
//     auto sub = model->navigation.subscribe([](const LoginNavigation& n) { ... });
//     spawn(model->login(email, password), loop);
//
// Navigation after a response (rows tried in order):
//   e-mail, unverified                  -> showEmailAlert
//   e-mail, verified, profile found     -> login(profile)
//   e-mail, verified, no profile        -> signup
//   Google/Apple: profile found / none  -> login(profile) / signup
// A response with an error shows its description instead and navigates nowhere. Every handled
// response first stores "IsTouchIdFailed" = false, an error one then true.
//
// Google and Apple: a provider that is not configured says so ("Google sign-in is not
// configured", "Sign in with Apple is not configured"). A cancelled sign-in (the person said no,
// a newer attempt, ten silent minutes) changes nothing; any other failure shows its description
// and navigates nowhere. An Apple answer with no request of ours waiting fails with an alert.
//
// Quick re-login (the log-in screen starts it each time it shows): the last e-mail or Google
// sign-in is repeated with what it saved, after the device-owner check (QuickLogin). Nothing saved
// to repeat, Apple as the last way, or a cancelled check: nothing happens. A repeat that is
// refused shows "Unable to login please try again" and forgets the saved sign-in; one that is
// accepted navigates by the table above.
//
// Main loop only. The model lives as long as the screen that made it; tasks keep it alive.

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/onboarding/QuickLogin.h"
#include "Tovrenna/onboarding/UserHelper.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/BrowserSignIn.h"
#include "platform/observe/PassthroughSubject.h"
#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrenna {

struct LoginNavigation {
    enum class Kind { login, signup, showEmailAlert, none };

    Kind kind = Kind::none;
    std::optional<User> user;  // login only

    static LoginNavigation login(std::optional<User> user) { return {Kind::login, std::move(user)}; }
    static LoginNavigation signup() { return {Kind::signup, std::nullopt}; }
    static LoginNavigation showEmailAlert() { return {Kind::showEmailAlert, std::nullopt}; }
    static LoginNavigation none() { return {Kind::none, std::nullopt}; }
    bool operator==(const LoginNavigation&) const = default;
};

inline constexpr std::string_view pleaseEnterEmailText = "Please enter email address.";
inline constexpr std::string_view pleaseEnterPasswordText = "Please enter password.";
inline constexpr std::string_view googleNotConfiguredText = "Google sign-in is not configured";
inline constexpr std::string_view appleNotConfiguredText = "Sign in with Apple is not configured";

class LoginViewModel : public std::enable_shared_from_this<LoginViewModel> {
public:
    static std::shared_ptr<LoginViewModel> create(AppServices services,
                                                  std::shared_ptr<platform::cloud::Analytics> analytics = nullptr);

    platform::observe::Published<bool> isShowLoader{false};
    platform::observe::PassthroughSubject<LoginNavigation> navigation;
    UserHelper userHelper;
    platform::observe::Published<std::optional<std::string>> alert;
    // The raw nonce of the last Apple request; a newer request replaces it.
    platform::observe::Published<std::optional<std::string>> currentNonce;
    // Opens the provider's sign-in page in the person's browser (the screen sets it).
    std::function<void(std::string url)> openURL;

    platform::runtime::Task<void> signInWithGoogle();
    platform::runtime::Task<void> login(std::string email, std::string password);
    platform::runtime::Task<void> signUp(std::string email, std::string password);
    // The outcome arrives later through the two authorization callbacks below.
    void startSignInWithApple();
    void handleSignInResponse(const SignInResponse& response);
    // Throws the failed request's error; noCurrentAccount when nobody is signed in.
    platform::runtime::Task<void> resendVerificationEmail();

    // The Apple authorization's two endings.
    void authorizationDidComplete(const platform::cloud::BrowserSignInResult& authorization);
    void authorizationDidFail(std::exception_ptr error);
    platform::runtime::Task<void> completeSignInWithApple(AppleIDCredential appleCredential,
                                                          platform::cloud::ProviderCredential credential);

    // The quick re-login; returns at once, the outcome arrives through alert and navigation.
    void quickLogin();
    void handleQuickLoginResponse(const SignInResponse& response);

private:
    LoginViewModel(AppServices services, std::shared_ptr<platform::cloud::Analytics> analytics)
        : userHelper(services), services_(std::move(services)), analytics_(std::move(analytics)) {}

    bool checkInput(const std::string& email, const std::string& password);
    void print(std::string line) const;
    static platform::runtime::Task<void> runGoogle(std::shared_ptr<LoginViewModel> self);
    static platform::runtime::Task<void> runEmail(std::shared_ptr<LoginViewModel> self, std::string email,
                                                  std::string password, bool create);
    static platform::runtime::Task<void> awaitApple(std::weak_ptr<LoginViewModel> self,
                                                    platform::runtime::Task<platform::cloud::BrowserSignInResult> result);
    static platform::runtime::Task<void> runApple(std::shared_ptr<LoginViewModel> self, AppleIDCredential appleCredential,
                                                  platform::cloud::ProviderCredential credential);
    static platform::runtime::Task<void> runResend(std::shared_ptr<LoginViewModel> self);
    void resumeQuickLogin(QuickLoginCredentials credentials);
    static platform::runtime::Task<void> runQuickLogin(std::shared_ptr<LoginViewModel> self,
                                                       QuickLoginCredentials credentials);
    void navigate(const SignInResponse& response);

    AppServices services_;
    std::shared_ptr<platform::cloud::Analytics> analytics_;
};

}  // namespace tovrenna

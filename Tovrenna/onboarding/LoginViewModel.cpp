/*
 * Runs every way of logging in and turns each outcome into an alert text or one navigation signal.
 * E-mail, Google and Apple collect their credentials differently, but all hand them to userHelper
 * and pass its response to handleSignInResponse(); the quick log-in has its own response step, and
 * both steps end in navigate(). Public operations pass a shared pointer to static coroutines, so
 * the model outlives the waits, except while Apple's page is open or the quick log-in is being
 * confirmed, when it is held weakly. The screen has to set openURL before a Google sign-in can
 * begin.
 */
#include "Tovrenna/onboarding/LoginViewModel.h"

#include "Tovrenna/model/StringUtilities.h"
#include "platform/cloud/Authentication.h"

namespace tovrenna {

namespace cloud = platform::cloud;
namespace runtime = platform::runtime;
using runtime::Task;
using Provider = cloud::ProviderCredential::Provider;

namespace {

// Walks the text one character at a time, taking the length from the first byte. For C3 A9, C3 >>
// 5 is 6, so the length is 2, and A9 >> 6 is 2, so the second byte fits. A lone A9 matches no
// first-byte pattern, gives length 0 and fails. Empty text passes.
bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Checked before the following bytes are read, so a character cut off at the end, such as
        // a lone E2 that announces three bytes, is refused without reading past the text.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::shared_ptr<LoginViewModel> LoginViewModel::create(AppServices services, std::shared_ptr<cloud::Analytics> analytics) {
    return std::shared_ptr<LoginViewModel>(new LoginViewModel(std::move(services), std::move(analytics)));
}

void LoginViewModel::print(std::string line) const {
    if (services_.console) services_.console->print(std::move(line));
}

// Stops at the first empty field, so with both empty the person is asked for the e-mail. Nothing
// else about the input is judged here.
bool LoginViewModel::checkInput(const std::string& email, const std::string& password) {
    if (email.empty()) {
        alert.set(std::string(pleaseEnterEmailText));
        return false;
    }
    if (password.empty()) {
        alert.set(std::string(pleaseEnterPasswordText));
        return false;
    }
    return true;
}

Task<void> LoginViewModel::login(std::string email, std::string password) {
    return runEmail(shared_from_this(), std::move(email), std::move(password), false);
}

Task<void> LoginViewModel::signUp(std::string email, std::string password) {
    return runEmail(shared_from_this(), std::move(email), std::move(password), true);
}

// Shared by login() and signUp(), which differ in the create flag. The strings are taken by value
// because the coroutine needs its own copies once the caller's are gone.
Task<void> LoginViewModel::runEmail(std::shared_ptr<LoginViewModel> self, std::string email, std::string password,
                                    bool create) {
    // Comes before the event and the loader, so refused input neither logs "press_sign_up" nor
    // makes the loader flicker.
    if (!self->checkInput(email, password)) co_return;
    if (create && self->analytics_) self->analytics_->logEvent("press_sign_up");
    self->isShowLoader.set(true);
    auto work = create ? self->userHelper.signUp(std::move(email), std::move(password))
                       : self->userHelper.signIn(std::move(email), std::move(password));
    SignInResponse response = co_await work;
    self->handleSignInResponse(response);
    self->isShowLoader.set(false);
}

Task<void> LoginViewModel::signInWithGoogle() { return runGoogle(shared_from_this()); }

Task<void> LoginViewModel::runGoogle(std::shared_ptr<LoginViewModel> self) {
    const auto& signIn = self->services_.browserSignIn;
    if (!signIn || !signIn->isConfigured(Provider::google)) {
        self->alert.set(std::string(googleNotConfiguredText));
        co_return;
    }
    if (!self->openURL) co_return;  // no browser to show the sign-in in
    // The same nonce goes into the request and, further down, into the user built from the answer,
    // which ties the two together.
    const std::string nonce = randomNonce(32);
    cloud::BrowserSignInResult result;
    try {
        auto attempt = signIn->begin(Provider::google, nonce);
        self->openURL(attempt.authorizationURL);
        result = co_await std::move(attempt.result);
    } catch (const runtime::CancelledError&) {
        // Cancelling the task is not a sign-in error and goes on to whoever runs the task. The
        // separate SignInCancelledError below means that the person gave up.
        throw;
    } catch (const cloud::SignInCancelledError&) {
        co_return;  // the person closed the sign-in: nothing to say
    } catch (...) {
        // Nobody was signed in: say so here rather than start an onboarding for no account.
        self->isShowLoader.set(false);
        self->alert.set(describeError(std::current_exception()));
        co_return;
    }
    // The loader starts only now: while the provider's page was open the person could still use
    // this screen or walk away from the sign-in.
    self->isShowLoader.set(true);
    auto work = self->userHelper.signInWithGoogle(GoogleSignInUser::fromResult(result, nonce));
    SignInResponse response = co_await work;
    self->handleSignInResponse(response);
    self->isShowLoader.set(false);
}

void LoginViewModel::startSignInWithApple() {
    const auto& signIn = services_.browserSignIn;
    if (!signIn || !signIn->isConfigured(Provider::apple)) {
        alert.set(std::string(appleNotConfiguredText));
        return;
    }
    const std::string nonce = randomNonce(32);
    // The plain nonce is stored while its hash goes to the provider. authorizationDidComplete()
    // puts the plain one into the credential, so the two can be matched there.
    currentNonce.set(nonce);
    auto attempt = signIn->begin(Provider::apple, sha256(nonce));
    if (openURL) openURL(attempt.authorizationURL);
    // The waiting task gets a weak pointer, so a page left open does not keep the model alive.
    runtime::spawn(awaitApple(weak_from_this(), std::move(attempt.result)), *services_.loop);
}

Task<void> LoginViewModel::awaitApple(std::weak_ptr<LoginViewModel> weak, Task<cloud::BrowserSignInResult> result) {
    std::optional<cloud::BrowserSignInResult> authorization;
    std::exception_ptr failure;
    try {
        authorization = co_await std::move(result);
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Locked only after the wait, since the model may have gone in the meantime; the answer is
    // then dropped.
    auto self = weak.lock();
    if (!self) co_return;
    if (failure)
        self->authorizationDidFail(failure);
    else
        self->authorizationDidComplete(*authorization);
}

void LoginViewModel::authorizationDidComplete(const cloud::BrowserSignInResult& authorization) {
    const std::optional<std::string> nonce = currentNonce.value();
    if (!nonce) {
        // An answer nobody asked for: it cannot be checked, so it signs nobody in.
        print("Invalid state: A login callback was received, but no login request was sent.");
        alert.set(std::string("Sign in with Apple failed. Please try again."));
        return;
    }
    AppleIDCredential appleCredential = AppleIDCredential::fromResult(authorization);
    // A missing or unreadable token ends the attempt with a console line and no alert. The loader
    // has not been started at this point, so there is nothing to turn off.
    if (!appleCredential.identityToken) {
        print("Unable to fetch identity token");
        return;
    }
    if (!isValidUTF8(*appleCredential.identityToken)) {
        print("Unable to serialize token string from data: " + std::to_string(appleCredential.identityToken->size()) +
              " bytes");
        return;
    }
    // Copies the token out of appleCredential, so this must come before the next line moves that
    // object away.
    cloud::ProviderCredential credential{Provider::apple, *appleCredential.identityToken, *nonce, std::nullopt};
    runtime::spawn(completeSignInWithApple(std::move(appleCredential), std::move(credential)), *services_.loop);
}

void LoginViewModel::authorizationDidFail(std::exception_ptr error) { print("Check error " + describeError(error)); }

Task<void> LoginViewModel::completeSignInWithApple(AppleIDCredential appleCredential, cloud::ProviderCredential credential) {
    return runApple(shared_from_this(), std::move(appleCredential), std::move(credential));
}

Task<void> LoginViewModel::runApple(std::shared_ptr<LoginViewModel> self, AppleIDCredential appleCredential,
                                    cloud::ProviderCredential credential) {
    self->isShowLoader.set(true);
    auto work = self->userHelper.signInWithApple(std::move(appleCredential), std::move(credential));
    SignInResponse response = co_await work;
    self->isShowLoader.set(false);
    self->handleSignInResponse(response);
}

// The flag is cleared first and set again on an error, so it tells how the latest log-in went.
// LoginView reads it to decide whether the quick log-in may start by itself.
void LoginViewModel::handleSignInResponse(const SignInResponse& response) {
    auto& settings = *services_.settings;
    settings.set(isTouchIdFailedKey, false);
    settings.synchronize();
    if (response.error) {
        alert.set(response.errorDescription());
        settings.set(isTouchIdFailedKey, true);
        settings.synchronize();
        return;
    }
    navigate(response);
}

// For e-mail, an unverified address wins over everything else; a verified one logs in only if
// goToOnboard holds false, and goes to sign-up if it holds true or is empty. For other responses
// an empty goToOnboard sends nothing, while true means sign-up and false means log-in.
void LoginViewModel::navigate(const SignInResponse& response) {
    const bool emailWay = response.method == SignInMethod::emailPassword && response.isEmailVerified.has_value();
    if (emailWay) {
        if (!*response.isEmailVerified) {
            navigation.send(LoginNavigation::showEmailAlert());
        } else if (response.goToOnboard == false) {
            navigation.send(LoginNavigation::login(response.user));
        } else {
            navigation.send(LoginNavigation::signup());
        }
        return;
    }
    if (!response.goToOnboard) return;
    navigation.send(*response.goToOnboard ? LoginNavigation::signup() : LoginNavigation::login(response.user));
}

// Ends silently without a keychain or saved credentials, as the person did not ask for this
// log-in. The callback holds the model weakly, so a confirmation that arrives after the screen is
// gone does nothing.
void LoginViewModel::quickLogin() {
    if (!services_.keychain) return;
    auto saved = QuickLogin::savedCredentials(*services_.settings, *services_.keychain);
    if (!saved) return;
    QuickLogin::authenticate(services_, std::move(*saved), [weak = weak_from_this()](QuickLoginCredentials credentials) {
        if (auto self = weak.lock()) self->resumeQuickLogin(std::move(credentials));
    });
}

void LoginViewModel::resumeQuickLogin(QuickLoginCredentials credentials) {
    // Set before the task is queued, so the loader does not depend on when the loop gets round to
    // it.
    isShowLoader.set(true);
    runtime::spawn(runQuickLogin(shared_from_this(), std::move(credentials)), *services_.loop);
}

Task<void> LoginViewModel::runQuickLogin(std::shared_ptr<LoginViewModel> self, QuickLoginCredentials credentials) {
    // Optional because one of the two branches fills it; it always holds a value by the time it is
    // read below.
    std::optional<SignInResponse> response;
    if (credentials.way == QuickLoginCredentials::Way::email) {
        auto work = self->userHelper.signIn(std::move(credentials.email), std::move(credentials.password));
        response = co_await work;
    } else {
        auto work = self->userHelper.signIn(QuickLogin::googleCredential(credentials), std::nullopt, SignInMethod::google);
        response = co_await work;
    }
    self->handleQuickLoginResponse(*response);
    self->isShowLoader.set(false);
}

// handleResponse() returns a text when the attempt counts as failed, and that text becomes the
// alert. An empty result means success and takes the same navigation as an ordinary log-in.
void LoginViewModel::handleQuickLoginResponse(const SignInResponse& response) {
    if (auto failed = QuickLogin::handleResponse(services_, response.error != nullptr)) {
        alert.set(std::move(*failed));
        return;
    }
    navigate(response);
}

Task<void> LoginViewModel::resendVerificationEmail() { return runResend(shared_from_this()); }

Task<void> LoginViewModel::runResend(std::shared_ptr<LoginViewModel> self) {
    self->isShowLoader.set(true);
    std::exception_ptr failure;
    try {
        // A missing account service and a missing account raise the same error, which then takes
        // the path of a refused mail.
        if (!self->services_.auth || !self->services_.auth->currentAccount())
            throw cloud::AuthError(cloud::AuthError::Code::noCurrentAccount);
        auto mailed = self->services_.auth->sendEmailVerification();
        co_await mailed;
    } catch (const runtime::CancelledError&) {
        self->isShowLoader.set(false);
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    self->isShowLoader.set(false);
    // Unlike the log-in operations this one reports failure by throwing, after the loader is off;
    // the caller needs that to choose between the error and the confirmation.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tovrenna

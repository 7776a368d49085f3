/*
 * Lays out the log-in screen and connects it to its view model in both directions. Taps start
 * model operations as tasks on the main loop; the model answers through published values for the
 * loader and error alert, through a navigation signal, and through a callback that asks for a web
 * page to be opened. The navigation signal is listened to only between appearing and disappearing,
 * and the subscription is made before the quick log-in is scheduled. The typed e-mail and password
 * live in the input view and reach the model when the button is tapped.
 */
#include "Tovrenna/onboarding/LoginView.h"

#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/Dispatch.h"
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/onboarding/SignInButtons.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomTextField.h"
#include "Tovrenna/ui/GenericAlert.h"
#include "Tovrenna/ui/GenericLoadingView.h"
#include "Tovrenna/ui/SecureTextField.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace runtime = platform::runtime;
namespace observe = platform::observe;
namespace d = onboardingDestination;

namespace {

// The screen's hold on its model's navigation values, while the screen shows.
struct NavigationListener {
    // Assigning a new value replaces the previous subscription, so repeated showings do not pile
    // up listeners.
    observe::Cancellable subscription;
};

// The resend of the verify-e-mail prompt: "Email has been sent." only when the mail went out.
runtime::Task<void> resend(std::shared_ptr<LoginViewModel> model, ui::StateRef<bool> sent) {
    std::exception_ptr failure;
    try {
        co_await model->resendVerificationEmail();
    } catch (const runtime::CancelledError&) {
        // A cancelled resend is passed on without an alert of either kind, because it says nothing
        // about the mail.
        throw;
    } catch (...) {
        // Kept for after the try block, where exactly one of the two alerts is chosen: the error
        // text, or the confirmation through the sent flag.
        failure = std::current_exception();
    }
    if (failure)
        model->alert.set(describeError(failure));
    else
        sent.set(true);
}

// A provider sign-in starts afresh: the profile cached for onboarding is replaced by an empty one,
// whatever the provider answers.
void replaceCachedProfile(const AppServices& services) {
    // Writes over the last sign-up user in the settings, so data left from an earlier, unfinished
    // onboarding does not carry over into the account the provider returns.
    User::saveLastSignUpUser(*services.settings,
                             User::make(std::string(OnboardingViewModel::placeholderUserID), *services.documents));
}

}  // namespace

ui::View LoginView::body() const {
    auto router = ui::environmentObject<OnboardingRouter>();
    auto store = ui::environmentObject<AppStore>();
    auto shell = ui::environmentObjectIfPresent<ShellServices>();
    // This reference is for use while body() runs. The tap handlers capture the shared store
    // instead and ask it for its services again, which keeps them valid later.
    const AppServices& services = store->services();
    // Kept as view state, so redraws go on using the same model and a log-in under way keeps its
    // loader and alert.
    auto viewModel = ui::stateObject<LoginViewModel>(
        [&] { return LoginViewModel::create(services, shell ? shell->analytics : nullptr); });
    auto showEmailAlert = ui::state<bool>(false);
    auto showEmailVerificationSentAlert = ui::state<bool>(false);
    auto listener = ui::stateObject<NavigationListener>([] { return std::make_shared<NavigationListener>(); });
    // A provider's sign-in page waiting to be opened in a new tab.
    auto page = ui::state<std::optional<std::string>>(std::nullopt);
    runtime::MainLoop* loop = services.loop;
    auto settings = services.settings;

    // First half of opening a provider's page: the model hands over the address, and storing it in
    // view state causes a redraw, in which the overlay further down picks it up. It has to be set
    // before a sign-in starts, since the Google path gives up without a callback.
    viewModel->openURL = [page](std::string url) { page.set(std::move(url)); };

    ui::View content = ui::VStack(
        {
            ui::View(OnBoardingHeaderView{.spacing = 12, .title = "Login", .fontSize = 38, .progress = std::nullopt,
                                          .backButtonAction = {}}),
            ui::VStack(
                {
                    ui::View(LoginLabelAndInputNewView{viewModel}),
                    ui::View(ORView{}),
                    ui::VStack(
                        {
                            ui::View(AppleSignInButtonView{"Continue with Apple",
                                                           [viewModel, store] {
                                                               // The cached profile is replaced before the sign-in
                                                               // starts, so nothing the sign-in stores afterwards
                                                               // can be overwritten by the empty one.
                                                               replaceCachedProfile(store->services());
                                                               viewModel->startSignInWithApple();
                                                           }})
                                .alert(ui::Verbatim{""}, showEmailVerificationSentAlert.binding(),
                                       {okCancelAlertButton({})}, ui::TextContent("Email has been sent.")),
                            ui::View(GoogleSignInButtonView{"Continue with Google",
                                                            [viewModel, store, loop] {
                                                                replaceCachedProfile(store->services());
                                                                runtime::spawn(viewModel->signInWithGoogle(), *loop);
                                                            }})
                                .alert("Please verify email", showEmailAlert.binding(),
                                       {ui::AlertButton{"Resend", ui::ButtonRole::none,
                                                        [viewModel, showEmailVerificationSentAlert, loop] {
                                                            // Passes the state handle, not its value, so the
                                                            // task can raise the "Email has been sent." alert
                                                            // once the mail is out. That alert is attached to
                                                            // the Apple button above, apart from the prompt this
                                                            // button belongs to.
                                                            runtime::spawn(resend(viewModel, showEmailVerificationSentAlert),
                                                                           *loop);
                                                        }},
                                        ui::AlertButton::cancel("Cancel")},
                                       ui::TextContent("Click resend to generate another email verification.")),
                        },
                        ui::HorizontalAlignment::center, 16),
                },
                ui::HorizontalAlignment::center, 31),
        },
        ui::HorizontalAlignment::center, 26);
    content = errorAlert(content.padding(ui::Edges::top, 24).padding(ui::Edges::bottom),
                         ui::bind(viewModel, &LoginViewModel::alert));

    ui::View scroll = ui::ScrollView(content, ui::Axis::vertical, false).trait("scrollBounce", "basedOnSize");
    // The model asks for a page; the window opens each address once.
    if (const auto& url = page.value())
        scroll = scroll.overlay(ui::EmptyView().id(*url).onAppear([open = ui::openURL(*url), page] {
            // The opener was built from the address while drawing, so it no longer depends on the
            // stored value, which the next line clears.
            open();
            // Clearing the state removes the overlay with the next redraw. If the address stayed,
            // the overlay would remain and could open the page again on a later appearance.
            page.set(std::nullopt);
        }));
    ui::View screen = iPadHorizontalPadding(std::move(scroll), 32)
                          .background(ui::ColorView(colors::beige6).ignoresSafeArea())
                          .navigationBarBackButtonHidden()
                          .accessibilityIdentifier("login");
    screen = GenericLoadingView{ui::bind(viewModel, &LoginViewModel::isShowLoader)}.apply(std::move(screen));

    // Turns the model's signals into changes outside it: the current user of the app, the
    // onboarding path or the verification prompt. It captures shared handles by value because it
    // is called long after body() has returned.
    auto onNavigation = [router, store, showEmailAlert](const LoginNavigation& navigation) {
        switch (navigation.kind) {
        case LoginNavigation::Kind::login: store->currentUser.set(navigation.user); break;
        case LoginNavigation::Kind::signup: router->navigate(OnboardingDestination{d::Name{}}); break;
        case LoginNavigation::Kind::showEmailAlert: showEmailAlert.set(true); break;
        case LoginNavigation::Kind::none: break;
        }
    };
    return screen
        .onAppear([viewModel, listener, onNavigation, settings, loop] {
            // Subscribing comes first, so an answer from the quick log-in scheduled below finds a
            // listener. Leaving the screen empties the subscription, and a result arriving after
            // that no longer navigates from here.
            listener->subscription = viewModel->navigation.subscribe(onNavigation);
            // The person's switch (on unless turned off) and the last repeat's outcome decide.
            const bool isTouchIdEnabled = settings->get<bool>(enableTouchIDKey).value_or(true);
            // With neither key stored the values are true and false, so the quick log-in starts.
            // After a failed log-in this one reads true and the start is skipped until a later
            // success stores false again.
            const bool isTouchIdFailed = settings->get<bool>(isTouchIdFailedKey).value_or(false);
            if (isTouchIdEnabled && !isTouchIdFailed)
                dispatchOnMainAfter(*loop, 0.2, [viewModel] { viewModel->quickLogin(); });
        })
        .onDisappear([listener] { listener->subscription = {}; });
}

ui::View LoginLabelAndInputNewView::body() const {
    auto router = ui::environmentObject<OnboardingRouter>();
    auto store = ui::environmentObject<AppStore>();
    auto shell = ui::environmentObjectIfPresent<ShellServices>();
    auto email = ui::state<std::string>(std::string());
    auto password = ui::state<std::string>(std::string());
    auto isShowPassword = ui::state<bool>(false);
    auto model = viewModel;
    // Taken out here so that the button's handler holds just the analytics object; it stays null
    // without ShellServices.
    auto analytics = shell ? shell->analytics : nullptr;
    runtime::MainLoop* loop = store->services().loop;

    return ui::VStack(
        {
            ui::VStack(
                {
                    ui::VStack(
                        {
                            ui::View(CustomTextField{"Email address", email.binding()})
                                .keyboardType(ui::KeyboardType::email)
                                .trait("textContentType", "emailAddress")
                                .trait("autocapitalization", "never")
                                .accessibilityIdentifier("login.email"),
                            ui::View(SecureTextField{"Password", false, password.binding(), isShowPassword.binding()})
                                .accessibilityIdentifier("login.password"),
                        },
                        ui::HorizontalAlignment::center, 16),
                    ui::Button("Login with email",
                               [model, email, password, analytics, loop] {
                                   // Logged before the model checks the input, so a tap with empty
                                   // fields counts as well.
                                   if (analytics) analytics->logEvent("press_login");
                                   // The fields are read at the moment of the tap through their
                                   // state handles, so the model gets what is typed then and not
                                   // what was there at the last redraw.
                                   runtime::spawn(model->login(email.value(), password.value()), *loop);
                               })
                        .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                                    .isShowInfinityWidth = true})
                        .accessibilityIdentifier("login.submit"),
                },
                ui::HorizontalAlignment::center, 24),
            ui::Button(ui::Text("Forgot password?").font(graphik(15, ui::FontWeight::semibold)).foreground(colors::appBlue),
                       [router] { router->navigate(OnboardingDestination{d::ForgotPassword{}}); })
                .accessibilityIdentifier("login.forgotPassword"),
        },
        ui::HorizontalAlignment::center, 26);
}

}  // namespace tovrenna

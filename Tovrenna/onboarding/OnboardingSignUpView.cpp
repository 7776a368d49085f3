/*
 * Composes the account screen from two blocks that share one login model: the fields with their
 * button, and the Apple and Google buttons with the consent line. The blocks only start work on
 * the model and do not look at the result. What comes of it reaches the outer view through the
 * model's alert, its loader flag and a LoginNavigation value, which become the error alert, the
 * loading cover and a route. The consent sheet and the analytics events stay inside the options
 * block and do not pass through the model.
 */
#include "Tovrenna/onboarding/OnboardingSignUpView.h"

#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/ScreenLoginViewModel.h"
#include "Tovrenna/onboarding/SignInButtons.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomTextField.h"
#include "Tovrenna/ui/GenericAlert.h"
#include "Tovrenna/ui/GenericLoadingView.h"
#include "Tovrenna/ui/SecureTextField.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace runtime = platform::runtime;
namespace d = onboardingDestination;

ui::View OnboardingSignUpView::body() const {
    auto router = ui::environmentObject<OnboardingRouter>();
    auto store = ui::environmentObject<AppStore>();
    auto login = screenLoginViewModel();
    // The same shared pointer goes to both blocks and to the bindings below, so an attempt started
    // in either block drives the one alert and the one loader.
    auto model = login.model;

    ui::View column = ui::VStack(
        {
            ui::VStack({ui::View(OnBoardingHeaderView{.spacing = 27, .title = "Create account", .fontSize = 36,
                                                      .progress = std::nullopt, .backButtonAction = {}}),
                        ui::View(OnboardingSignUpInputContainerView{model})},
                       ui::HorizontalAlignment::center, 54),
            ui::View(ORView{}),
            ui::View(OnboardingSignInOptionsView{model}),
        },
        ui::HorizontalAlignment::center, 24);
    // The padding is applied inside the scroll view and moves with the content, while the
    // background is put on the scroll view itself and stays in place.
    column = iPadHorizontalPadding(std::move(column), 32).padding(ui::Edges::top, 20).padding(ui::Edges::bottom);
    ui::View scroll = ui::ScrollView(errorAlert(std::move(column), ui::bind(model, &LoginViewModel::alert)))
                          .trait("scrollBounce", "basedOnSize");
    ui::View screen = scroll.background(ui::ColorView(colors::beige6).ignoresSafeArea())
                          .navigationBarBackButtonHidden()
                          .accessibilityIdentifier("signUp")
                          // The keyboard closes while the loader shows.
                          .onChange(model->isShowLoader.value(), [](const bool&, const bool& showing) {
                              if (showing) ui::Application::shared().endEditing();
                          });
    // Wraps the finished screen, background included, so that the loader belongs to the whole
    // screen and not to the scrolled column. It is bound to the same flag that the keyboard
    // handler watches.
    screen = GenericLoadingView{ui::bind(model, &LoginViewModel::isShowLoader)}.apply(std::move(screen));
    // Turns the model's outcome into a change of screen or of user. Two kinds push a destination;
    // login pushes nothing and hands the user to the store instead, and none changes nothing. The
    // switch has no default label, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added.
    return login.attach(std::move(screen), [router, store](const LoginNavigation& navigation) {
        switch (navigation.kind) {
            case LoginNavigation::Kind::showEmailAlert:
                router->navigate(OnboardingDestination{d::VerifyEmailAlert{}});
                break;
            case LoginNavigation::Kind::signup: router->navigate(OnboardingDestination{d::Name{}}); break;
            case LoginNavigation::Kind::login: store->currentUser.set(navigation.user); break;
            case LoginNavigation::Kind::none: break;
        }
    });
}

// The text states are shared handles: the fields write through their bindings and the button's
// closure reads them at the tap, so signUp gets the text as it stands then and not as it was when
// the view was built.
ui::View OnboardingSignUpInputContainerView::body() const {
    auto store = ui::environmentObject<AppStore>();
    auto email = ui::state<std::string>(std::string());
    auto password = ui::state<std::string>(std::string());
    auto isShowPassword = ui::state<bool>(false);
    runtime::MainLoop* loop = store->services().loop;

    // The button is not disabled for empty fields, unlike Continue on the name and location steps.
    // An incomplete form therefore has to reach the model, which answers it with a message.
    return ui::VStack(
        {
            ui::VStack({ui::View(CustomTextField{"Email address", email.binding()})
                            .keyboardType(ui::KeyboardType::email)
                            .trait("textContentType", "emailAddress")
                            .trait("autocapitalization", "never")
                            .accessibilityIdentifier("signUp.email"),
                        ui::View(SecureTextField{"Create password", false, password.binding(), isShowPassword.binding()})
                            .accessibilityIdentifier("signUp.password")},
                       ui::HorizontalAlignment::center, 16),
            ui::Button("Sign up with email",
                       [model = loginViewModel, email, password, loop] {
                           // Exactly as typed: the model checks for empty fields, nothing is trimmed.
                           runtime::spawn(model->signUp(email.value(), password.value()), *loop);
                       })
                .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                            .isShowInfinityWidth = true})
                .accessibilityIdentifier("signUp.emailButton"),
        },
        ui::HorizontalAlignment::center, 24);
}

ui::View OnboardingSignInOptionsView::body() const {
    auto store = ui::environmentObject<AppStore>();
    // The shell may be absent from the environment. Analytics is then null, which is why each log
    // call tests it first; signing in and opening the pages do not depend on it.
    auto shell = ui::environmentObjectIfPresent<ShellServices>();
    // One optional serves both links: a value selects the page to present, and empty means no
    // sheet. The two pages can therefore not be up at once.
    auto presentSheet = ui::state<std::optional<SheetLinkType>>(std::nullopt);
    std::shared_ptr<platform::cloud::Analytics> analytics = shell ? shell->analytics : nullptr;
    runtime::MainLoop* loop = store->services().loop;
    // Copied out of the member so that the tap handlers own the shared pointer. Naming
    // loginViewModel inside them would capture this, and the view value need not live until a tap.
    auto model = loginViewModel;

    auto link = [](const char* title, const char* identifier, std::function<void()> action) {
        return ui::Text(title).underline().onTapGesture(std::move(action)).accessibilityIdentifier(identifier);
    };
    // The inner row has spacing 0 because the text " and " brings its own blanks. Font and colour
    // are set on the outer stack, so the plain text and both links share them.
    ui::View consent =
        ui::VStack({ui::Text("By joining, I agree to Tovrenna’s"),
                    ui::HStack({link("Terms of Service", "signUp.terms",
                                     [presentSheet] { presentSheet.set(SheetLinkType::termsLink); }),
                                ui::Text(" and "),
                                link("Privacy Policy", "signUp.privacy",
                                     [presentSheet, analytics] {
                                         if (analytics) analytics->logEvent("press_privacy");
                                         presentSheet.set(SheetLinkType::privacyLink);
                                     })},
                               ui::VerticalAlignment::center, 0)},
                   ui::HorizontalAlignment::center, 8)
            .font(graphik(13))
            .foreground(colors::beige1);

    // The sheet is attached to the outer stack, above both links, and is driven by the state that
    // they set.
    return ui::VStack({ui::VStack({ui::View(AppleSignInButtonView{"Sign up with Apple", [model] { model->startSignInWithApple(); }}),
                                   ui::View(GoogleSignInButtonView{"Sign up with Google",
                                                                   [model, loop, analytics] {
                                                                       // Google sign-in is a task and has to be spawned on
                                                                       // the loop, whereas the Apple handler makes a plain
                                                                       // call.
                                                                       runtime::spawn(model->signInWithGoogle(), *loop);
                                                                       // Reached without awaiting the sign-in, so the event
                                                                       // says nothing about whether it succeeded.
                                                                       if (analytics) analytics->logEvent("GID_signin");
                                                                   }})},
                                  ui::HorizontalAlignment::center, 16),
                       std::move(consent)},
                      ui::HorizontalAlignment::center, 20)
        .sheet<SheetLinkType>(presentSheet.binding(), [](const SheetLinkType& type) -> ui::View { return SheetLinkPage{type}; })
        .accessibilityIdentifier("signUp.options");
}

}  // namespace tovrenna

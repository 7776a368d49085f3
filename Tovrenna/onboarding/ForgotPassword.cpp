/*
 * Asks the account service to mail a reset link, then confirms it and offers to send it again.
 * Each screen starts a task on the main loop; the task works through a view model, which publishes
 * a loader flag, an error text and, for the resend, a success flag that the views bind to.
 * Failures are turned into text inside the models, so the views handle no exceptions from a
 * request. The first screen moves on only when its request reports true, and "Done" on the second
 * leads back to the root of the router.
 */
#include "Tovrenna/onboarding/ForgotPassword.h"

#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomTextField.h"
#include "Tovrenna/ui/GenericAlert.h"
#include "Tovrenna/ui/GenericLoadingView.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace cloud = platform::cloud;
namespace runtime = platform::runtime;
namespace d = onboardingDestination;

// Rethrows the stored exception so that the handlers can sort it by type. They are tried from top
// to bottom, so the account error, which may need its text replaced, comes before the general
// case. The pointer must not be null, as rethrowing a null one is undefined; both callers test it
// first.
std::string passwordResetErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const cloud::AuthError& e) {
        if (e.code == cloud::AuthError::Code::internal) return std::string(internalErrorText);
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

std::shared_ptr<ForgotPasswordEmailViewModel> ForgotPasswordEmailViewModel::create(
    std::shared_ptr<cloud::Authentication> auth, std::shared_ptr<cloud::Analytics> analytics) {
    // The constructor is private, so std::make_shared cannot reach it and the object is created
    // with new. It has to be owned by a shared_ptr from the start, because sendPasswordReset()
    // calls shared_from_this().
    return std::shared_ptr<ForgotPasswordEmailViewModel>(new ForgotPasswordEmailViewModel(std::move(auth), std::move(analytics)));
}

runtime::Task<bool> ForgotPasswordEmailViewModel::sendPasswordReset() { return run(shared_from_this()); }

// Static, with the model passed as a shared_ptr: the coroutine keeps its own copy of that pointer,
// so the model survives the wait even if the screen is gone by the time the service answers.
runtime::Task<bool> ForgotPasswordEmailViewModel::run(std::shared_ptr<ForgotPasswordEmailViewModel> self) {
    if (self->analytics_) self->analytics_->logEvent("press_password_reset");
    self->isShowLoader.set(true);
    std::exception_ptr failure;
    try {
        co_await self->auth_->sendPasswordReset(self->email.value());
    } catch (...) {
        // The exception is kept rather than handled here, so success and failure run through the
        // same last lines and the loader is turned off on both paths.
        failure = std::current_exception();
    }
    if (failure) self->errorMsg.set(passwordResetErrorText(failure));
    self->isShowLoader.set(false);
    // A null exception_ptr counts as false, so this gives true exactly when nothing was thrown.
    co_return !failure;
}

std::shared_ptr<ForgotPasswordSuccessViewModel> ForgotPasswordSuccessViewModel::create(
    std::shared_ptr<cloud::Authentication> auth, std::string emailId) {
    return std::shared_ptr<ForgotPasswordSuccessViewModel>(new ForgotPasswordSuccessViewModel(std::move(auth), std::move(emailId)));
}

runtime::Task<void> ForgotPasswordSuccessViewModel::resendPasswordReset() { return run(shared_from_this()); }

// Works like the request above, but sends to the fixed emailId and reports success through
// isResented instead of a result.
runtime::Task<void> ForgotPasswordSuccessViewModel::run(std::shared_ptr<ForgotPasswordSuccessViewModel> self) {
    self->isShowLoader.set(true);
    std::exception_ptr failure;
    try {
        co_await self->auth_->sendPasswordReset(self->emailId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->errorMsg.set(passwordResetErrorText(failure));
    } else {
        // Opens the "Success" alert, which is bound to this flag. The error branch leaves it
        // alone, so one resend never raises both alerts.
        self->isResented.set(true);
    }
    self->isShowLoader.set(false);
}

namespace {

// The background is applied after the paddings, so the beige also fills the margins around the
// column.
ui::View screenFrame(ui::View column) {
    return iPadHorizontalPadding(std::move(column), 32)
        .padding(ui::Edges::bottom)
        .padding(ui::Edges::top, 20)
        .background(ui::ColorView(colors::beige6).ignoresSafeArea());
}

AppButtonStyle wideButton(AppButtonType type) {
    return AppButtonStyle{.type = type, .cornerRadius = 16, .buttonHeight = 64, .isShowInfinityWidth = true};
}

}  // namespace

ui::View ForgotPasswordEmailView::body() const {
    auto router = ui::environmentObject<OnboardingRouter>();
    auto store = ui::environmentObject<AppStore>();
    auto shell = ui::environmentObjectIfPresent<ShellServices>();
    auto viewModel = ui::stateObject<ForgotPasswordEmailViewModel>([&] {
        // Without ShellServices in the environment the model gets no analytics, and the button
        // press is then simply not logged.
        return ForgotPasswordEmailViewModel::create(store->services().auth, shell ? shell->analytics : nullptr);
    });
    runtime::MainLoop* loop = store->services().loop;

    ui::View column = ui::VStack(
        {
            ui::VStack({ui::View(OnBoardingHeaderView{.spacing = 10, .title = "Forgot\npassword", .fontSize = 38, .progress = std::nullopt, .backButtonAction = {}}),
                        ui::Text("Please enter the email address you signed up with.")
                            .font(graphik(17))
                            .foreground(colors::beige1)
                            .multilineTextAlignment(ui::TextAlignment::center)},
                       ui::HorizontalAlignment::center, 10),
            ui::Spacer(),
            ui::View(CustomTextField{"Email address", ui::bind(viewModel, &ForgotPasswordEmailViewModel::email)})
                .keyboardType(ui::KeyboardType::email)
                .trait("textContentType", "emailAddress")
                .trait("autocapitalization", "never")
                .accessibilityIdentifier("forgotPassword.email"),
            ui::Spacer(),
            ui::Button("Continue",
                       [viewModel, router, loop] {
                           // The lambda captures nothing and takes the model and router as
                           // parameters. Parameters are copied into the coroutine and live as long
                           // as it does, whereas captures would belong to the temporary lambda
                           // object and be gone after the first suspension.
                           runtime::spawn(
                               [](std::shared_ptr<ForgotPasswordEmailViewModel> model,
                                  std::shared_ptr<OnboardingRouter> router) -> runtime::Task<void> {
                                   // On false the person stays on this screen, where the error
                                   // alert shows the text the model has just set.
                                   if (co_await model->sendPasswordReset())
                                       router->navigate(OnboardingDestination{d::ForgotPasswordSuccess{model->email.value()}});
                               }(viewModel, router),
                               *loop);
                       })
                .buttonStyle(wideButton(AppButtonType::dark))
                .disabled(viewModel->email.value().empty())
                .accessibilityIdentifier("forgotPassword.continue"),
        },
        ui::HorizontalAlignment::center);
    // The wrappers are applied from the inside out: the framed screen first, then the loader over
    // it, then the error alert around both.
    ui::View screen = screenFrame(std::move(column)).navigationBarBackButtonHidden().accessibilityIdentifier("forgotPassword");
    screen = GenericLoadingView{ui::bind(viewModel, &ForgotPasswordEmailViewModel::isShowLoader)}.apply(std::move(screen));
    return errorAlert(std::move(screen), ui::bind(viewModel, &ForgotPasswordEmailViewModel::errorMsg));
}

ui::View ForgotPasswordSuccessTopButtonView::body() const {
    return ui::HStack({ui::Spacer(),
                       ui::Button(ui::Text("Done").font(graphik(17, ui::FontWeight::semibold)).foreground(colors::appBlue),
                                  [action = doneButtonAction] {
                                      // Calling an empty std::function throws
                                      // std::bad_function_call, so a view made without an action
                                      // ignores the tap.
                                      if (action) action();
                                  })
                           .frame({.height = 40})
                           .accessibilityIdentifier("forgotPasswordSuccess.done")});
}

ui::View ForgotPasswordSuccessView::body() const {
    auto router = ui::environmentObject<OnboardingRouter>();
    auto store = ui::environmentObject<AppStore>();
    auto model = viewModel;
    runtime::MainLoop* loop = store->services().loop;

    // Holds the router and the store by shared pointer, since it runs on a tap long after body()
    // has returned.
    auto done = [router, store] {
        // Leaving must never depend on the sign-out: a failed one still ends the flow.
        try {
            logout(*store);
        } catch (const std::exception& e) {
            if (auto console = store->services().console) console->print(std::string("Sign-out failed: ") + e.what());
        }
        // Placed after the try block so that it runs whether logout() returned or threw a standard
        // exception.
        router->navigateToRoot();
    };
    ui::View column = ui::VStack(
        {
            ui::View(ForgotPasswordSuccessTopButtonView{done}),
            ui::Spacer(),
            ui::View(SuccessView{"Email sent", "You’ll receive a reset link if the email you provided is registered"}),
            ui::Spacer(),
            ui::Spacer(),
            ui::Button("Resend", [model, loop] { runtime::spawn(model->resendPasswordReset(), *loop); })
                .buttonStyle(wideButton(AppButtonType::light))
                .accessibilityIdentifier("forgotPasswordSuccess.resend")
                .alert("Success", ui::bind(model, &ForgotPasswordSuccessViewModel::isResented),
                       {okCancelAlertButton({})}, "Email resend successfully"),
        },
        ui::HorizontalAlignment::center);
    ui::View screen =
        screenFrame(std::move(column)).navigationBarBackButtonHidden().accessibilityIdentifier("forgotPasswordSuccess");
    screen = GenericLoadingView{ui::bind(model, &ForgotPasswordSuccessViewModel::isShowLoader)}.apply(std::move(screen));
    return errorAlert(std::move(screen), ui::bind(model, &ForgotPasswordSuccessViewModel::errorMsg));
}

ui::View ForgotPasswordSuccessScreen::body() const {
    auto store = ui::environmentObject<AppStore>();
    // The model is made from the address here and kept as view state, so a redraw keeps the loader
    // and alert flags of a resend under way. ForgotPasswordSuccessView itself just uses the model
    // it is handed.
    auto model = ui::stateObject<ForgotPasswordSuccessViewModel>(
        [&] { return ForgotPasswordSuccessViewModel::create(store->services().auth, emailId); });
    return ForgotPasswordSuccessView{model};
}

ui::View SuccessView::body() const {
    // The texts are gathered in a list because the second one is optional. Without a subtitle the
    // inner stack holds the title alone, and its spacing of 16 has nothing to separate.
    std::vector<ui::View> texts{ui::Text(ui::LocalizedKey{title}).font(graphik(36, ui::FontWeight::medium))};
    if (subTitle)
        texts.push_back(ui::Text(ui::LocalizedKey{*subTitle}).font(graphik(17)).lineSpacing(8).lineLimit(std::nullopt));
    return ui::VStack({ui::Image(ui::Asset{"successCheckmark"})
                           .resizable()
                           .aspectRatio(ui::ContentMode::fit)
                           .frame({.height = 208}),
                       ui::VStack(std::move(texts), ui::HorizontalAlignment::center, 16).foreground(colors::beige1)},
                      ui::HorizontalAlignment::center, 0)
        .multilineTextAlignment(ui::TextAlignment::center)
        .accessibilityIdentifier("successView");
}

}  // namespace tovrenna

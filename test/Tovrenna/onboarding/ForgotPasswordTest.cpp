// The password-reset request and its confirmation, driven as a person would on local accounts
// with the outbox.

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/ForgotPassword.h"
#include "platform/cloud/FaultInjectingAuthentication.h"

#include "test/Tovrenna/onboarding/OnboardingScreenFixture.h"

#include <gtest/gtest.h>

using namespace tovrenna;
using namespace tovrenna::testing;
namespace d = onboardingDestination;
using Op = cloud::FaultInjectingAuthentication::Operation;
using Code = cloud::AuthError::Code;

namespace {

// Starts from one local account that is signed out, and shows the reset screens through a small
// destination table of its own.
class ForgotPasswordTest : public OnboardingScreenFixture {
protected:
    void SetUp() override {
        OnboardingScreenFixture::SetUp();
        run(localAuth->createAccount("ann@example.org", "ann-password"));
        localAuth->signOut();
    }
    // The path begins with the log-in and the reset request, so its size is 2 before a mail goes
    // out and 3 once the confirmation is pushed. The log-in itself is drawn as the plain text
    // "other", since these tests never look at it.
    void showRequest() {
        ui::DestinationRegistry screens;
        screens.add<OnboardingDestination>([this](const OnboardingDestination& destination) -> ui::View {
            if (std::holds_alternative<d::ForgotPassword>(destination.value)) return ForgotPasswordEmailView{};
            // The address travels inside the destination, which is how the confirmation screen
            // knows where to send the mail again.
            if (auto* sent = std::get_if<d::ForgotPasswordSuccess>(&destination.value))
                return ForgotPasswordSuccessScreen{sent->emailId};
            return ui::Text("other");
        });
        show(std::move(screens), {OnboardingDestination{d::Login{}}, OnboardingDestination{d::ForgotPassword{}}});
    }
    const ui::Query email = ui::byKind(ui::NodeKind::textField);
    const ui::Query proceed = ui::byIdentifier("forgotPassword.continue");
    const ui::Query resend = ui::byIdentifier("forgotPasswordSuccess.resend");
    const ui::Query done = ui::byIdentifier("forgotPasswordSuccess.done");
};

TEST_F(ForgotPasswordTest, AMailedResetPushesTheConfirmationWithTheAddressAsTypedAndResendsToIt) {
    showRequest();
    EXPECT_FALSE(driver->tryTap(proceed));  // nothing typed yet
    driver->type(email, "ann@example.org");
    driver->tap(proceed);
    driver->update();
    ASSERT_EQ(path().size(), 3u);
    EXPECT_EQ(path().back(), (OnboardingDestination{d::ForgotPasswordSuccess{"ann@example.org"}}));
    EXPECT_EQ(mails(), 1u);
    EXPECT_EQ(events("press_password_reset"), 1u);
    EXPECT_TRUE(driver->exists(ui::byText("Email sent")));

    for (int round = 0; round < 2; ++round) {  // each resend that succeeds says so again
        driver->tap(resend);
        driver->update();
        // An alert is given as "title|message". Comparing with a list of one also shows that no
        // second alert is waiting.
        EXPECT_EQ(alertMessages(), std::vector<std::string>{"Success|Email resend successfully"});
        driver->pressAlertButton("Ok");
        EXPECT_TRUE(alertMessages().empty());
    }
    // One mail from the request and one from each of the two resends.
    EXPECT_EQ(mails(), 3u);
    EXPECT_EQ(events("press_password_reset"), 1u);  // the confirmation logs nothing
}

TEST_F(ForgotPasswordTest, FailuresShowTheirTextAndKeepTheTypedAddress) {
    struct Case {
        const char* typed;
        std::optional<Code> injected;
        const char* message;
    };
    // The first two rows need no injected fault, because the account service itself refuses the
    // text. The leading blank in the first row shows that the screen does not trim what was typed.
    // The other two rows use a valid address, so the injected fault alone decides the message.
    const Case cases[] = {
        {" Ann@Example.org", std::nullopt, "The email address is badly formatted."},
        {" ", std::nullopt, "The email address is badly formatted."},  // a space alone enables the button
        {"ann@example.org", Code::internal, "internal error occurred please try again later."},
        {"ann@example.org", Code::unavailable, "The account service is not available. Please try again."},
    };
    showRequest();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The fault must be armed before the tap, since the tap is what makes the call.
        if (c.injected) auth->failNext(Op::sendPasswordReset, cloud::AuthError(*c.injected));
        driver->type(email, c.typed);
        driver->tap(proceed);
        driver->update();
        EXPECT_EQ(alertMessages(), std::vector<std::string>{std::string("Error|") + c.message});
        driver->pressAlertButton("Ok");
        EXPECT_EQ(driver->find(email).text(), c.typed);
        // Still the log-in and the request: a failure pushes nothing, and the typed text stays so
        // the person can correct it.
        EXPECT_EQ(path().size(), 2u);
        EXPECT_FALSE(driver->exists(ui::byText("Loading...")));
    }
    EXPECT_EQ(mails(), 0u);
    // The event is logged for a tap whatever comes of it, so four failed requests give four events
    // and no mail.
    EXPECT_EQ(events("press_password_reset"), std::size(cases));
}

TEST_F(ForgotPasswordTest, AnAddressWithCapitalsGoesOnUnchanged) {
    showRequest();
    driver->type(email, "Ann@Example.ORG");
    driver->tap(proceed);
    driver->update();
    // The account was created in lower case, yet the request succeeds and the confirmation carries
    // the spelling that was typed, not a lower-cased one.
    EXPECT_EQ(path().back(), (OnboardingDestination{d::ForgotPasswordSuccess{"Ann@Example.ORG"}}));
}

TEST_F(ForgotPasswordTest, AFailedResendShowsTheErrorAndNoSuccess) {
    showRequest();
    driver->type(email, "ann@example.org");
    driver->tap(proceed);
    // Armed after the request's tap, so the first mail goes out and the resend is the call that
    // meets the fault.
    auth->failNext(Op::sendPasswordReset, cloud::AuthError(Code::internal));
    driver->tap(resend);
    driver->update();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Error|internal error occurred please try again later."});
    driver->pressAlertButton("Ok");
    // Closing the error must not reveal a success alert behind it.
    EXPECT_TRUE(alertMessages().empty());
}

// Leaving must not hang on the sign-out: "Done" reaches the welcome screen even when it throws.
TEST_F(ForgotPasswordTest, DoneEmptiesThePathAndSignsOutEvenWhenTheSignOutFails) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        // Empties the path left by the round before, so both rounds start alike.
        router->navigateToRoot();
        // Someone must be signed in, or the check of the account at the end would say nothing
        // about the sign-out.
        run(localAuth->signIn("ann@example.org", "ann-password"));
        if (failing) auth->failNext(Op::signOut, cloud::AuthError(Code::unavailable));
        showRequest();
        driver->type(email, "ann@example.org");
        driver->tap(proceed);
        driver->tap(done);
        driver->update();
        EXPECT_TRUE(path().empty());
        EXPECT_TRUE(driver->exists(ui::byIdentifier("welcomeRoot")));
        EXPECT_FALSE(store->currentUser.value().has_value());
        // In the failing round the account is still signed in although the welcome screen is
        // showing and there is no current user. The screens therefore must not take an empty path
        // as proof that the account is signed out.
        EXPECT_EQ(localAuth->currentAccount().has_value(), failing);  // a refused sign-out leaves it
    }
}

}  // namespace

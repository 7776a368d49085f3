/*
 * Pins down the JSON form, equality and hash of the onboarding destinations, and how the router
 * changes its navigation path. The coding tests share one parse-and-decode helper and compare with
 * literal JSON, so a mistake made alike in writing and reading still shows. The router test needs
 * no screen: it reads the published path and its change counter directly. Each test builds its own
 * values, so the tests can run in any order.
 */
#include "Tovrenna/onboarding/OnboardingRouter.h"

#include "platform/json/Parser.h"
#include "platform/json/Writer.h"

#include <gtest/gtest.h>

using namespace tovrenna;
namespace json = platform::json;
namespace d = tovrenna::onboardingDestination;

namespace {

OnboardingDestination decode(const char* text) { return decodeOnboardingDestination(json::parse(text)); }

TEST(OnboardingRouterCoding, EveryCaseRoundTripsInTheOneKeyForm) {
    // The list is written by hand and nothing derives it from the type, so a new destination case
    // goes unchecked until it gets a row here.
    const std::vector<std::pair<OnboardingDestination, const char*>> cases = {
        {{d::Login{}}, R"({"login":{}})"},
        {{d::ForgotPassword{}}, R"({"forgotPassword":{}})"},
        {{d::ForgotPasswordSuccess{"ann@example.org"}}, R"({"forgotPasswordSuccess":{"emailId":"ann@example.org"}})"},
        {{d::Register{}}, R"({"register":{}})"},
        {{d::VerifyEmailAlert{}}, R"({"verifyEmailAlert":{}})"},
        {{d::Name{}}, R"({"name":{}})"},
        {{d::Location{}}, R"({"location":{}})"},
        {{d::BirthDateAndAge{}}, R"({"birthDateAndAge":{}})"},
        {{d::Goal{}}, R"({"goal":{}})"},
        {{d::Recommendation{}}, R"({"recommendation":{}})"},
        {{d::Success{}}, R"({"success":{}})"},
        {{d::ReferralCode{}}, R"({"referralCode":{}})"},
        {{d::ReferralCodeSuccess{}}, R"({"referralCodeSuccess":{}})"},
    };
    for (const auto& [destination, text] : cases) {
        SCOPED_TRACE(text);
        // The written text is compared whole, so extra white space or a second key fails as much
        // as a wrong name.
        EXPECT_EQ(json::write(encodeDestination(destination)), text);
        EXPECT_EQ(decode(text), destination);
    }
}

TEST(OnboardingRouterCoding, DecodingTable) {
    struct Case {
        const char* text;
        std::optional<OnboardingDestination> decoded;  // none: fails
        const char* error;                             // the failure's description, when it is ours
    };
    // Only known keys count towards the one that is expected: "Login" is unknown because of its
    // capital and gives zero, login with name gives two, and name beside "unknown" gives one and
    // decodes.
    const std::vector<Case> cases = {
        {"{}", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"login":{},"name":{}})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"Login":{}})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"name":{},"unknown":7})", OnboardingDestination{d::Name{}}, nullptr},
        {R"({"login":{"stray":true}})", OnboardingDestination{d::Login{}}, nullptr},
        {R"({"forgotPasswordSuccess":{"emailId":"a@b.c","extra":1}})",
         OnboardingDestination{d::ForgotPasswordSuccess{"a@b.c"}}, nullptr},
        {R"({"forgotPasswordSuccess":{}})", std::nullopt, nullptr},  // the e-mail is missing
        {R"({"forgotPasswordSuccess":{"emailId":42}})", std::nullopt, nullptr},
        {R"({"login":true})", std::nullopt, nullptr},  // the payload must be an object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.decoded) {
            EXPECT_EQ(decode(c.text), *c.decoded);
            continue;
        }
        // ADD_FAILURE does not throw, so a row that wrongly decodes is reported and the loop goes
        // on. An exception of another type is not caught here and fails the whole test.
        try {
            decode(c.text);
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& e) {
            // Without an expected text only the exception's type is checked.
            if (c.error) {
                EXPECT_EQ(e.description, c.error);
            }
        }
    }
}

TEST(OnboardingRouterCoding, EqualityAndHashFollowTheCaseAndTheEmail) {
    const OnboardingDestination ann{d::ForgotPasswordSuccess{"ann@example.org"}};
    const OnboardingDestination bo{d::ForgotPasswordSuccess{"bo@example.org"}};
    std::hash<OnboardingDestination> hash;
    EXPECT_NE(ann, bo);
    EXPECT_EQ(ann, (OnboardingDestination{d::ForgotPasswordSuccess{"ann@example.org"}}));
    EXPECT_EQ(hash(ann), hash(OnboardingDestination{d::ForgotPasswordSuccess{"ann@example.org"}}));
    // A hash may collide for unequal values, so this holds for the chosen addresses and not as a
    // general rule. A changed hash could fail here while equality is still right.
    EXPECT_NE(hash(ann), hash(bo));
    EXPECT_NE(OnboardingDestination{d::Login{}}, OnboardingDestination{d::Register{}});
    EXPECT_NE(hash(OnboardingDestination{d::Login{}}), hash(OnboardingDestination{d::Register{}}));
    EXPECT_STREQ(ann.caseName(), "forgotPasswordSuccess");
}

TEST(OnboardingRouter, PushesAndReturnsToTheWelcomeScreenInOneChange) {
    auto router = OnboardingRouter::create();
    // Reads the counter anew on each call, so every expectation sees the total since the router
    // was created.
    auto changes = [&router] { return router->navigationPath.changeCount(); };

    router->navigateToRoot();
    EXPECT_TRUE(router->navigationPath.value().empty());
    EXPECT_EQ(changes(), 0u) << "an empty path stays as it is";

    router->navigate(OnboardingDestination{d::Login{}});
    router->navigate(OnboardingDestination{d::ForgotPassword{}});
    router->navigate(OnboardingDestination{d::ForgotPasswordSuccess{"ann@example.org"}});
    ASSERT_EQ(router->navigationPath.value().size(), 3u);
    EXPECT_EQ(*router->navigationPath.value().back().as<OnboardingDestination>(),
              (OnboardingDestination{d::ForgotPasswordSuccess{"ann@example.org"}}));
    EXPECT_EQ(changes(), 3u);

    // The three entries must go in a single assignment, taking the count from 3 to 4. Popping them
    // one by one would give 6 and make observers see the screens in between.
    router->navigateToRoot();
    EXPECT_TRUE(router->navigationPath.value().empty());
    EXPECT_EQ(changes(), 4u);
}

}  // namespace

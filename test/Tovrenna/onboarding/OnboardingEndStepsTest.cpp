// The last onboarding steps through the welcome screen's own destination table, driven as a
// person would on the real stores (in-memory SQLite and settings, local accounts, manual clock):
// goal, recommendation, success and the referral branch.

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnboardingGoalView.h"
#include "Tovrenna/onboarding/ReferralCode.h"
#include "Tovrenna/onboarding/WelcomeView.h"
#include "platform/ui/HtmlRenderer.h"

#include "test/Tovrenna/onboarding/OnboardingScreenFixture.h"

#include <gtest/gtest.h>

using namespace tovrenna;
using namespace tovrenna::testing;
namespace d = onboardingDestination;
using DocOp = cloud::FaultInjectingDocumentStore::Operation;

namespace {

// Destinations compare by value, so the same constants serve both to push a step and to state the
// expected path.
const OnboardingDestination goal{d::Goal{}}, recommendation{d::Recommendation{}}, success{d::Success{}},
    referral{d::ReferralCode{}}, referralSuccess{d::ReferralCodeSuccess{}};

// Texts people type that must come back exactly and never act as markup.
const std::vector<std::string>& hostileTexts() {
    // Between them the samples cover markup, sheer length, right-to-left text, and characters
    // outside the basic plane beside quotes and an ampersand already written as an entity. That
    // last one must come back as typed, neither decoded nor escaped a second time in what is
    // stored.
    static const std::vector<std::string> texts{
        "<img src=x onerror=alert(1)><b>bold</b>",
        std::string(10000, 'w'),
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",  // Hebrew, right to left
        "\xF0\x9F\x98\x8A \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB &amp; \"quotes\"",
    };
    return texts;
}

// Shows steps through the welcome screen's own destination table and reads the results back from
// the screen, the model and the settings.
class OnboardingEndStepsTest : public OnboardingScreenFixture {
protected:
    void showSteps(std::vector<OnboardingDestination> first) {
        show(WelcomeView::destinations(router, onboarding), std::move(first));
    }
    // Starts a visit on a new model that already holds the given goals. They must be set before
    // the screen is shown, because it works out its choice from the model when it opens.
    void showSteps(std::vector<OnboardingDestination> first, std::vector<std::string> coreValues) {
        onboarding = OnboardingViewModel::create(store->services());
        onboarding->user.modify([&](User& u) { u.coreValues = std::move(coreValues); });
        showSteps(std::move(first));
    }
    void toggle(std::string_view goalText) { driver->toggle(ui::byIdentifier("goal." + std::string(goalText))); }
    // Lists the chosen goals in the order the screen offers them and not in the order they were
    // chosen. A stored list of "Other", "Home life" therefore reads back as "Home life", "Other".
    std::vector<std::string> selected() {
        std::vector<std::string> out;
        for (std::string_view g : OnboardingGoalView::goals)
            if (driver->find(ui::byIdentifier("goal." + std::string(g)))->isOn) out.emplace_back(g);
        return out;
    }
    bool getStartedEnabled() { return driver->find(ui::byIdentifier("goal.getStarted")).isEnabled(); }
    // Empty both when no profile is cached and when the cached one has no goals, so it cannot tell
    // these two apart.
    std::optional<std::vector<std::string>> savedGoals() {
        auto saved = User::loadLastSignUpUser(*settings);
        return saved ? saved->coreValues : std::nullopt;
    }
    // An empty optional means that the field is not on the screen, while an empty string means
    // that it is shown with nothing in it.
    std::optional<std::string> customText() {
        auto field = driver->tryFind(ui::byKind(ui::NodeKind::textField));
        if (!field) return std::nullopt;
        return field->text();
    }
    // Updates first, so the page shows the latest state and not the tree from before the last
    // change.
    std::string page() { return ui::renderHTML(*driver->update()); }
    std::optional<User> currentUserSetting() {
        auto data = settings->data("User");
        if (!data) return std::nullopt;
        // The setting holds JSON as raw bytes. The view points into the local data, which outlives
        // the parsing.
        return User::fromJSON(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    }

    const ui::Query customField = ui::byKind(ui::NodeKind::textField);
    const ui::Query getStarted = ui::byIdentifier("goal.getStarted");
};

TEST_F(OnboardingEndStepsTest, GoalsAreStoredInTheOrderChosenWithTheFreeTextLast) {
    showSteps({goal});
    EXPECT_FALSE(getStartedEnabled());
    toggle("Health");
    EXPECT_TRUE(getStartedEnabled());
    EXPECT_FALSE(driver->exists(customField));
    toggle("Other");  // the field opens and needs a character, whatever else is chosen
    ASSERT_TRUE(driver->exists(customField));
    EXPECT_FALSE(getStartedEnabled());
    driver->type(customField, " ");
    EXPECT_TRUE(getStartedEnabled());  // a blank counts
    driver->type(customField, "Sleep better");
    driver->tap(getStarted);
    // The model and the cached profile hold the same list: the goals as chosen, then the free text
    // as one more entry.
    EXPECT_EQ(onboarding->user.value().coreValues, (std::vector<std::string>{"Health", "Other", "Sleep better"}));
    EXPECT_EQ(savedGoals(), (std::vector<std::string>{"Health", "Other", "Sleep better"}));
    EXPECT_EQ(path().back(), recommendation);
    EXPECT_FALSE(stored(std::string(User::collection), *onboarding->user.value().key));  // nothing reaches the cloud yet

    // Back from the recommendation: each goal is still chosen once and the same list is stored.
    router->navigationPath.modify([](auto& p) { p.pop_back(); });
    // The goal screen opens again with the free text already stored in the model.
    driver->update();
    EXPECT_EQ(customText(), "Sleep better");
    driver->tap(getStarted);
    // Going on a second time replaces the list. If it were extended, the free text or the goals
    // would appear twice.
    EXPECT_EQ(savedGoals(), (std::vector<std::string>{"Health", "Other", "Sleep better"}));
}

TEST_F(OnboardingEndStepsTest, DeselectingOtherHidesItsTextAndReselectingMovesAGoalToTheEnd) {
    showSteps({goal});
    toggle("Other");
    driver->type(customField, "kept but not stored");
    toggle("Home life");
    toggle("Other");  // off: the field goes, its text stays
    EXPECT_FALSE(driver->exists(customField));
    // The list stands at "Home life" here. This line makes it "Home life", "Stressful work"; the
    // next takes "Home life" out and the one after puts it back at the end. That gives "Stressful
    // work", "Home life".
    toggle("Stressful work");
    toggle("Home life");
    toggle("Home life");
    driver->tap(getStarted);
    // "Other" is off, so its text is left out of the stored list although the screen still holds
    // it.
    EXPECT_EQ(savedGoals(), (std::vector<std::string>{"Stressful work", "Home life"}));

    router->navigationPath.modify([](auto& p) { p.pop_back(); });
    toggle("Other");
    // The goal screen stayed on the path below the recommendation, so its unsaved text is still
    // there.
    EXPECT_EQ(customText(), "kept but not stored");
}

TEST_F(OnboardingEndStepsTest, ANewVisitRestoresTheChoiceAndAFreeTextEqualToAGoalComesBackAsThatGoal) {
    struct Case {
        std::vector<std::string> stored;
        std::vector<std::string> selected;
        std::optional<std::string> field;  // nullopt: no field shown
    };
    // The stored list does not mark which entry was free text. In the second row "Home life" was
    // typed under "Other", but it equals an offered goal, so it comes back as that goal and the
    // field is left empty. In the first row "Sleep better" matches no goal and goes back into the
    // field.
    const Case cases[] = {
        {{"Health", "Other", "Sleep better"}, {"Health", "Other"}, "Sleep better"},
        {{"Other", "Home life"}, {"Home life", "Other"}, ""},  // the goal is chosen, the field stays empty
        {{"Complicated relationships"}, {"Complicated relationships"}, std::nullopt},
        {{}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.empty() ? "nothing stored" : c.stored.back());
        router->navigateToRoot();
        showSteps({goal}, c.stored);
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(customText(), c.field);
    }
    // The goal that came back from the free text needs a new free text before going on.
    router->navigateToRoot();
    showSteps({goal}, {"Other", "Home life"});
    // "Other" is chosen and its field is empty, which keeps the button disabled even though
    // another goal is chosen.
    EXPECT_FALSE(getStartedEnabled());
}

TEST_F(OnboardingEndStepsTest, FreeTextIsStoredAsTypedAndShownAsText) {
    for (const std::string& text : hostileTexts()) {
        SCOPED_TRACE(text.substr(0, 40));
        router->navigateToRoot();
        // The cached profile goes as well as the model, so nothing from the text before can be
        // restored into this round.
        settings->remove("LastSignUpUser");
        onboarding = nullptr;
        showSteps({goal});
        toggle("Other");
        driver->type(customField, text);
        driver->tap(getStarted);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the text of ten thousand
        // characters.
        EXPECT_TRUE(savedGoals() == (std::vector<std::string>{"Other", text}));

        // As after a restart: the profile comes back from "LastSignUpUser", the text with it.
        router->navigateToRoot();
        // Just the model is dropped this time. The cached profile stays, so it is the one place
        // the text can come back from.
        onboarding = nullptr;
        showSteps({goal});
        EXPECT_TRUE(customText() == text);
        const std::string html = page();
        // The raw tags must not appear anywhere in the page; the sample may be there in escaped
        // form alone.
        EXPECT_EQ(html.find("<img src=x"), std::string::npos);
        EXPECT_EQ(html.find("<b>bold"), std::string::npos);
        // The markup sample is the one that begins with this character, so it alone has an escaped
        // form to look for.
        if (text.front() == '<') {
            EXPECT_NE(html.find("&lt;img src=x"), std::string::npos);
        }
    }
}

TEST_F(OnboardingEndStepsTest, TheRecommendationRefusesBackAndGetStartedForThreeSeconds) {
    // With one known key in the settings, the list of keys at the end shows whether the screen
    // wrote anything.
    settings->set("Marker", std::string("untouched"));
    showSteps({goal, recommendation});
    // A copy taken before the screen does its work, to be compared with the model at the end.
    const User working = onboarding->user.value();
    const ui::Query back = ui::byIdentifier("header.back"), proceed = ui::byIdentifier("recommendation.getStarted");
    EXPECT_TRUE(driver->exists(ui::byText("Suggesting\nexercises for you.")));
    EXPECT_FALSE(driver->tryTap(back));
    EXPECT_FALSE(driver->tryTap(proceed));
    // At 2999 ms both buttons still refuse; one more millisecond makes 3000 and the panel goes.
    // This fixes the limit exactly.
    driver->advance(std::chrono::milliseconds(2999));
    EXPECT_FALSE(driver->tryTap(back));
    EXPECT_FALSE(driver->tryTap(proceed));
    EXPECT_EQ(path().size(), 2u);
    driver->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(driver->exists(ui::byText("Suggesting\nexercises for you.")));
    EXPECT_TRUE(driver->exists(ui::byText("Daily journaling")));
    EXPECT_TRUE(driver->exists(ui::byText("Inspiring exercises")));

    // Back pops it; the next push shows the panel again.
    driver->tap(back);
    EXPECT_EQ(path(), std::vector<OnboardingDestination>{goal});
    // A new push makes a new screen, so the wait starts from zero and the time already spent does
    // not count.
    router->navigate(recommendation);
    EXPECT_FALSE(driver->tryTap(proceed));
    driver->advance(std::chrono::seconds(3));
    driver->tap(proceed);
    EXPECT_EQ(path(), (std::vector<OnboardingDestination>{goal, recommendation, success}));
    EXPECT_EQ(onboarding->user.value(), working);  // reads and writes nothing
    EXPECT_EQ(settings->keys(), std::vector<std::string>{"Marker"});
}

// Adds an account that stays signed in, since the steps tested here save the user under its uid.
class OnboardingEndTest : public OnboardingEndStepsTest {
protected:
    void SetUp() override {
        OnboardingEndStepsTest::SetUp();
        uid = run(localAuth->createAccount("new@example.org", "new-password")).uid;
    }
    // A working user as the earlier steps leave it.
    void walkedSteps() {
        // A new model is filled and then cached, so both hold the same profile. Call this before
        // showSteps(), which hands the current model to the destination table.
        onboarding = OnboardingViewModel::create(store->services());
        onboarding->user.modify([](User& u) {
            u.firstName = "Ann";
            u.lastName = "Lee";
            u.coreValues = std::vector<std::string>{"Health"};
        });
        User::saveLastSignUpUser(*settings, onboarding->user.value());
    }
    // Looks the document up by the working user's key, so a model with a key must exist.
    std::optional<json::Object> userDocument() { return stored(std::string(User::collection), *onboarding->user.value().key); }

    std::string uid;
};

TEST_F(OnboardingEndTest, ExploreSavesTheUserAndMakesItCurrentAFailedSaveStaysSilently) {
    walkedSteps();
    showSteps({success});
    EXPECT_TRUE(driver->exists(ui::byText("Your journey")));
    EXPECT_TRUE(driver->exists(ui::byText("starts now")));

    // Fails the write of the document, the step on which all the rest depends.
    documents->failNext(DocOp::set, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    driver->tap(ui::byIdentifier("onboardingSuccess.explore"));
    EXPECT_TRUE(driver->presentations().empty());  // no message
    // After a failed save nothing has moved: no current user, no "User" setting, and the cached
    // profile is still there to try again with.
    EXPECT_FALSE(store->currentUser.value());
    EXPECT_FALSE(settings->contains("User"));
    EXPECT_TRUE(settings->contains("LastSignUpUser"));
    EXPECT_FALSE(userDocument());
    EXPECT_EQ(path(), std::vector<OnboardingDestination>{success});

    driver->tap(ui::byIdentifier("onboardingSuccess.explore"));  // the next tap tries again
    ASSERT_TRUE(store->currentUser.value());
    // walkedSteps() sets no uid, so this one comes from the signed-in account.
    EXPECT_EQ(store->currentUser.value()->userID, uid);
    EXPECT_EQ(store->currentUser.value()->firstName, "Ann");
    // Once the save succeeds, the cached sign-up profile is gone and "User" takes its place.
    EXPECT_FALSE(settings->contains("LastSignUpUser"));
    ASSERT_TRUE(settings->contains("User"));
    EXPECT_EQ(currentUserSetting()->userID, uid);
    ASSERT_TRUE(userDocument());
    EXPECT_EQ(userDocument()->find("UserID")->asString(), uid);
    EXPECT_EQ(userDocument()->find("FirstName")->asString(), "Ann");
}

TEST_F(OnboardingEndTest, AReferralCodeIsRecordedAsTypedAndDoneEndsTheOnboardingWithIt) {
    walkedSteps();
    showSteps({success});
    driver->tap(ui::byIdentifier("onboardingSuccess.referral"));
    EXPECT_EQ(path(), (std::vector<OnboardingDestination>{success, referral}));
    EXPECT_FALSE(userDocument());  // the question saves nothing

    const ui::Query apply = ui::byIdentifier("referral.apply");
    EXPECT_FALSE(driver->tryTap(apply));
    driver->type(customField, " Spring24 ");  // blanks and case are kept
    driver->tap(apply);
    EXPECT_FALSE(driver->exists(ui::byIdentifier("referral.mismatch")));  // no list: nothing to check against
    EXPECT_EQ(path().back(), referralSuccess);
    // Applying records the code in the cached profile at once, before any document is written.
    EXPECT_EQ(User::loadLastSignUpUser(*settings)->referral, " Spring24 ");
    EXPECT_TRUE(driver->exists(ui::byText("Referral\napplied")));
    EXPECT_FALSE(driver->exists(ui::byIdentifier("header.back")));  // no way back

    documents->failNext(DocOp::set, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    driver->tap(ui::byIdentifier("referralSuccess.done"));
    EXPECT_TRUE(driver->presentations().empty());
    EXPECT_FALSE(store->currentUser.value());
    // The failed save must not lose the code, or the second tap below would save a user without
    // it.
    EXPECT_EQ(User::loadLastSignUpUser(*settings)->referral, " Spring24 ");

    driver->tap(ui::byIdentifier("referralSuccess.done"));
    ASSERT_TRUE(store->currentUser.value());
    EXPECT_EQ(store->currentUser.value()->referral, " Spring24 ");
    // The code has reached the current user and the stored document unchanged, blanks included.
    EXPECT_EQ(userDocument()->find("Referral")->asString(), " Spring24 ");
    EXPECT_FALSE(settings->contains("LastSignUpUser"));
    EXPECT_TRUE(settings->contains("User"));
}

TEST_F(OnboardingEndTest, BackFromTheReferralStepWithoutApplyingKeepsTheReferralAsItWas) {
    walkedSteps();
    showSteps({success, referral});
    driver->type(customField, "NOT-APPLIED");
    driver->tap(ui::byIdentifier("header.back"));
    EXPECT_EQ(path(), std::vector<OnboardingDestination>{success});
    // Typing alone does not touch the model; the code is recorded on applying.
    EXPECT_EQ(onboarding->user.value().referral, std::nullopt);
    driver->tap(ui::byIdentifier("onboardingSuccess.referral"));
    EXPECT_EQ(customText(), "");  // a new screen starts empty
}

TEST_F(OnboardingEndTest, WithAListOfCodesAnUnknownCodeShowsTheCaptionAndRecordsNothing) {
    ServiceConfig c = config();
    // The list is split at the commas, the entries are trimmed and the empty one at the end is
    // dropped, which leaves SPRING24 and FRIENDS.
    c.set(ServiceSetting::referralCodes, "SPRING24, FRIENDS ,");
    // Installed before the screens are shown, so the check finds the list.
    ServiceConfig::install(c);
    walkedSteps();
    showSteps({success, referral});
    const ui::Query apply = ui::byIdentifier("referral.apply"), caption = ui::byText(std::string(referralMismatchText));
    EXPECT_FALSE(driver->exists(caption));

    // In turn: wrong case, a leading blank, part of a code, the whole list as one text, and a lone
    // comma. Blanks are trimmed from the list's entries but not from what the person types.
    for (const char* refused : {"spring24", " SPRING24", "SPRING", "SPRING24, FRIENDS", ","}) {
        SCOPED_TRACE(refused);
        // Typing replaces the whole text of the field, so the refused codes do not run together.
        driver->type(customField, refused);
        driver->tap(apply);
        EXPECT_TRUE(driver->exists(caption));
        EXPECT_EQ(path().back(), referral);
        EXPECT_EQ(onboarding->user.value().referral, std::nullopt);
        EXPECT_EQ(User::loadLastSignUpUser(*settings)->referral, std::nullopt);
    }
    driver->type(customField, "FRIENDS");  // a change of the text takes the caption away
    EXPECT_FALSE(driver->exists(caption));
    driver->tap(apply);
    EXPECT_EQ(path().back(), referralSuccess);
    EXPECT_EQ(User::loadLastSignUpUser(*settings)->referral, "FRIENDS");
}

TEST_F(OnboardingEndTest, HostileReferralCodesAreStoredAsTypedAndShownAsText) {
    for (const std::string& code : hostileTexts()) {
        SCOPED_TRACE(code.substr(0, 40));
        // A new model each round, so the code applied in the round before is not still in it.
        walkedSteps();
        router->navigateToRoot();
        showSteps({success, referral});
        driver->type(customField, code);
        // The page is taken while the code is still in the field, before it is applied.
        const std::string html = page();
        EXPECT_EQ(html.find("<img src=x"), std::string::npos);
        if (code.front() == '<') {
            EXPECT_NE(html.find("&lt;img src=x"), std::string::npos);
        }
        driver->tap(ui::byIdentifier("referral.apply"));
        // As after a restart: the applied code comes back with the cached profile.
        EXPECT_TRUE(OnboardingViewModel::create(store->services())->user.value().referral == code);
        driver->tap(ui::byIdentifier("referralSuccess.done"));
        ASSERT_TRUE(store->currentUser.value());
        EXPECT_TRUE(store->currentUser.value()->referral == code);
        EXPECT_TRUE(currentUserSetting()->referral == code);
        EXPECT_TRUE(userDocument()->find("Referral")->asString() == code);
        // Clears the user so that the next round's check cannot pass on the one left by this
        // round.
        store->currentUser.set(std::nullopt);
    }
}

TEST(ReferralCodeCheck, AnUnsetListTakesEveryCodeASetOneOnlyItsOwnExactly) {
    ServiceConfig unset;
    EXPECT_TRUE(isAcceptedReferralCode(unset, "anything"));
    ServiceConfig listed;
    // Trimmed and without its empty entries this is A1 and B2. The empty text is refused below
    // although the list has nothing between its last commas, and " A1" is refused although the
    // entry itself is written with blanks.
    listed.set(ServiceSetting::referralCodes, " A1 ,B2,,");
    EXPECT_TRUE(isAcceptedReferralCode(listed, "A1"));
    EXPECT_TRUE(isAcceptedReferralCode(listed, "B2"));
    for (const char* refused : {"a1", " A1", "A1 ", "", "A1,B2", "C3"}) EXPECT_FALSE(isAcceptedReferralCode(listed, refused)) << refused;
}

}  // namespace

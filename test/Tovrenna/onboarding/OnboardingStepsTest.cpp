// The name, location and birthday steps as the welcome screen's table shows them, driven as a
// person would on the real stores, with the page's geolocation answered as a browser would and
// a loopback geocoding service, on a manual clock.

#include "Tovrenna/account/LocationManager.h"
#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/onboarding/DatePickerView.h"
#include "Tovrenna/onboarding/OnboardingNameView.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/onboarding/WelcomeView.h"
#include "platform/device/HttpGeocoder.h"
#include "platform/device/PageGeolocation.h"
#include "platform/json/Parser.h"
#include "platform/ui/HtmlRenderer.h"
#include "test/support/LoopbackGeocoder.h"

#include "test/Tovrenna/onboarding/OnboardingScreenFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tovrenna;
using namespace tovrenna::testing;
namespace d = onboardingDestination;
namespace device = platform::device;

namespace {

// Puts the page's geolocation and a loopback geocoder behind the shared LocationManager, so a test
// plays the browser: it reads what the app sent from toPage and answers through page(). The shared
// manager outlives a single test, which is why SetUp remembers the earlier one and TearDown puts
// it back.
class OnboardingStepsTest : public OnboardingScreenFixture {
protected:
    std::shared_ptr<OnboardingViewModel> model;
    std::shared_ptr<device::PageGeolocation> geolocation;
    test_support::LoopbackGeocoder geocoder{clock};
    std::shared_ptr<LocationManager> previousManager;
    std::vector<std::string> toPage;  // what the app asked of the page

    void SetUp() override {
        OnboardingScreenFixture::SetUp();
        geolocation = device::PageGeolocation::create(loop);
        geolocation->setPageSender([this](std::string message) { toPage.push_back(std::move(message)); });
        previousManager = LocationManager::shared();
        // The address is asked for through a lambda that captures the fixture, so this manager
        // must not stay installed once the test object is gone.
        LocationManager::installShared(LocationManager::create(
            geolocation, device::HttpGeocoder::create([this] { return geocoder.url(); }), console));
    }
    void TearDown() override {
        // The base class drops the driver and the host first, so the screens are gone before the
        // shared manager is swapped under them.
        OnboardingScreenFixture::TearDown();
        LocationManager::installShared(previousManager);
    }

    // The welcome screen's own destination table over a fresh onboarding view model (seeded
    // from "LastSignUpUser" as the welcome screen's is), with `first` pushed.
    void showSteps(std::vector<OnboardingDestination> first, ui::Device device = ui::Device::phone()) {
        // show() pushes onto whatever the path holds, so entries left by an earlier call in the
        // same test are cleared first. The settings are not cleared: a user saved before this call
        // is loaded again.
        router->navigateToRoot();
        onboarding = nullptr;  // a new welcome flow, as after a restart
        show(WelcomeView::destinations(router, nullptr), std::move(first), device);
        // Taken after show(), which makes the view model only when none is set; before it the
        // pointer would still be null.
        model = onboarding;
    }
    // A post of the page's geolocation script.
    void page(const std::string& body) {
        // The post only hands the message over; the update after it lets the views react before
        // the test looks at them.
        EXPECT_EQ(geolocation->handlePagePost(body).first, 200) << body;
        driver->update();
    }
    // The id of the newest watch the app asked the page for.
    std::string lastWatch() {
        // Searches from the end because a test may cause several watches, and an answer has to
        // carry the id of the current one. Every message must be an object with an "op", since the
        // result of find is used unchecked. Without any watch the id is empty.
        for (auto it = toPage.rbegin(); it != toPage.rend(); ++it) {
            auto m = platform::json::parseObject(*it);
            if (m.find("op")->asString() == "watch") return m.find("id")->asString();
        }
        return {};
    }
    void pagePosition(double latitude = 45.76, double longitude = 4.84) {
        // std::to_string writes six decimals, so 45.76 is posted as 45.760000.
        page(R"({"op":"position","id":")" + lastWatch() + R"(","latitude":)" + std::to_string(latitude) + ",\"longitude\":" +
             std::to_string(longitude) + "}");
    }
    // The header's back arrow: the screen's first button.
    void back() { driver->tap(ui::byKind(ui::NodeKind::button)); }
    // Leaves the goal step as its back arrow does: the stack pops it.
    void backFromGoal() {
        // Works on a copy and sets it back, so the pop reaches the stack as one published change.
        // The path must not be empty.
        auto path = router->navigationPath.value();
        path.pop_back();
        router->navigationPath.set(path);
        driver->update();
    }
    // The text in the field the query names (its text field, inside the app's field).
    std::string fieldText(const ui::Query& q) { return driver->find(q).find(ui::byKind(ui::NodeKind::textField))->text(); }
    // Reads the settings on every call, so a test can tell what was saved from what the view model
    // merely holds in memory.
    std::optional<User> cached() { return User::loadLastSignUpUser(*settings); }
    // Needs at least one destination on the path, as back() on an empty vector is undefined.
    OnboardingDestination top() { return path().back(); }

    // These queries are built before any screen exists; they describe what to look for and can be
    // used again after the screens are rebuilt.
    const ui::Query nameField = ui::byIdentifier("onboardingName.field");
    const ui::Query nameContinue = ui::byIdentifier("onboardingName.continue");
    const ui::Query placeField = ui::byIdentifier("onboardingLocation.field");
    const ui::Query placeContinue = ui::byIdentifier("onboardingLocation.continue");
    const ui::Query dateField = ui::byIdentifier("onboardingBirthday.date");
    const ui::Query birthdayContinue = ui::byIdentifier("onboardingBirthday.continue");
    // Each starting path has the preceding step beneath the one under test, so back() lands on a
    // real screen instead of the root.
    const std::vector<OnboardingDestination> toName{OnboardingDestination{d::Register{}}, OnboardingDestination{d::Name{}}};
    const std::vector<OnboardingDestination> toLocation{OnboardingDestination{d::Name{}}, OnboardingDestination{d::Location{}}};
    const std::vector<OnboardingDestination> toBirthday{OnboardingDestination{d::Location{}},
                                                        OnboardingDestination{d::BirthDateAndAge{}}};
};

// ---- Name ----

TEST_F(OnboardingStepsTest, TheNameSplitsAtBlanksOnlyKeepingTheFirstAndLastWord) {
    struct Case {
        const char* typed;
        std::optional<std::string> first, last;
    };
    // In the first row the parts are Mary, Ann and Smith; the first and last are kept and Ann is
    // dropped. A single part serves as both names, and blanks alone give no part, so both names
    // are absent although the step still moves on.
    const Case cases[] = {
        {"  Mary   Ann  Smith ", "Mary", "Smith"},
        {"Robin", "Robin", "Robin"},
        {"   ", std::nullopt, std::nullopt},
        {"Mary\tAnn Smith", "Mary\tAnn", "Smith"},  // a tab does not split
        {"\t Smith \n", "Smith", "Smith"},          // parts of white space alone are dropped
        {"Zoë\xC2\xA0" "Ann", "Zoë\xC2\xA0" "Ann", "Zoë\xC2\xA0" "Ann"},  // nor does a no-break space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every pass starts from the user the previous pass saved. The row of blanks follows
        // "Robin", so it also proves that stored names are cleared and not just left alone.
        showSteps(toName);
        driver->type(nameField, c.typed);
        driver->tap(nameContinue);
        EXPECT_EQ(top(), OnboardingDestination{d::Location{}});
        EXPECT_EQ(model->user.value().firstName, c.first);
        EXPECT_EQ(model->user.value().lastName, c.last);
        ASSERT_TRUE(cached());
        EXPECT_EQ(cached()->firstName, c.first);
        EXPECT_EQ(cached()->lastName, c.last);
    }
}

TEST_F(OnboardingStepsTest, AnEmptyNameHoldsTheStepAndAStoredNameComesBackJoined) {
    showSteps(toName);
    // Only a truly empty field holds the step; the blanks in the table above were let through.
    EXPECT_FALSE(driver->tryTap(nameContinue));
    driver->type(nameField, "Robin");
    driver->tap(nameContinue);
    back();  // from the location step
    // The single word was saved as both first and last name, and the field joins the two with a
    // blank.
    EXPECT_EQ(fieldText(nameField), "Robin Robin");

    // A first name without a last one leaves the field as typed.
    User half = *cached();
    half.lastName.reset();
    // Written straight to the settings, since the name step cannot produce this state: it fills
    // both names or neither.
    User::saveLastSignUpUser(*settings, half);
    showSteps(toName);
    EXPECT_EQ(fieldText(nameField), "");
    // Opening the step must not alter the stored half-filled user, even though the field stays
    // empty.
    EXPECT_EQ(model->user.value(), half);
}

// ---- Location ----

TEST_F(OnboardingStepsTest, TheLocationStepAsksThePageAndFillsLocalityAndCountry) {
    // The answer is set up before the position is posted, because the position is what sets off
    // the lookup.
    geocoder.answerPlace("Lyon", "France");
    showSteps(toLocation);
    // Showing the step is enough to ask the page, without a tap. The assertion stops the test
    // before toPage[0] could be read from an empty list.
    ASSERT_EQ(toPage.size(), 1u);
    EXPECT_NE(toPage[0].find("\"op\":\"watch\""), std::string::npos);
    EXPECT_EQ(fieldText(placeField), "");
    EXPECT_FALSE(driver->tryTap(placeContinue));

    page(R"({"op":"permission","state":"granted"})");
    EXPECT_EQ(LocationManager::shared()->locationStatus.value(), LocationAuthorizationStatus::authorizedWhenInUse);
    pagePosition();
    EXPECT_EQ(fieldText(placeField), "Lyon, France");
    // Comparing the whole list proves that there was exactly one lookup, and fixes the coordinates
    // at seven decimals.
    EXPECT_EQ(geocoder.queries(), std::vector<std::string>{"lat=45.7600000&lon=4.8400000&format=jsonv2"});

    driver->tap(placeContinue);
    EXPECT_EQ(top(), OnboardingDestination{d::BirthDateAndAge{}});
    EXPECT_EQ(cached()->location, "Lyon, France");
    back();  // the text stays on the way back
    EXPECT_EQ(fieldText(placeField), "Lyon, France");
    EXPECT_EQ(lastWatch(), "w1");  // the updates started once
}

TEST_F(OnboardingStepsTest, AnAnswerWithoutCountryOrLocalityLeavesTheFieldEmpty) {
    struct Case {
        const char* name;
        std::string locality;
        std::optional<std::string> country;
        std::string key;
    };
    // The second row sends Bavaria under "state", which does not count as a locality, so the
    // country alone must not fill the field. In the first row the locality is there and the
    // country is missing.
    for (const Case& c : {Case{"no country", "Lyon", std::nullopt, "city"},
                          Case{"no locality", "Bavaria", "Germany", "state"}}) {
        SCOPED_TRACE(c.name);
        geocoder.answerPlace(c.locality, c.country, c.key);
        showSteps(toLocation);
        pagePosition();
        EXPECT_EQ(fieldText(placeField), "");
    }
}

TEST_F(OnboardingStepsTest, BadGeocoderAnswersAndARefusalLeaveTheFieldAsItWas) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        platform::Duration delay;
    };
    const std::string lyon = R"({"address":{"city":"Lyon","country":"France"}})";
    // Each row spoils one thing. The slow and the failing row carry the usable Lyon body, so only
    // the delay or the 503 status can be what keeps the field empty.
    const Case cases[] = {
        {"malformed", 200, R"({"address":{"city":["Lyon"],"country":"France"}})", {}},
        {"not JSON", 200, "<html>busy</html>", {}},
        {"huge", 200, R"({"address":{"city":")" + std::string(200'000, 'L') + R"(","country":"France"}})", {}},
        {"slow", 200, lyon, std::chrono::seconds{11}},
        {"failing", 503, lyon, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geocoder.answer(c.status, c.body);
        geocoder.setDelay(c.delay);
        // "Lisbon" is typed in each pass but never confirmed, so it is not saved and the next row
        // starts with an empty field again.
        showSteps(toLocation);
        pagePosition();
        EXPECT_EQ(fieldText(placeField), "");
        driver->type(placeField, "Lisbon");  // and the person can still type it
        EXPECT_EQ(fieldText(placeField), "Lisbon");
    }

    // A refusal: the page's error ends the updates with the line on the console.
    const std::size_t asked = geocoder.queries().size();
    // The manager used for the table has already received positions; a new one starts without
    // them, so nothing is left over that could be looked up.
    LocationManager::installShared(LocationManager::create(
        geolocation, device::HttpGeocoder::create([this] { return geocoder.url(); }), console));
    geocoder.setDelay({});
    // The service answers properly again, so a lookup made by mistake would fill the field and be
    // noticed.
    geocoder.answer(200, lyon);
    showSteps(toLocation);
    page(R"({"op":"error","id":")" + lastWatch() + R"(","code":1,"message":"User denied Geolocation"})");
    EXPECT_EQ(fieldText(placeField), "");
    EXPECT_EQ(LocationManager::shared()->locationStatus.value(), LocationAuthorizationStatus::denied);
    EXPECT_EQ(console->lines().back(), "Could not start location updates User denied Geolocation (permission denied)");
    EXPECT_EQ(geocoder.queries().size(), asked);  // nothing more was looked up
}

TEST_F(OnboardingStepsTest, TextTypedBeforeTheFirstLocationPreventsAnyLookup) {
    geocoder.answerPlace("Lyon", "France");
    showSteps(toLocation);
    driver->type(placeField, "  Porto ");
    // The text has to be in the field before this call. The position still arrives, but finding
    // the field filled must keep the coordinates from being sent out at all.
    pagePosition();
    EXPECT_EQ(fieldText(placeField), "  Porto ");
    EXPECT_TRUE(geocoder.queries().empty());
    driver->tap(placeContinue);
    EXPECT_EQ(cached()->location, "  Porto ");  // as typed, blanks and all
}

// A lookup under way while the person types: held open by a manager whose geocoding the test
// answers when it likes.
class HeldLocationManager final : public LocationManager {
public:
    // Empty until a lookup starts. There is one slot, so a second lookup would replace the first
    // resolver and leave that task unanswered.
    std::optional<runtime::Resolver<std::optional<Placemark>>> pending;
    // Asks the page for nothing; the test sets lastLocation itself.
    void startLocationUpdates() override {}
    runtime::Task<std::optional<Placemark>> reverseGeocodeLastLocation() override {
        // Stores the resolver instead of answering, which keeps the step's task suspended until
        // the test calls resolve.
        return runtime::suspendUntil<std::optional<Placemark>>(
            [this](runtime::Resolver<std::optional<Placemark>> r) { pending = r; });
    }
};

TEST_F(OnboardingStepsTest, TextTypedDuringALookupWins) {
    auto held = std::make_shared<HeldLocationManager>();
    LocationManager::installShared(held);
    showSteps(toLocation);
    // The new location makes the step start its lookup during the update. The assertion below
    // confirms that it is waiting before anything is typed, and guards the use of pending later
    // on.
    held->lastLocation.set(Location{45.76, 4.84});
    driver->update();
    ASSERT_TRUE(held->pending);
    driver->type(placeField, "Paris");
    // A complete place, which would have shown as "Lyon, France" had the field still been empty.
    // The step therefore has to look at the field again after the wait, not only before it.
    held->pending->resolve(Placemark{"Lyon", "France"});
    driver->update();
    EXPECT_EQ(fieldText(placeField), "Paris");
}

TEST_F(OnboardingStepsTest, GoingBackToTheNameStepStartsTheLocationAfresh) {
    geocoder.answerPlace("Lyon", "France");
    showSteps(toName);
    driver->type(nameField, "Ann Lee");
    driver->tap(nameContinue);
    page(R"({"op":"permission","state":"granted"})");
    pagePosition();
    driver->type(placeField, "Nice");
    // "Nice" was never confirmed, so it goes with the popped screen. The next tap pushes a new
    // location step, which fills itself without another position being posted.
    back();
    driver->tap(nameContinue);
    EXPECT_EQ(fieldText(placeField), "Lyon, France");  // a new field, filled again
}

// ---- Birthday and gender ----

struct EnglishDates {
    // Empty means that LC_ALL was not set, which the destructor restores by removing it. The value
    // is copied because setenv may invalidate the pointer getenv returned.
    std::optional<std::string> previous;
    EnglishDates() {
        if (const char* value = std::getenv("LC_ALL")) previous = value;
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    // Runs also when a failed assertion leaves the test early, so the locale does not leak into
    // later tests.
    ~EnglishDates() {
        if (previous) ::setenv("LC_ALL", previous->c_str(), 1);
        else ::unsetenv("LC_ALL");
    }
};

TEST_F(OnboardingStepsTest, DoneWithoutTurningGivesNoDateAndContinueLogsBothEventsInOrder) {
    showSteps(toBirthday);
    EXPECT_EQ(fieldText(dateField), "");
    driver->tap(dateField);
    ASSERT_EQ(driver->presentations().size(), 1u);
    EXPECT_EQ(driver->presentations()[0].kind, ui::LayerKind::sheet);
    // The wheel shows a day as soon as it opens, but that day counts only once it has been turned.
    driver->tap(ui::byText("Done"));
    EXPECT_TRUE(driver->presentations().empty());
    EXPECT_EQ(fieldText(dateField), "");
    driver->tap(birthdayContinue);
    EXPECT_EQ(top(), OnboardingDestination{d::Goal{}});
    EXPECT_FALSE(cached()->birthDate);
    EXPECT_FALSE(cached()->gender);
    std::vector<std::string> names;
    for (const auto& e : analytics->events()) names.push_back(e.name);
    // The full list is compared, so it fixes the order, gender before birthday, and shows that
    // opening and closing the sheet logs nothing. Both events are sent although neither answer was
    // given.
    EXPECT_EQ(names, (std::vector<std::string>{"enter_gender", "enter_birthday"}));
}

TEST_F(OnboardingStepsTest, APickedDateShowsAsDayMonthYearAndCancelDropsEvenAnEarlierOne) {
    // Month names depend on the locale, so it has to be in force before the first date is
    // formatted.
    EnglishDates english;
    showSteps(toBirthday);
    driver->tap(dateField);
    // Noon UTC is still 7 March in zones up to twelve hours behind and less than twelve ahead, so
    // the expected day does not hang on the machine's time zone there.
    const platform::Date birthday = utc(1990, 3, 7, 12);
    driver->pickDate(ui::byKind(ui::NodeKind::datePicker), birthday);
    driver->tap(ui::byText("Done"));
    EXPECT_EQ(fieldText(dateField), "07 Mar 1990");
    driver->tap(birthdayContinue);
    EXPECT_EQ(cached()->birthDate, birthday);

    backFromGoal();  // the confirmed date is shown again
    EXPECT_EQ(fieldText(dateField), "07 Mar 1990");
    driver->tap(dateField);
    driver->pickDate(ui::byKind(ui::NodeKind::datePicker), utc(1991, 4, 8, 12));
    driver->dismissSheet();  // a swipe keeps what the wheel shows
    EXPECT_EQ(fieldText(dateField), "08 Apr 1991");
    driver->tap(dateField);
    // Cancel empties the field; it does not go back to 8 April or to the saved 7 March. Continuing
    // afterwards removes the birthday that was saved earlier.
    driver->tap(ui::byText("Cancel"));
    EXPECT_EQ(fieldText(dateField), "");
    driver->tap(birthdayContinue);
    EXPECT_FALSE(cached()->birthDate);
}

TEST_F(OnboardingStepsTest, OneGenderAtMostAndTappingItAgainClearsIt) {
    showSteps(toBirthday);
    auto chip = [](const char* g) { return ui::byIdentifier(std::string("onboardingBirthday.gender.") + g); };
    // Collects every chip that is on, in a fixed order, so comparing with a list of one also
    // proves that the others are off.
    auto on = [&] {
        std::vector<std::string> out;
        for (const char* g : {"Female", "Male", "Other"})
            if (driver->find(chip(g))->isOn) out.push_back(g);
        return out;
    };
    driver->toggle(chip("Female"));
    EXPECT_EQ(on(), std::vector<std::string>{"Female"});
    driver->toggle(chip("Other"));
    EXPECT_EQ(on(), std::vector<std::string>{"Other"});
    driver->tap(birthdayContinue);
    EXPECT_EQ(cached()->gender, "Other");

    backFromGoal();
    EXPECT_EQ(on(), std::vector<std::string>{"Other"});
    driver->toggle(chip("Male"));
    back();  // leaving without "Continue" keeps the confirmed answer
    EXPECT_EQ(model->user.value().gender, "Other");
    // No position was posted in this test and nothing was saved for the place, so the field is
    // empty and Continue would refuse the tap without some text.
    driver->type(placeField, "Oslo");
    driver->tap(placeContinue);
    // The step opens with the confirmed "Other" again, not the abandoned "Male", so this toggle
    // switches it off and leaves no chip on.
    driver->toggle(chip("Other"));
    EXPECT_TRUE(on().empty());
    driver->tap(birthdayContinue);
    EXPECT_FALSE(cached()->gender);
}

TEST_F(OnboardingStepsTest, OnATabletTheSheetIsAnOverlayThatTheDimmingCloses) {
    showSteps(toBirthday, ui::Device{ui::Idiom::tablet, {768, 1024}, {}});
    driver->tap(dateField);
    // On a tablet the picker is part of the screen itself, so it must not be listed among the
    // presentations. Its presence shows in the next step, which finds the date picker.
    EXPECT_TRUE(driver->presentations().empty());
    const platform::Date birthday = utc(1985, 11, 2, 12);
    driver->pickDate(ui::byKind(ui::NodeKind::datePicker), birthday);
    driver->tap(ui::byIdentifier("onboardingBirthday.dimming"));
    EXPECT_FALSE(driver->exists(ui::byKind(ui::NodeKind::datePicker)));
    driver->tap(birthdayContinue);
    EXPECT_EQ(cached()->birthDate, birthday);  // the dimming keeps what the wheel shows
}

// ---- Bad input ----

TEST_F(OnboardingStepsTest, HostileNamesAndPlacesAreStoredAsTypedAndKeptAcrossARestart) {
    const std::string markup = "<script>alert(1)</script>&amp;";
    const std::string rtl = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // Hebrew
    const std::string emoji = "\xF0\x9F\x98\x8A\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";
    const std::string longWord(10'000, 'x');
    showSteps(toName);
    // None of the three parts contains a blank, so they stay whole words: the markup becomes the
    // first name, the emoji the last, and the Hebrew word in between is dropped. The place below
    // is not split and keeps everything.
    driver->type(nameField, markup + " " + rtl + " " + emoji);
    driver->tap(nameContinue);
    driver->type(placeField, longWord + " " + rtl + " " + markup);
    driver->tap(placeContinue);

    // A restart: a new welcome flow reads the same settings.
    showSteps({OnboardingDestination{d::Name{}}});
    EXPECT_EQ(model->user.value().firstName, markup);
    EXPECT_EQ(model->user.value().lastName, emoji);
    EXPECT_EQ(model->user.value().location, longWord + " " + rtl + " " + markup);
    EXPECT_EQ(fieldText(nameField), markup + " " + emoji);  // a value, never markup

    // What the page is sent shows the text escaped.
    const std::string html = ui::renderHTML(*driver->update());
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    // The typed text ends in "&amp;", which must come out as "&amp;amp;". An escaper that took it
    // for already escaped would change what the person sees.
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;amp;"), std::string::npos);
}

TEST_F(OnboardingStepsTest, ADamagedLastSignUpUserStartsAFreshProfile) {
    // The closing brace is missing, so the text is no valid JSON. The readable first name in it
    // must not be picked up either.
    settings->set(User::lastSignUpUserKey, std::string("{\"FirstName\": \"Ann\""));
    showSteps(toName);
    EXPECT_FALSE(model->user.value().firstName);
    // The fresh profile already has a key of its own before anything is typed.
    ASSERT_TRUE(model->user.value().key);
    EXPECT_FALSE(model->user.value().key->empty());
    EXPECT_EQ(fieldText(nameField), "");
    driver->type(nameField, "Ann Lee");
    driver->tap(nameContinue);
    // Confirming the step overwrites the damaged text, so the stored user can be loaded again.
    EXPECT_EQ(cached()->firstName, "Ann");
}

}  // namespace

// ---- The calendar page ----

namespace {

// The account's profile editing, as a caller of the calendar page: its flag and date.
struct CalendarState {
    platform::observe::Published<bool> isShown{true};
    platform::observe::Published<std::optional<platform::Date>> date;
};
struct CalendarCaller {
    // Held by pointer so that copies of this view and the bindings made in body() all reach the
    // same state, which the test reads through its own caller.
    std::shared_ptr<CalendarState> state = std::make_shared<CalendarState>();
    ui::View body() const {
        return DatePickerView{ui::bind(state, &CalendarState::isShown), ui::bind(state, &CalendarState::date)};
    }
};

TEST_F(OnboardingStepsTest, TheCalendarPageSaysSelectUntilAPickAndAllowsAFutureDay) {
    EnglishDates english;
    CalendarCaller caller;
    // Built by hand because the calendar page needs neither the navigation stack nor the
    // environment that show() sets up. The driver refers to the host, so the host comes first;
    // both are fixture members and TearDown drops them.
    host = std::make_unique<ui::Host>(loop, ui::Device::phone());
    host->setRoot(caller);
    driver = std::make_unique<ui::Driver>(*host);
    EXPECT_EQ(driver->find(ui::byIdentifier("dateOfBirth.value")).text(), "Select");
    EXPECT_EQ(driver->find(ui::byKind(ui::NodeKind::datePicker))->date, loop.now());  // opens on today
    // The day the picker opens on is only displayed; the caller's date stays unset until a pick.
    EXPECT_FALSE(caller.state->date.value());

    // 400 days is more than any year has, so the day is well in the future whatever the clock
    // says.
    const platform::Date nextYear = loop.now() + std::chrono::hours{24 * 400};
    driver->pickDate(ui::byKind(ui::NodeKind::datePicker), nextYear);
    EXPECT_EQ(caller.state->date.value(), nextYear);
    // This day depends on the clock, so the expected text comes from the app's own formatter; the
    // fixed date picked next checks the literal form.
    EXPECT_EQ(driver->find(ui::byIdentifier("dateOfBirth.value")).text(),
              AppDateFormatType::current(AppDateFormat::birthDateInput).format(nextYear));
    driver->pickDate(ui::byKind(ui::NodeKind::datePicker), utc(1990, 3, 7, 12));
    EXPECT_EQ(driver->find(ui::byIdentifier("dateOfBirth.value")).text(), "07 Mar 1990");

    driver->tap(ui::byKind(ui::NodeKind::button));  // the back arrow
    EXPECT_FALSE(caller.state->isShown.value());
    EXPECT_EQ(caller.state->date.value(), utc(1990, 3, 7, 12));  // closing keeps the pick
}

}  // namespace

// The shell beyond launch: the tab-shell state and its bar, the location watchers, the daily
// reminder and the notification opt-in prompt, on the real stores with the manual clock.

#include "ShellFixture.h"

#include "Tovrenna/account/AccountDailyReminderView.h"
#include "Tovrenna/account/AccountDailyReminderViewModel.h"
#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/app/BreathePromptView.h"
#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/app/MainTabViewSession.h"
#include "Tovrenna/app/MainTabViewTabBar.h"
#include "Tovrenna/app/RouterProtocol.h"
#include "Tovrenna/app/ScheduleNotification.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/ui/NotificationNames.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Navigation.h"

#include <cmath>
#include <limits>

using namespace tovrenna;
using namespace tovrenna::testing;

namespace {

// Location as a test decides it: the status and locations are set by hand, geocoding answers
// the placemark given (or fails with the text given).
class ScriptedLocationManager final : public LocationManager {
public:
    int starts = 0;
    std::optional<Placemark> placemark;
    std::optional<std::string> failure;

    void startLocationUpdates() override { ++starts; }
    runtime::Task<std::optional<Placemark>> reverseGeocodeLastLocation() override {
        if (failure) throw std::runtime_error(*failure);
        co_return lastLocation.value() ? placemark : std::nullopt;
    }
};

// A router that takes the entry-details flow's destinations, all the prompt needs of its host.
class PromptRouter final : public RouterProtocol<EntryDetailDestination> {
public:
    static std::shared_ptr<PromptRouter> create() { return std::shared_ptr<PromptRouter>(new PromptRouter()); }

private:
    PromptRouter() = default;
};

// Shows the bar only while the state says so, as the shell does.
struct BarHost {
    std::shared_ptr<MainTabViewModel> model;
    std::shared_ptr<platform::observe::NotificationCenter> notifications;
    ui::View body() const {
        if (model->isShowTabBar.value()) return ui::Text("no bar");
        return ui::View(MainTabViewTabBar{model, notifications});
    }
};

struct ShellScreensTest : ShellFixture {
    std::shared_ptr<ScriptedLocationManager> location = std::make_shared<ScriptedLocationManager>();
    std::shared_ptr<LocationManager> previousLocation;

    void SetUp() override {
        ShellFixture::SetUp();
        previousLocation = LocationManager::shared();
        LocationManager::installShared(location);
    }
    void TearDown() override {
        LocationManager::installShared(previousLocation);
        ShellFixture::TearDown();
    }

    // Shows `screen` alone in the window, with what the shell's screens find in the environment.
    void show(ui::View screen) {
        host = std::make_unique<ui::Host>(loop, ui::Device::phone());
        host->setRoot(std::move(screen).environmentObject(store).environmentObject(shell));
        driver = std::make_unique<ui::Driver>(*host);
        loop.runUntilIdle();
    }
    std::vector<std::string> pendingIds() const {
        std::vector<std::string> ids;
        for (const auto& r : center->pendingRequests()) ids.push_back(r.identifier);
        return ids;
    }
    std::shared_ptr<NewEntryModel> entryModel(std::string id) {
        JournalEntry entry;
        entry.journalEntryID = std::move(id);
        return NewEntryModel::create(entry, false, NewEntryContext{store, nullptr, folder, center});
    }
};

using Ids = std::vector<std::string>;

// ---- Tab-shell state and bar ----

TEST_F(ShellScreensTest, ANewShellStateStartsOnTodayWithNothingOpen) {
    auto model = MainTabViewModel::create(analytics, location);
    EXPECT_EQ(model->currentTab.value(), MainTabViewTabItem::todayTabItem);
    EXPECT_FALSE(model->fullScreenCover.value());
    EXPECT_FALSE(model->genericToast.value());
    EXPECT_FALSE(model->noInternetToast.value());
    EXPECT_FALSE(model->isShowOptionsSheet.value());
    EXPECT_FALSE(model->showContentForOptionsView.value());
    EXPECT_FALSE(model->isShowTabBar.value());
    EXPECT_TRUE(model->completeExercise.value().empty());
    EXPECT_EQ(model->locationManager, location);
    ASSERT_EQ(analytics->names().size(), 2u);
    EXPECT_EQ(analytics->names()[0], "device_os: " + systemVersion());
    EXPECT_TRUE(analytics->names()[1].starts_with("device_type: "));

    EXPECT_EQ(mainTabViewTabItem(5), std::nullopt);
    EXPECT_EQ(mainTabViewTabItem(-1), std::nullopt);
    EXPECT_EQ(mainTabViewTabItem(1), MainTabViewTabItem::entitieswTabItem);
}

TEST_F(ShellScreensTest, CoverIdsNameTheFlowAndItsEntry) {
    using Covers = MainTabViewFullScreenCovers;
    auto a = entryModel("E1"), b = entryModel("E1");
    EXPECT_EQ(Covers::entryDetails(a).id(), "entryDetails E1");
    EXPECT_EQ(Covers::entryDetails(a).id(), Covers::entryDetails(b).id());
    EXPECT_EQ(Covers::rerecordEntry(a).id(), "rerecording E1");
    EXPECT_EQ(Covers::selectTopic(a).id(), "select topic E1");
    EXPECT_EQ(Covers::exerciseType(WellBeingExercisesType::thoughtDistortion).id(), "exercise thoughtDistortion");
    EXPECT_EQ(Covers::exerciseType(WellBeingExercisesType::thoughtDistortion).id().size(), 26u);
    EXPECT_EQ(Covers::exerciseType(WellBeingExercisesType::waysOfRelax).id(), "exercise waysOfRelax");
    EXPECT_EQ(Covers::recordEntry().id(), "recordEntry");
    EXPECT_EQ(Covers::postGratitutePopup().id(), "postGratitute");
    // The id follows the model's entry as it is when asked (a first write gives it its id).
    auto fresh = entryModel("RecodedAudioForNewEntry");
    const Covers details = Covers::entryDetails(fresh);
    fresh->journalEntry.modify([](JournalEntry& e) { e.journalEntryID = "E2"; });
    EXPECT_EQ(details.id(), "entryDetails E2");
}

// A tap selects its tab, even the selected one, with one medium impact each time;
// "changeMainTab" switches without one, and not while the bar is hidden.
TEST_F(ShellScreensTest, TheTabBarSelectsByTapAndByNotificationWhileShown) {
    auto model = MainTabViewModel::create(nullptr, location);
    show(ui::View(BarHost{model, notifications}));
    auto& haptics = ui::Haptics::shared();
    const std::size_t before = haptics.impacts().size();
    driver->tap(ui::byText("Insights"));
    driver->tap(ui::byText("Insights"));
    EXPECT_EQ(model->currentTab.value(), MainTabViewTabItem::insightsTabItem);
    ASSERT_EQ(haptics.impacts().size(), before + 2);
    EXPECT_EQ(haptics.impacts().back(), ui::ImpactStyle::medium);

    notifications->post(notificationNames::changeMainTab, MainTabViewTabItem::communityTabItem);
    EXPECT_EQ(model->currentTab.value(), MainTabViewTabItem::communityTabItem);
    EXPECT_EQ(haptics.impacts().size(), before + 2);

    model->isShowTabBar.set(true);
    driver->update();
    notifications->post(notificationNames::changeMainTab, MainTabViewTabItem::accountTabItem);
    EXPECT_EQ(model->currentTab.value(), MainTabViewTabItem::communityTabItem);
    model->isShowTabBar.set(false);
    driver->update();
    notifications->post(notificationNames::changeMainTab, MainTabViewTabItem::accountTabItem);
    EXPECT_EQ(model->currentTab.value(), MainTabViewTabItem::accountTabItem);
}

// ---- Location watchers ----

// Updates start once the status is decided and not denied; a placemark with both parts becomes
// "Locality, Country" on the loaded user and in the cloud; without a country nothing changes.
TEST_F(ShellScreensTest, LocationReachesTheProfileAsLocalityAndCountry) {
    signedIn();
    launch();
    allowNotifications();
    location->locationStatus.set(LocationAuthorizationStatus::denied);
    EXPECT_EQ(location->starts, 0);
    location->locationStatus.set(std::nullopt);
    EXPECT_EQ(location->starts, 0);
    location->locationStatus.set(LocationAuthorizationStatus::authorizedWhenInUse);
    EXPECT_EQ(location->starts, 1);

    location->placemark = Placemark{"Berlin", std::nullopt};
    location->lastLocation.set(Location{52.52, 13.40});
    driver->update();
    EXPECT_EQ(store->currentUser.value()->location, std::nullopt);

    clock->advance(std::chrono::minutes(3));
    location->placemark = Placemark{"Berlin", "Germany"};
    location->lastLocation.set(Location{52.53, 13.41});
    driver->update();
    EXPECT_EQ(store->currentUser.value()->location, "Berlin, Germany");
    EXPECT_EQ(store->currentUser.value()->updatedAt, clock->now());
    EXPECT_EQ(stored("Users", "K1")->find("Location")->asString(), "Berlin, Germany");

    location->failure = "no geocoder";
    location->lastLocation.set(Location{48.1, 11.6});
    driver->update();
    EXPECT_TRUE(printed("GeoCodeLocationError: no geocoder"));
    EXPECT_EQ(store->currentUser.value()->location, "Berlin, Germany");
}

// Before the user was loaded from the cloud the new location stays in the profile in memory.
TEST_F(ShellScreensTest, ALocationBeforeTheUserIsLoadedStaysInMemory) {
    signedIn();
    auto session = MainTabViewSession::create(store, MainTabViewModel::create(nullptr, location), reachability);
    session->start();
    location->placemark = Placemark{"Lyon", "France"};
    location->lastLocation.set(Location{45.76, 4.84});
    loop.runUntilIdle();
    EXPECT_EQ(store->currentUser.value()->location, "Lyon, France");
    EXPECT_EQ(stored("Users", "K1")->find("Location"), nullptr);
    session->stop();
}

// ---- Daily reminder ----

// 07:45 (with the chosen seconds) every day on the local clock, also after the change to
// summer time; reopening shows the choice; switching off removes the request and both keys.
TEST_F(ShellScreensTest, TheDailyReminderKeepsItsLocalTimeAcrossDaylightSaving) {
    center->setNotificationSettings({notify::AuthorizationStatus::authorized, notify::AuthorizationOptions::all()});
    auto model = AccountDailyReminderViewModel::create(store->services(), center);
    EXPECT_EQ(model->selectedDate.value(), clock->now());

    const platform::Date chosen = utc(2024, 3, 13, 6, 45, 20);  // 07:45:20 in Berlin (winter time)
    model->selectedDate.set(chosen);
    model->setReminder(true);
    loop.runUntilIdle();
    ASSERT_EQ(pendingIds(), Ids{"ReminderNotification"});
    const auto request = center->pendingRequests().front();
    EXPECT_EQ(request.content.title, "Mindful check-in");
    EXPECT_EQ(request.content.body, "Checking in to see how you're doing");
    EXPECT_TRUE(request.trigger.repeats);
    EXPECT_EQ(request.trigger.dateComponents, (platform::text::DateComponents{.hour = 7, .minute = 45, .second = 20}));
    EXPECT_EQ(settings->get<double>(remindersTimeKey),
              std::chrono::duration<double>(chosen.time_since_epoch()).count());
    EXPECT_EQ(settings->get<bool>(hasScheduleRemindersKey), true);
    EXPECT_EQ(center->nextFireDate("ReminderNotification"), utc(2024, 3, 14, 6, 45, 20));
    // Three weeks away, into summer time: the missed days fire once, then 07:45:20 summer time.
    clock->setWallTime(utc(2024, 4, 2, 12));
    EXPECT_EQ(center->deliverDueRequests(clock->now()).size(), 1u);
    EXPECT_EQ(center->nextFireDate("ReminderNotification"), utc(2024, 4, 3, 5, 45, 20));

    auto reopened = AccountDailyReminderViewModel::create(store->services(), center);
    EXPECT_EQ(reopened->selectedDate.value(), chosen);
    reopened->setReminder(false);
    EXPECT_TRUE(pendingIds().empty());
    EXPECT_FALSE(settings->contains(remindersTimeKey));
    EXPECT_FALSE(settings->contains(hasScheduleRemindersKey));
}

TEST_F(ShellScreensTest, AnUnusableStoredReminderTimeStartsAtNow) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const platform::settings::SettingValue& stored :
         {platform::settings::SettingValue{0.0}, platform::settings::SettingValue{-60.0}, platform::settings::SettingValue{nan},
          platform::settings::SettingValue{inf}, platform::settings::SettingValue{-inf},
          platform::settings::SettingValue{std::string("1710312300")}}) {
        std::visit([&](const auto& v) { settings->set(remindersTimeKey, v); }, stored);
        EXPECT_EQ(AccountDailyReminderViewModel::create(store->services(), center)->selectedDate.value(), clock->now());
    }
}

// Showing the screen asks; allowed, the two-week reminders follow unless wellness check-ins are
// off. The switch is written at once; the centre changes only when the person leaves.
TEST_F(ShellScreensTest, TheReminderScreenAsksAndAppliesTheChoiceOnLeaving) {
    show(ui::View(AccountDailyReminderView{}));
    EXPECT_TRUE(prompt->hasQuestion());
    EXPECT_TRUE(delegate->isRegisteredForRemoteNotifications());  // without waiting for the answer
    prompt->answer(true);
    loop.runUntilIdle();
    EXPECT_EQ(pendingIds(), (Ids{"DepressionTestNotification", "AnxietyTestNotification"}));
    EXPECT_EQ(driver->find(ui::byIdentifier("header.title")).text(), "Daily reminder");

    driver->toggle(ui::byIdentifier("reminder.switch"));
    EXPECT_EQ(settings->get<bool>(hasScheduleRemindersKey), true);
    const platform::Date evening = utc(2024, 3, 13, 18, 30);  // 19:30 in Berlin
    driver->pickDate(ui::byIdentifier("reminder.time"), evening);
    EXPECT_EQ(pendingIds().size(), 2u);

    driver->tap(ui::byKind(ui::NodeKind::button));  // the header's back arrow, first on the screen
    loop.runUntilIdle();
    ASSERT_EQ(pendingIds().size(), 3u);
    EXPECT_EQ(pendingIds().back(), "ReminderNotification");
    EXPECT_EQ(center->pendingRequests().back().trigger.dateComponents.hour, 19);
    EXPECT_EQ(center->pendingRequests().back().trigger.dateComponents.minute, 30);

    // Shown again with wellness check-ins off: nothing new beyond what is pending.
    center->removePendingRequests({"DepressionTestNotification", "AnxietyTestNotification"});
    store->notificationPreference.set(NotificationPreference{true, false, true});
    show(ui::View(AccountDailyReminderView{}));
    EXPECT_EQ(pendingIds(), Ids{"ReminderNotification"});
    auto toggle = driver->find(ui::byIdentifier("reminder.switch")).find(ui::byKind(ui::NodeKind::toggle));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->element().isOn);
}

TEST_F(ShellScreensTest, ARefusalOnTheReminderScreenIsPrintedOnly) {
    show(ui::View(AccountDailyReminderView{}));
    prompt->answer(false);
    loop.runUntilIdle();
    EXPECT_TRUE(printed("Error in Requesting Notification"));
    EXPECT_TRUE(pendingIds().empty());
}

// ---- Notification opt-in prompt ----

struct OptInPromptTest : ShellScreensTest {
    std::shared_ptr<PromptRouter> router = PromptRouter::create();

    void showPrompt() {
        show(ui::NavigationStack(router->pathBinding(), ui::View(BreathePromptView<PromptRouter>{}), {})
                 .environmentObject(router));
    }
    static ui::Query turnOn() { return ui::byText("Turn on notifications").ofKind(ui::NodeKind::button); }
    bool movedOnToClosure() const {
        const auto& path = router->navigationPath.value();
        if (path.size() != 1) return false;
        const auto* destination = path.front().as<EntryDetailDestination>();
        return destination && std::holds_alternative<entryDetail::ClouserView>(destination->value);
    }
};

TEST_F(OptInPromptTest, AllowingSchedulesBothRemindersAndMovesOn) {
    showPrompt();
    driver->tap(turnOn());
    ASSERT_TRUE(prompt->hasQuestion());
    prompt->answer(true);
    loop.runUntilIdle();
    EXPECT_EQ(pendingIds(), (Ids{"DepressionTestNotification", "AnxietyTestNotification"}));
    EXPECT_TRUE(movedOnToClosure());
}

TEST_F(OptInPromptTest, AllowingWithWellnessCheckInsOffSchedulesNothing) {
    store->notificationPreference.set(NotificationPreference{true, false, true});
    showPrompt();
    driver->tap(turnOn());
    prompt->answer(true);
    loop.runUntilIdle();
    EXPECT_TRUE(pendingIds().empty());
    EXPECT_TRUE(movedOnToClosure());
}

// Refused: the alert, whose cancel leaves the person on the prompt; asked again, the answer
// stands and the alert comes back; "Open settings" opens the host's settings panel.
TEST_F(OptInPromptTest, RefusingOffersTheSettings) {
    showPrompt();
    driver->tap(turnOn());
    prompt->answer(false);
    loop.runUntilIdle();
    auto alert = driver->presentations().back();
    EXPECT_EQ(alert.title, "Turn on notification");
    EXPECT_EQ(alert.message, "Please allow notification from settings");
    EXPECT_EQ(alert.buttons, (Ids{"Open settings", "Cancel"}));
    driver->pressAlertButton("Cancel");
    EXPECT_EQ(driver->presentations().size(), 0u);
    EXPECT_TRUE(router->navigationPath.value().empty());

    driver->tap(turnOn());
    loop.runUntilIdle();
    EXPECT_FALSE(prompt->hasQuestion());
    driver->pressAlertButton("Open settings");
    EXPECT_TRUE(window->isShowingSettings.value());
    EXPECT_TRUE(pendingIds().empty());
    EXPECT_TRUE(router->navigationPath.value().empty());
}

TEST_F(OptInPromptTest, LaterMovesOnWithoutAsking) {
    showPrompt();
    driver->tap(ui::byText("Later"));
    EXPECT_TRUE(movedOnToClosure());
    EXPECT_FALSE(prompt->hasQuestion());
    EXPECT_EQ(center->notificationSettings().authorizationStatus, notify::AuthorizationStatus::notDetermined);
}

}  // namespace

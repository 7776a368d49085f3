// The app's window from launch: the page's permission question, the splash over the tab shell,
// the welcome branch and automatic log-out, the start chain and the shell's watchers.

#include "ShellFixture.h"

#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "Tovrenna/ui/NotificationNames.h"
#include "platform/json/Codec.h"
#include "platform/ui/AppLifecycle.h"

using namespace tovrenna;
using namespace tovrenna::testing;
using Operation = cloud::FaultInjectingDocumentStore::Operation;

namespace {
struct AppShellTest : ShellFixture {};

runtime::Task<void> askCenter(std::shared_ptr<notify::LocalNotificationCenter> center, std::shared_ptr<bool> granted) {
    *granted = co_await center->requestAuthorization(notify::AuthorizationOptions::all());
}
}  // namespace

// A remembered user: the question is asked in the page first; the splash covers the shell until
// the preferences are read, then Today shows with the tab bar; Entries and Insights show their
// screens and every tab not built says so.
TEST_F(AppShellTest, LaunchAsksInThePageThenTheSplashGivesWayToTheShell) {
    signedIn();
    launch();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{notificationQuestionTitle});
    EXPECT_FALSE(delegate->isRegisteredForRemoteNotifications());
    allowNotifications();
    EXPECT_TRUE(delegate->isRegisteredForRemoteNotifications());
    EXPECT_EQ(store->deviceToken.value(), deviceTokenText(deviceTokenBytes()));
    EXPECT_TRUE(alertTitles().empty());

    EXPECT_FALSE(splashShown());
    EXPECT_TRUE(showsScreen("Today"));
    EXPECT_EQ(settings->integer(sessionCountKey), 1);
    EXPECT_EQ(analytics->names().size(), 2u);
    EXPECT_TRUE(analytics->names()[0].starts_with("device_os: "));
    EXPECT_TRUE(analytics->names()[1].starts_with("device_type: "));

    driver->tap(ui::byText("Entries"));
    EXPECT_TRUE(driver->exists(ui::byIdentifier("entriesTab")));
    for (const char* tab : {"Community", "Account"}) {
        driver->tap(ui::byText(tab));
        EXPECT_TRUE(showsScreen(tab)) << tab;
        EXPECT_TRUE(driver->exists(ui::byText("Not available yet")));
    }
    driver->tap(ui::byText("Insights"));
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insights")));
    EXPECT_FALSE(showsScreen("Insights"));
}

// A question put after launch (the permission was reset meanwhile) reaches the window by itself,
// without any other change drawing it again.
TEST_F(AppShellTest, ALaterQuestionIsShownWhenItIsAsked) {
    signedIn();
    launch();
    allowNotifications();
    center->setNotificationSettings({notify::AuthorizationStatus::notDetermined, {}});
    auto granted = std::make_shared<bool>(false);
    auto asking = runtime::spawn(askCenter(center, granted), loop);
    loop.runUntilIdle();
    std::size_t alerts = 0;
    for (const auto& layer : host->tree()->layers) alerts += layer.kind == ui::LayerKind::alert;
    EXPECT_EQ(alerts, 1u);
    allowNotifications();
    loop.runUntilIdle();
    EXPECT_TRUE(asking.isDone());
    EXPECT_TRUE(*granted);
}

// Without "hideSplashScreen" the splash stays, however long.
TEST_F(AppShellTest, TheSplashWaitsForThePreferences) {
    signedIn();
    documents->holdCompletions(true);
    launch();
    allowNotifications();
    driver->advance(std::chrono::minutes(5));
    EXPECT_TRUE(splashShown());
    documents->holdCompletions(false);
    documents->releaseHeld();
    driver->update();
    EXPECT_FALSE(splashShown());
}

TEST_F(AppShellTest, SessionCountRunsOneTwoThree) {
    struct Case {
        const char* name;
        std::optional<platform::settings::SettingValue> stored;
        std::int64_t expected;
    };
    for (const Case& c : {Case{"absent", std::nullopt, 1}, Case{"2", std::int64_t{2}, 3}, Case{"3", std::int64_t{3}, 1},
                          Case{"7", std::int64_t{7}, 1}, Case{"1", std::int64_t{1}, 2},
                          Case{"text", std::string("3"), 1}, Case{"double", 2.0, 1}}) {
        SCOPED_TRACE(c.name);
        settings->remove(sessionCountKey);
        if (c.stored) std::visit([&](const auto& v) { settings->set(sessionCountKey, v); }, *c.stored);
        delegate->incrementSessionCount();
        EXPECT_EQ(settings->get<std::int64_t>(sessionCountKey), c.expected);
    }
}

// Automatic log-out signs the remembered user out once; signing in again in the same launch
// reaches the shell, since the flag is not read again.
TEST_F(AppShellTest, AutomaticLogOutAppliesOncePerLaunch) {
    signedIn();
    settings->set(enableAutoLogoutKey, true);
    launch();
    allowNotifications();
    EXPECT_TRUE(welcomeShown());
    EXPECT_EQ(store->currentUser.value(), std::nullopt);
    EXPECT_EQ(auth->currentAccount(), std::nullopt);
    EXPECT_FALSE(settings->contains(sessionCountKey));

    run(auth->signIn("ann@example.org", "ann-password"));
    User user;
    user.key = "K1";
    user.userID = account.uid;
    store->currentUser.set(user);
    driver->update();
    EXPECT_FALSE(welcomeShown());
    EXPECT_TRUE(showsScreen("Today"));
    EXPECT_EQ(settings->integer(sessionCountKey), 1);
}

// Nobody signed in: the welcome screen, no splash; a sign-out that fails there is printed.
TEST_F(AppShellTest, TheWelcomeScreenSignsOutAndPrintsAFailure) {
    account = run(auth->createAccount("ann@example.org", "ann-password"));
    auth->failNext(cloud::FaultInjectingAuthentication::Operation::signOut,
                   cloud::AuthError(cloud::AuthError::Code::unavailable));
    launch();
    EXPECT_TRUE(welcomeShown());
    EXPECT_FALSE(splashShown());
    EXPECT_NE(consoleText().find("Sign-out failed on the welcome screen: "), std::string::npos) << consoleText();
}

// The account tab's "Log out" brings the welcome screen back, also when the sign-out itself fails;
// the saved way of the quick re-login stays for the next log-in.
TEST_F(AppShellTest, LogOutOnTheAccountTabReturnsToTheWelcomeScreen) {
    signedIn();
    settings->set(lastLoggedInTypeKey, std::int64_t{0});
    launch();
    allowNotifications();
    driver->tap(ui::byText("Account"));
    EXPECT_TRUE(showsScreen("Account"));
    EXPECT_TRUE(driver->exists(ui::byText("Not available yet")));
    auth->failNext(cloud::FaultInjectingAuthentication::Operation::signOut,
                   cloud::AuthError(cloud::AuthError::Code::unavailable));
    driver->tap(ui::byText("Log out"));
    EXPECT_TRUE(welcomeShown());
    EXPECT_FALSE(store->currentUser.value());
    EXPECT_EQ(analytics->names().back(), "press_logout");
    EXPECT_NE(consoleText().find("Sign-out failed on log-out: "), std::string::npos) << consoleText();
    EXPECT_FALSE(auth->currentAccount()) << "the welcome screen signs out once more";
    EXPECT_EQ(settings->integer(lastLoggedInTypeKey), 0);
}

// The Entries tab lists the signed-in user's journal from the shell's one list model: what is
// set there (the calendar card opened) outlives a visit to another tab, and the closed memories
// card comes back once the tab has been left.
TEST_F(AppShellTest, TheEntriesTabKeepsItsModelAndBringsMemoriesBackAfterLeaving) {
    signedIn();
    for (const char* id : {"m1", "m2"}) {
        JournalEntry entry;
        entry.journalEntryID = id;
        entry.userFK = account.uid;
        entry.tag = std::string("Walk ") + id;
        entry.transcription = "a walk";
        entry.createdAt = utc(2024, 3, id[1] == '1' ? 10 : 11, 9);
        entry.isDeleted = false;
        put("JournalEntries", id, json::encodeObject(entry));
    }
    launch();
    allowNotifications();
    driver->tap(ui::byText("Entries"));
    EXPECT_TRUE(driver->exists(ui::byText("Walk m1")));
    EXPECT_TRUE(driver->exists(ui::byIdentifier("monthHeading")));
    driver->tap(ui::byIdentifier("closeMemories"));
    EXPECT_FALSE(driver->exists(ui::byText("Memories")));
    driver->drag(ui::byIdentifier("cardDragStrip"), 0, 91);
    driver->advance(410ms);
    EXPECT_FALSE(driver->exists(ui::byIdentifier("monthHeading")));  // the calendar's month, without headings

    driver->tap(ui::byText("Today"));
    driver->tap(ui::byText("Entries"));
    EXPECT_TRUE(driver->exists(ui::byText("Memories")));
    EXPECT_FALSE(driver->exists(ui::byIdentifier("monthHeading")));
    EXPECT_EQ(driver->find(ui::byIdentifier("headerSubTitle")).allText(), "Mar 2024");
    EXPECT_TRUE(driver->exists(ui::byText("Walk m2")));
}

// A failed user load (the store logs out) starts none of the later reads.
TEST_F(AppShellTest, AFailedLoadStartsNoneOfTheLaterReads) {
    signedIn();
    // Every query fails: the shell's Insights model also queries as soon as the shell is built.
    documents->failAll(Operation::query, true, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    launch();
    allowNotifications();
    EXPECT_TRUE(welcomeShown());
    EXPECT_EQ(documents->calls(Operation::get), 0u);
    EXPECT_EQ(documents->calls(Operation::listen), 0u);
    EXPECT_NE(consoleText().find("Failed to fetch users "), std::string::npos);
}

// Signed in, but no readable "Users" document: the splash is lifted with one line and the reads
// that need a user are skipped.
TEST_F(AppShellTest, ALoadAnsweringFalseWhileSignedInLiftsTheSplash) {
    signedIn(false);
    launch();
    allowNotifications();
    EXPECT_FALSE(splashShown());
    EXPECT_TRUE(showsScreen("Today"));
    EXPECT_TRUE(printed("No user profile could be read for the signed-in account; the start-up reads are skipped"));
    EXPECT_EQ(documents->calls(Operation::get), 0u);
    EXPECT_EQ(documents->calls(Operation::listen), 0u);
}

// A minimum version above the app's: "Update" right after the check, again on each return to
// the foreground; "Ok" opens the store page. A passing check never shows it.
TEST_F(AppShellTest, TheUpdateAlertFollowsTheVersionCheck) {
    signedIn();
    put("AppVersion", "AppVersionDocument01", {{"AppVersion", "9.0"}, {"Build", "1"}, {"MinimumVersionAllowed", "9.0"}});
    launch();
    allowNotifications();
    EXPECT_FALSE(store->isValidAppVersion.value());
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Update"});
    EXPECT_EQ(driver->presentations().back().message, "Please update to latest version.");
    driver->pressAlertButton("Ok");
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_EQ(host->openedURLs(), std::vector<std::string>{"https://store.example/app/tovrenna"});
    notifications->post(std::string(applicationDidBecomeActive));  // focus alone is no return
    EXPECT_TRUE(alertTitles().empty());
    notifications->post(ui::willEnterForegroundNotification);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Update"});
    driver->pressAlertButton("Ok");
    notifications->post(ui::willEnterForegroundNotification);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Update"});
}

TEST_F(AppShellTest, APassingVersionCheckNeverAsksToUpdate) {
    signedIn();
    put("AppVersion", "AppVersionDocument01", {{"AppVersion", "1.0"}, {"Build", "1"}, {"MinimumVersionAllowed", "1.0"}});
    launch();
    allowNotifications();
    notifications->post(std::string(applicationDidBecomeActive));
    EXPECT_TRUE(store->isValidAppVersion.value());
    EXPECT_TRUE(alertTitles().empty());
}

// Losing the network shows the toast at the top; "OK" removes it, the network coming back too.
TEST_F(AppShellTest, TheConnectivityToast) {
    signedIn();
    launch();
    allowNotifications();
    EXPECT_FALSE(driver->exists(ui::byText("No Internet Connection")));
    monitor->set(net::ManualPathMonitor::unsatisfied());
    EXPECT_TRUE(driver->exists(ui::byText("No Internet Connection")));
    driver->tap(ui::byText("OK"));
    EXPECT_FALSE(driver->exists(ui::byText("No Internet Connection")));
    monitor->set(net::ManualPathMonitor::satisfied());
    monitor->set(net::ManualPathMonitor::unsatisfied());
    EXPECT_TRUE(driver->exists(ui::byText("No Internet Connection")));
    monitor->set(net::ManualPathMonitor::satisfied());
    EXPECT_FALSE(driver->exists(ui::byText("No Internet Connection")));
}

// "changeMainTab" with a tab selects it; with a number (or nothing) it changes nothing.
TEST_F(AppShellTest, ChangeMainTabTakesOnlyATab) {
    signedIn();
    launch();
    allowNotifications();
    notifications->post(notificationNames::changeMainTab, 1);
    notifications->post(notificationNames::changeMainTab, std::string("entitieswTabItem"));
    notifications->post(notificationNames::changeMainTab);
    EXPECT_TRUE(showsScreen("Today"));
    notifications->post(notificationNames::changeMainTab, MainTabViewTabItem::communityTabItem);
    EXPECT_TRUE(showsScreen("Community"));
}

// The window's alerts stand above every presentation, the settings panel included.
TEST_F(AppShellTest, WindowAlertsStandAboveEveryPresentation) {
    signedIn();
    launch();
    allowNotifications();
    window->openSettings();
    window->showAlert(std::string(appName), std::string("First"), "Onward");
    window->showAlert(std::string(appName), std::string("Second"), "Onward");
    auto layers = driver->presentations();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].kind, ui::LayerKind::sheet);
    EXPECT_EQ(layers[2].kind, ui::LayerKind::alert);
    EXPECT_EQ(layers[2].message, "Second");
    driver->pressAlertButton("Onward");
    EXPECT_EQ(driver->presentations().back().message, "First");
}

// The delegate: push registration (tokens printed only as present or not), foreground banners,
// the tap on a notification and its alert, and messages sent to this installation.

#include "ShellFixture.h"

#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/app/PushNotificationSender.h"
#include "Tovrenna/app/RemoteNotificationContent.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "platform/json/Parser.h"
#include "platform/ui/Application.h"

using namespace tovrenna;
using namespace tovrenna::testing;

namespace {

struct AppDelegateTest : ShellFixture {
    // The sentiment check-in, due in an hour, as the entry analysis schedules it.
    void scheduleCheckIn(json::Value flag = json::Value(true)) {
        settings->set(NewEntryModel::sentimentNotificationKey, true);
        notify::NotificationRequest request;
        request.identifier = "SentimentNotification";
        request.content.title = "How do you feel today?";
        request.content.body = "Let's talk it out.";
        request.content.userInfo.set("SentimentNotification", std::move(flag));
        auto due = calendar().components(clock->now() + std::chrono::hours(1));
        request.trigger.dateComponents = {.hour = due.hour, .minute = due.minute, .second = due.second};
        run(center->add(std::move(request)));
    }
    void startSignedIn() {
        signedIn();
        launch();
        allowNotifications();
    }
};

}  // namespace

TEST_F(AppDelegateTest, TheDeviceTokenIsLowercaseHexFirstByteFirst) {
    const std::string text = deviceTokenText(deviceTokenBytes());
    EXPECT_EQ(text.size(), 64u);
    EXPECT_TRUE(text.starts_with("0aff1111"));
    EXPECT_EQ(deviceTokenText({}), "");
}

// Both tokens reach the store (and the profile once loaded); the console only says they came.
TEST_F(AppDelegateTest, TokensAreNeverPrinted) {
    startSignedIn();
    EXPECT_EQ(store->fcmToken.value(), std::optional<std::string>(ownToken));
    EXPECT_TRUE(printed("FCM Token: present"));
    EXPECT_TRUE(printed("deviceToken: present"));
    const std::string text = consoleText();
    EXPECT_EQ(text.find(ownToken), std::string::npos);
    EXPECT_EQ(text.find(deviceTokenText(deviceTokenBytes())), std::string::npos);
    EXPECT_EQ(text.find("0aff"), std::string::npos);

    delegate->didReceiveRegistrationToken(std::nullopt);
    EXPECT_TRUE(printed("FCM Token: nil"));
    EXPECT_EQ(store->fcmToken.value(), std::nullopt);
    EXPECT_FALSE(delegate->openURL("https://accounts.example/callback?code=1"));
}

// Refused: no remote registration, nothing shown, the window goes on as usual.
TEST_F(AppDelegateTest, RefusingNotificationsRegistersNothing) {
    signedIn();
    launch();
    driver->pressAlertButton("Don't Allow");
    EXPECT_FALSE(delegate->isRegisteredForRemoteNotifications());
    EXPECT_EQ(store->deviceToken.value(), std::nullopt);
    EXPECT_TRUE(showsScreen("Today"));
    EXPECT_TRUE(alertTitles().empty());
}

// The check-in falls due: a banner; clicking it removes "SentimentNotification" at once, the
// alert follows 0.5 s later, and "Onward" opens Entries.
TEST_F(AppDelegateTest, TappingTheCheckInLeadsToEntries) {
    startSignedIn();
    scheduleCheckIn();
    EXPECT_FALSE(driver->exists(ui::byIdentifier("banner.title")));
    driver->advance(std::chrono::hours(1));
    EXPECT_EQ(driver->find(ui::byIdentifier("banner.title")).text(), "How do you feel today?");
    EXPECT_EQ(delegate->willPresent({}), (PresentationOptions{true, true, true, true}));

    driver->tap(ui::byIdentifier("banner.open"));
    EXPECT_FALSE(settings->contains(NewEntryModel::sentimentNotificationKey));
    EXPECT_FALSE(driver->exists(ui::byIdentifier("banner.title")));
    EXPECT_TRUE(printed("didReceive Called"));
    driver->advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(alertTitles().empty());
    driver->advance(std::chrono::milliseconds(1));
    auto alert = driver->presentations().back();
    EXPECT_EQ(alert.title, "Tovrenna");
    EXPECT_EQ(alert.message, "Let's talk it out.");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"Onward"});
    driver->pressAlertButton("Onward");
    EXPECT_TRUE(entriesShown());
}

// Allow asks the browser too; where it lets the page show notifications, the check-in goes to the
// browser instead of a banner, and a click there is handled like a click on the banner, once.
TEST_F(AppDelegateTest, WhereTheBrowserShowsNotificationsTheCheckInGoesThere) {
    auto& application = ui::Application::shared();
    startSignedIn();
    ASSERT_FALSE(application.requests().empty());
    EXPECT_EQ(application.requests().back().kind, ui::PageRequest::Kind::askNotificationPermission);
    application.setPageNotificationPermission("granted");
    scheduleCheckIn();
    driver->advance(std::chrono::hours(1));
    const ui::PageRequest shown = application.requests().back();
    application.setPageNotificationPermission("default");  // the other tests' page has not said
    EXPECT_FALSE(driver->exists(ui::byIdentifier("banner.title")));
    ASSERT_EQ(shown.kind, ui::PageRequest::Kind::showNotification);
    const json::Object note = json::parseObject(shown.value);
    EXPECT_EQ(note.find("title")->asString(), "How do you feel today?");
    EXPECT_EQ(note.find("body")->asString(), "Let's talk it out.");

    application.notificationClicked("n999");
    driver->advance(std::chrono::seconds(1));
    EXPECT_TRUE(alertTitles().empty());
    application.notificationClicked(note.find("tag")->asString());
    driver->update();
    EXPECT_FALSE(settings->contains(NewEntryModel::sentimentNotificationKey));
    driver->advance(std::chrono::milliseconds(500));
    EXPECT_EQ(driver->presentations().back().message, "Let's talk it out.");
    driver->pressAlertButton("Onward");
    EXPECT_TRUE(entriesShown());
    application.notificationClicked(note.find("tag")->asString());
    driver->advance(std::chrono::seconds(1));
    EXPECT_TRUE(alertTitles().empty());
}

// A flag that is not Bool true leaves the setting; other notifications' "Onward" only closes.
TEST_F(AppDelegateTest, OtherNotificationsOnlyShowTheirText) {
    startSignedIn();
    scheduleCheckIn(json::Value("true"));
    driver->advance(std::chrono::hours(1));
    driver->tap(ui::byIdentifier("banner.open"));
    EXPECT_TRUE(settings->contains(NewEntryModel::sentimentNotificationKey));

    notify::NotificationRequest reminder;
    reminder.identifier = "ReminderNotification";
    reminder.content.body = "Checking in to see how you're doing";
    run(delegate->didReceive(reminder));
    driver->advance(std::chrono::seconds(1));
    EXPECT_EQ(alertTitles().size(), 2u);
    EXPECT_EQ(driver->presentations().back().message, "Checking in to see how you're doing");
    driver->pressAlertButton("Onward");
    driver->pressAlertButton("Onward");  // the check-in's alert, under the reminder's
    EXPECT_TRUE(entriesShown());
}

// A reaction sent to this installation's own token is delivered into the running app, not
// posted anywhere.
TEST_F(AppDelegateTest, AMessageToThisInstallationIsShownHere) {
    startSignedIn();
    PushNotificationSender sender(store->services(), push, [] { return std::optional<User>{}; });
    json::Object payload{{"title", std::string(pushNotificationTitle)},
                         {"body_loc_key", "I_KNOW_KEY"},
                         {"body_loc_args", json::Array{json::Value("MK"), json::Value("from Berlin, Germany "), json::Value("Mar 05")}},
                         {"sound", "default"}};
    run(sender.sendToToken(ownToken, payload));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(driver->find(ui::byIdentifier("banner.title")).text(), "Tovrenna \xF0\x9F\x92\x9B");
    EXPECT_EQ(driver->find(ui::byIdentifier("banner.body")).text(),
              "MK from Berlin, Germany knows what you mean in your entry of Mar 05.");
    driver->tap(ui::byIdentifier("banner.close"));
    EXPECT_FALSE(driver->exists(ui::byIdentifier("banner.title")));
    EXPECT_TRUE(alertTitles().empty());
}

// Push bodies use our own texts: arguments put in once, as they stand; anything unusual is data.
TEST(RemoteNotificationContent, BodiesUseOurTextsAndTheArgumentsAsTheyStand) {
    struct Case {
        const char* name;
        const char* key;
        json::Value arguments;
        std::string body;
    };
    const std::string longName(5000, 'x');
    const Case cases[] = {
        {"unknown key", "HELLO_KEY", json::Value(json::Array{json::Value("MK")}), ""},
        {"no arguments", "THANK_YOU_KEY", json::Value(), "thanks you for sharing your entry of ."},
        {"null date", "SENDING_STRENGTH_KEY", json::Value(json::Array{json::Value("MK"), json::Value(""), json::Value()}),
         "MK is sending you strength for your entry of ."},
        {"markup", "THANK_YOU_KEY", json::Value(json::Array{json::Value("<b>M</b>"), json::Value("from <i>x</i> "), json::Value("&amp;")}),
         "<b>M</b> from <i>x</i> thanks you for sharing your entry of &amp;."},
        {"placeholders in arguments", "I_KNOW_KEY",
         json::Value(json::Array{json::Value("{2}"), json::Value("%1$@ "), json::Value("{3}")}),
         "{2} %1$@ knows what you mean in your entry of {3}."},
        {"right to left and emoji", "I_KNOW_KEY",
         json::Value(json::Array{json::Value("\xD7\xA9\xD7\x9C"), json::Value("from \xF0\x9F\x8C\x8D "), json::Value("5")}),
         "\xD7\xA9\xD7\x9C from \xF0\x9F\x8C\x8D knows what you mean in your entry of 5."},
        {"very long name", "THANK_YOU_KEY", json::Value(json::Array{json::Value(longName), json::Value(42), json::Value("d")}),
         longName + " thanks you for sharing your entry of d."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json::Object message{{"title", "Tovrenna"}, {"body_loc_key", c.key}};
        if (!c.arguments.isNull()) message.set("body_loc_args", c.arguments);
        auto content = remoteNotificationContent(message);
        EXPECT_EQ(content.title, "Tovrenna");
        EXPECT_EQ(content.body, c.body);
    }
}

#pragma once
// The app shell as the app builds it, on the store's real stand-ins (StoreFixture: manual clock,
// in-memory SQLite and settings, local accounts, fault injection, a loopback server): a
// notification centre that asks its question in the page, this installation's push identity,
// a path monitor the test sets, the window, the delegate and the host showing the app's window,
// driven as a person would.

#include "Tovrenna/app/AppDelegate.h"
#include "Tovrenna/app/AppWindow.h"
#include "Tovrenna/app/Reachability.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/app/VelquorinApp.h"
#include "platform/cloud/RecordingAnalytics.h"
#include "platform/net/PathMonitor.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/notify/LocalPushMessaging.h"
#include "platform/notify/NotificationDelivery.h"
#include "platform/notify/PageAuthorizationPrompt.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "test/Tovrenna/store/StoreFixture.h"

#include <memory>

namespace tovrenna::testing {

namespace notify = platform::notify;
namespace ui = platform::ui;
namespace net = platform::net;

inline constexpr const char* ownToken = "own-registration-token";
inline constexpr const char* pushKey = "push-server-key-0123456789";

// 32 bytes, the first two 0x0A and 0xFF.
inline std::vector<std::uint8_t> deviceTokenBytes() {
    std::vector<std::uint8_t> bytes(32, 0x11);
    bytes[0] = 0x0A;
    bytes[1] = 0xFF;
    return bytes;
}

struct ShellFixture : StoreFixture {
    std::shared_ptr<notify::PageAuthorizationPrompt> prompt = std::make_shared<notify::PageAuthorizationPrompt>();
    std::shared_ptr<notify::LocalNotificationCenter> center;
    std::shared_ptr<notify::LocalPushMessaging> push = notify::LocalPushMessaging::inMemory(deviceTokenBytes(), ownToken);
    std::shared_ptr<net::ManualPathMonitor> monitor =
        std::make_shared<net::ManualPathMonitor>(net::ManualPathMonitor::satisfied());
    std::shared_ptr<Reachability> reachability = Reachability::create(monitor);
    std::shared_ptr<AppWindow> window = AppWindow::create();
    std::shared_ptr<cloud::RecordingAnalytics> analytics = cloud::RecordingAnalytics::create();
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<ShellServices> shell;
    std::shared_ptr<notify::NotificationDelivery> delivery;
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;
    cloud::Account account;

    void SetUp() override {
        StoreFixture::SetUp();
        ServiceConfig c = config();
        c.set(ServiceSetting::pushEndpointURL, server.url() + "/fcm/send");
        c.set(ServiceSetting::pushServerKey, pushKey);
        c.set(ServiceSetting::appStorePageURL, "https://store.example/app/tovrenna");
        ServiceConfig::install(std::move(c));
        center = notify::LocalNotificationCenter::inMemory(clock, prompt, [this] { return calendar(); });
        setCurrentKeyWindow(window);
        delegate = AppDelegate::create(store, center, push);
        shell = std::make_shared<ShellServices>(ShellServices{delegate, window, analytics, reachability, prompt});
    }
    void TearDown() override {
        driver.reset();
        host.reset();
        delivery.reset();
        setCurrentKeyWindow(nullptr);
        StoreFixture::TearDown();
    }

    // The app starts: the launch sequence, notification delivery and the window.
    void launch() {
        delegate->didFinishLaunching();
        delivery = notify::NotificationDelivery::start(loop, center);
        host = std::make_unique<ui::Host>(loop, ui::Device::phone());
        host->setRoot(VelquorinApp{store, shell});
        driver = std::make_unique<ui::Driver>(*host);
    }
    void allowNotifications() {
        driver->pressAlertButton("Allow");
        driver->update();
    }

    // A signed-in account whose profile is remembered from an earlier launch, with its "Users"
    // document in the cloud.
    void signedIn(bool withDocument = true) {
        account = run(auth->createAccount("ann@example.org", "ann-password"));
        User user;
        user.key = "K1";
        user.userID = account.uid;
        user.firstName = "Ann";
        if (withDocument) put("Users", "K1", {{"UserID", account.uid}, {"Key", "K1"}, {"FirstName", "Ann"}});
        store->currentUser.set(user);
    }

    bool showsScreen(const std::string& title) {
        return driver->exists(ui::byIdentifier("notBuilt.title").withText(title));
    }
    bool entriesShown() { return driver->exists(ui::byIdentifier("entriesTab")); }
    bool splashShown() { return driver->exists(ui::byIdentifier("splash")); }
    bool welcomeShown() { return driver->exists(ui::byIdentifier("welcome")); }
    std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        for (const auto& p : driver->presentations())
            if (p.kind == ui::LayerKind::alert) titles.push_back(p.title);
        return titles;
    }
};

}  // namespace tovrenna::testing

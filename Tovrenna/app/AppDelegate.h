#pragma once
// The application delegate: the launch sequence, push registration, foreground presentation of
// notifications, taps on them, messages sent to this installation and the session counter.
//
//     auto delegate = AppDelegate::create(store, center, push);
//     delegate->didFinishLaunching();   // once, before the window's first page
//
// Launch, in this order: the centre hands due notifications to the delegate; push messages to
// this installation reach it; the registration token is handed over (as automatic
// initialisation would); the permission question is put (in the page, see
// PageAuthorizationPrompt) and, once allowed, the device registers for remote notifications on
// the next turn of the loop. The "EnableAutoLogout" setting is read here, once per launch (see
// autoLogoutPending).
//
// Tokens are never printed, only whether they are present. Main loop only.

#include "Tovrenna/model/AppStore.h"
#include "platform/json/Value.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/notify/PushMessaging.h"
#include "platform/observe/Cancellable.h"
#include "platform/runtime/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrenna {

struct PresentationOptions {
    bool banner = false, list = false, sound = false, badge = false;
    bool operator==(const PresentationOptions&) const = default;
};

enum class BackgroundFetchResult { newData, noData, failed };

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    static std::shared_ptr<AppDelegate> create(std::shared_ptr<AppStore> store,
                                               std::shared_ptr<platform::notify::LocalNotificationCenter> center,
                                               std::shared_ptr<platform::notify::PushMessaging> push);

    const std::shared_ptr<AppStore>& store() const { return store_; }
    const std::shared_ptr<platform::notify::LocalNotificationCenter>& center() const { return center_; }

    // ---- Launch ----
    bool didFinishLaunching();
    // URLs opened by a sign-in provider; none is configured here, so every URL answers false.
    bool openURL(const std::string& url);
    bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }
    // Registers this installation with the push service on the next turn of the loop; the device
    // token then arrives (didRegisterForRemoteNotifications).
    void registerForRemoteNotifications();

    // True from launch until the welcome branch has signed the remembered user out, when the
    // "EnableAutoLogout" setting was on at launch; a sign-in later in the same launch stays.
    bool autoLogoutPending() const { return autoLogoutPending_; }
    void autoLogoutApplied() { autoLogoutPending_ = false; }

    // ---- Push registration ----
    void didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& deviceToken);
    void didReceiveRegistrationToken(std::optional<std::string> token);
    // A message sent to this installation while it runs: handed to the messaging layer, then
    // presented like any notification; the completion gets "new data".
    void didReceiveRemoteNotification(const platform::json::Object& message,
                                      std::function<void(BackgroundFetchResult)> completion = {});

    // ---- Notifications ----
    // A notification is due while the app runs: banner, list, sound and badge, whatever it is.
    PresentationOptions willPresent(const platform::notify::NotificationRequest& request);
    // Presents a delivered notification as willPresent says: with the browser's own notifications
    // when the page may show them, else as a banner in the window (held until a page is open).
    // A click on either runs didReceive.
    void present(const platform::notify::NotificationRequest& request);
    // The person opened a notification: the sentiment check-in clears its setting; 0.5 s later an
    // alert shows the notification's text. The task ends before the alert shows.
    platform::runtime::Task<void> didReceive(platform::notify::NotificationRequest request);
    void showNotificationAlert(std::string body, std::string identifier);
    // Only the sentiment check-in leads anywhere: to the entries tab.
    void openNotificationTarget(const std::string& identifier);

    // "SessionCount": absent (or another type) -> 1; otherwise v -> v + 1, restarting at 1
    // above 2.
    void incrementSessionCount();

private:
    AppDelegate(std::shared_ptr<AppStore> store, std::shared_ptr<platform::notify::LocalNotificationCenter> center,
                std::shared_ptr<platform::notify::PushMessaging> push);
    static platform::runtime::Task<void> askPermission(std::shared_ptr<AppDelegate> self);
    void print(std::string line) const;

    std::shared_ptr<AppStore> store_;
    std::shared_ptr<platform::notify::LocalNotificationCenter> center_;
    std::shared_ptr<platform::notify::PushMessaging> push_;
    bool registeredForRemote_ = false;
    // Notifications shown by the browser, by tag, until clicked (the latest few).
    std::vector<std::pair<std::string, platform::notify::NotificationRequest>> inBrowser_;
    std::uint64_t browserNotifications_ = 0;
    platform::observe::Cancellable browserClicks_;
    bool autoLogoutPending_ = false;
    std::uint64_t remoteMessages_ = 0;
};

// Each byte as two lowercase hexadecimal digits, first byte first.
std::string deviceTokenText(const std::vector<std::uint8_t>& bytes);

}  // namespace tovrenna

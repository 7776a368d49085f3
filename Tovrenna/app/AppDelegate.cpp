/*
 * Connects the notification centre, the push service and browser clicks to the app's store and
 * window. Local requests and push messages both end in present, which picks a browser notification
 * or an in-window banner. A click on a browser notification is matched by tag in inBrowser_,
 * passes through didReceive and brings up an alert, whose callback may switch the main tab.
 * Callbacks and posted work hold weak pointers, so the delegate must be owned by a shared_ptr
 * before launch begins, and they do nothing once it is gone.
 */
#include "Tovrenna/app/AppDelegate.h"

#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/app/AppWindow.h"
#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/app/RemoteNotificationContent.h"
#include "Tovrenna/app/ScheduleNotification.h"
#include "Tovrenna/model/Dispatch.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "Tovrenna/ui/NotificationNames.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <algorithm>

namespace tovrenna {

namespace notify = platform::notify;
namespace runtime = platform::runtime;

// Takes the high four bits first and then the low four, so byte 0x0F gives "0f" and the bytes 0xA1
// 0x05 give "a105". Each byte yields exactly two digits, leading zero included; no bytes give an
// empty string.
std::string deviceTokenText(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

std::shared_ptr<AppDelegate> AppDelegate::create(std::shared_ptr<AppStore> store,
                                                 std::shared_ptr<notify::LocalNotificationCenter> center,
                                                 std::shared_ptr<notify::PushMessaging> push) {
    // Uses new because the constructor is private and make_shared could not call it. The resulting
    // shared_ptr is also what makes weak_from_this usable in the launch code.
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(store), std::move(center), std::move(push)));
}

AppDelegate::AppDelegate(std::shared_ptr<AppStore> store, std::shared_ptr<notify::LocalNotificationCenter> center,
                         std::shared_ptr<notify::PushMessaging> push)
    : store_(std::move(store)), center_(std::move(center)), push_(std::move(push)) {}

void AppDelegate::print(std::string line) const {
    if (const auto& console = store_->services().console) console->print(std::move(line));
}

bool AppDelegate::didFinishLaunching() {
    const AppServices& services = store_->services();
    autoLogoutPending_ = services.settings->boolValue(enableAutoLogoutKey);
    // The delegate owns the centre and the push service, so a strong pointer in their handlers
    // would form a cycle and none of them would be freed.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    center_->setDeliveryHandler([weak](const notify::NotificationRequest& request) {
        if (auto self = weak.lock()) self->present(request);
    });
    if (push_) {
        push_->setMessageHandler([weak](const platform::json::Object& message) {
            if (auto self = weak.lock()) self->didReceiveRemoteNotification(message);
        });
        // Posted so that the token is handled after launch has returned. push_ needs no second
        // test inside, as this branch runs only when it is set.
        services.loop->post([weak] {
            if (auto self = weak.lock()) self->didReceiveRegistrationToken(self->push_->registrationToken());
        });
    }
    browserClicks_ = platform::ui::Application::shared().onNotificationClick([weak](const std::string& tag) {
        auto self = weak.lock();
        if (!self) return;
        auto found = std::find_if(self->inBrowser_.begin(), self->inBrowser_.end(),
                                  [&](const auto& shown) { return shown.first == tag; });
        if (found == self->inBrowser_.end()) return;  // not ours, or clicked before
        // The request is moved out before erase destroys its entry. With the entry gone, a second
        // click on the same tag finds nothing and raises no second alert.
        notify::NotificationRequest request = std::move(found->second);
        self->inBrowser_.erase(found);
        runtime::spawn(self->didReceive(std::move(request)), *self->store_->services().loop);
    });
    // The task gets a shared pointer, which keeps the delegate alive while the question is open.
    runtime::spawn(askPermission(shared_from_this()), *services.loop);
    return true;
}

runtime::Task<void> AppDelegate::askPermission(std::shared_ptr<AppDelegate> self) {
    bool granted = false;
    try {
        granted = co_await self->center_->requestAuthorization(notify::AuthorizationOptions::all());
    } catch (const runtime::CancelledError&) {
        // Lets cancellation through, so that a cancelled task is not mistaken for one that ended
        // without an answer.
        throw;
    } catch (const std::exception&) {
        co_return;  // no answer: carry on without remote notifications
    }
    if (granted) self->registerForRemoteNotifications();
}

void AppDelegate::registerForRemoteNotifications() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    store_->services().loop->post([weak] {
        auto me = weak.lock();
        // Checked when the posted work runs: without a push service the registered flag stays
        // false and no token is written to the store.
        if (!me || !me->push_) return;
        me->registeredForRemote_ = true;
        me->didRegisterForRemoteNotifications(me->push_->deviceToken());
    });
}

bool AppDelegate::openURL(const std::string&) { return false; }

void AppDelegate::didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& deviceToken) {
    store_->deviceToken.set(deviceTokenText(deviceToken));
    print(deviceToken.empty() ? "deviceToken: absent" : "deviceToken: present");
}

void AppDelegate::didReceiveRegistrationToken(std::optional<std::string> token) {
    // Has to come before the next line, which moves the token away. An empty token is reported as
    // nil, yet is stored as it came.
    print(token && !token->empty() ? "FCM Token: present" : "FCM Token: nil");
    store_->fcmToken.set(std::move(token));
    // Called once the store holds the new token, so the update can read it from there.
    updateUser(store_);
}

void AppDelegate::didReceiveRemoteNotification(const platform::json::Object& message,
                                               std::function<void(BackgroundFetchResult)> completion) {
    notify::NotificationRequest request;
    // The counter goes up before use, giving "RemoteNotification-1", then "RemoteNotification-2",
    // so messages in one run have distinct identifiers.
    request.identifier = "RemoteNotification-" + std::to_string(++remoteMessages_);
    request.content = remoteNotificationContent(message);
    // Answered before the permission check, so the sender of the completion hears newData even
    // when the message is not shown.
    if (completion) completion(BackgroundFetchResult::newData);
    if (notify::allowsNotifications(center_->notificationSettings().authorizationStatus)) present(request);
}

PresentationOptions AppDelegate::willPresent(const notify::NotificationRequest&) {
    return {.banner = true, .list = true, .sound = true, .badge = true};
}

void AppDelegate::present(const notify::NotificationRequest& request) {
    if (!willPresent(request).banner) return;
    auto& application = platform::ui::Application::shared();
    if (application.pageShowsNotifications()) {
        // Tags run "n1", "n2" and so on. They are separate from request identifiers, so showing
        // the same request twice still gives two entries that can be clicked independently.
        std::string tag = "n" + std::to_string(++browserNotifications_);
        application.showNotification(request.content.title, request.content.body, tag);
        inBrowser_.emplace_back(std::move(tag), request);
        constexpr std::size_t kept = 32;  // a notification that old has long left the desktop
        // New entries go to the back, so the front one is the oldest: adding a 33rd drops the
        // first. A later click on a dropped notification finds no entry and is ignored.
        if (inBrowser_.size() > kept) inBrowser_.erase(inBrowser_.begin());
        return;
    }
    if (auto window = currentKeyWindow()) window->showBanner(request);
}

runtime::Task<void> AppDelegate::didReceive(notify::NotificationRequest request) {
    const platform::json::Value* flag = request.content.userInfo.find(NewEntryModel::sentimentNotificationKey);
    // Requires a real boolean true; a missing key, a false or a value of another type leaves the
    // setting alone.
    if (flag && flag->isBool() && flag->asBool()) {
        auto& settings = *store_->services().settings;
        settings.remove(NewEntryModel::sentimentNotificationKey);
        settings.synchronize();
    }
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Only queues the alert. The body and identifier are copied into the callback because the
    // request may be gone by the time it runs.
    dispatchOnMainAfter(*store_->services().loop, 0.5,
                        [weak, body = request.content.body, identifier = request.identifier] {
                            if (auto self = weak.lock()) self->showNotificationAlert(body, identifier);
                        });
    print("didReceive Called");
    // Makes this function a coroutine, though it awaits nothing: the task completes as soon as the
    // alert is queued.
    co_return;
}

void AppDelegate::showNotificationAlert(std::string body, std::string identifier) {
    auto window = currentKeyWindow();
    // The window is looked up when the delay is over, so one closed in the meantime simply means
    // no alert.
    if (!window) return;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    window->showAlert(std::string(appName), std::move(body), "Onward", [weak, identifier] {
        if (auto self = weak.lock()) self->openNotificationTarget(identifier);
    });
}

void AppDelegate::openNotificationTarget(const std::string& identifier) {
    // Other identifiers, including those given to push messages, end here and leave the current
    // tab as it is.
    if (identifier != localNotifications::sentiment.identifier) return;
    store_->services().notifications->post(notificationNames::changeMainTab, MainTabViewTabItem::entitieswTabItem);
}

void AppDelegate::incrementSessionCount() {
    auto& settings = *store_->services().settings;
    std::optional<std::int64_t> stored = settings.get<std::int64_t>(sessionCountKey);
    if (!stored) {
        settings.set(sessionCountKey, std::int64_t{1});
        return;
    }
    // Stored 1 becomes 2 and 2 becomes 3, while 3 resets to 0 and is saved as 1. Any larger
    // leftover, such as 7, also restarts at 1.
    std::int64_t v = *stored > 2 ? 0 : *stored;
    settings.set(sessionCountKey, v + 1);
}

}  // namespace tovrenna

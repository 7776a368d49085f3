#pragma once
// LocalNotificationCenter: the device's local notifications. It asks the person for permission,
// keeps the requests waiting to fire (persisted in the data folder), says when each will fire in
// the device's current time zone, and hands due requests to a delivery handler.
//
//     auto center = LocalNotificationCenter::open(dataFolder / "notifications.json", clock,
//                                                 std::make_shared<PageAuthorizationPrompt>());
//     bool granted = co_await center->requestAuthorization(AuthorizationOptions::all());
//     co_await center->add({.identifier = "ReminderNotification", .content = ..., .trigger = ...});
//     center->removePendingRequests({"ReminderNotification"});
//
// A request is pending from `add` until it is removed or, for a trigger that cannot fire again,
// delivered. Adding under an identifier already pending replaces that request. Every change is
// saved before the call returns (see CenterStateFile.h); a file that cannot be read starts the
// centre empty.
//
// Triggers hold wall-clock fields without a time zone: the next fire date is worked out at each
// call with the calendar the centre is given (by default the device's, read afresh), so a move
// to another zone moves the reminder with the local clock.
//
// Thread-safe: every member may be called from any thread; tasks run on the awaiting task's
// loop. The delivery handler runs on the thread that calls deliverDueRequests, outside the lock.

#include "platform/notify/AuthorizationPrompt.h"
#include "platform/notify/CenterStateFile.h"
#include "platform/notify/NotificationRequest.h"
#include "platform/notify/NotificationSettings.h"
#include "platform/notify/NotifyError.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Task.h"
#include "platform/text/Calendar.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::notify {

class LocalNotificationCenter : public std::enable_shared_from_this<LocalNotificationCenter> {
public:
    using CalendarSource = std::function<text::Calendar()>;
    using DeliveryHandler = std::function<void(const NotificationRequest&)>;

    // Reads the state kept in `file` (created, not its folder, on the first change).
    static std::shared_ptr<LocalNotificationCenter> open(std::filesystem::path file,
                                                         std::shared_ptr<runtime::Clock> clock,
                                                         std::shared_ptr<AuthorizationPrompt> prompt,
                                                         CalendarSource calendar = &text::Calendar::current);
    // Keeps its state in memory only, for tests.
    static std::shared_ptr<LocalNotificationCenter> inMemory(std::shared_ptr<runtime::Clock> clock,
                                                             std::shared_ptr<AuthorizationPrompt> prompt,
                                                             CalendarSource calendar = &text::Calendar::current);

    LocalNotificationCenter(const LocalNotificationCenter&) = delete;
    LocalNotificationCenter& operator=(const LocalNotificationCenter&) = delete;

    // ---- Permission ----

    // While the status is undetermined, puts the question to the prompt (once, however many
    // requests wait for it) and records the answer: authorized with `options`, or denied.
    // Afterwards answers from the recorded status without asking. True when notifications are
    // allowed. Throws NotifyError (noAnswer) when the prompt gave no answer, and CancelledError
    // when the awaiting task is cancelled first.
    runtime::Task<bool> requestAuthorization(AuthorizationOptions options);
    NotificationSettings notificationSettings() const;
    // The person changed the app's permission in the system settings.
    void setNotificationSettings(NotificationSettings settings);

    // ---- Pending requests ----

    // Adds `request`, replacing the pending one with its identifier. Fails with NotifyError:
    // notificationsNotAllowed unless the status allows notifications, invalidRequest for an empty
    // identifier or an unusable trigger (see CalendarTrigger::problem), storageFailed when the
    // change cannot be saved (nothing changes then). The change is made when the task starts.
    runtime::Task<void> add(NotificationRequest request);
    // Unknown identifiers are ignored. A failed save is reported on stderr; the requests stay
    // removed for this run.
    void removePendingRequests(const std::vector<std::string>& identifiers);
    void removeAllPendingRequests();
    // In the order they were added (a replacement counts as a new addition).
    std::vector<NotificationRequest> pendingRequests() const;
    // When the pending request will fire next, in the current calendar; nullopt when there is no
    // such request or its trigger cannot fire again. In the past when it is due and not yet
    // delivered.
    std::optional<Date> nextFireDate(std::string_view identifier) const;

    // ---- Delivery (the app shell arms a timer for nextDeliveryDate and calls deliverDueRequests) ----

    // The earliest next fire date of all pending requests.
    std::optional<Date> nextDeliveryDate() const;
    // The pending requests whose next fire date is at or before `now`, earliest first; changes
    // nothing.
    std::vector<NotificationRequest> dueRequests(Date now) const;
    // Takes the due requests: a repeating trigger waits for its next match after `now`, any other
    // request stops being pending. When notifications are allowed each is handed to the delivery
    // handler and returned; otherwise they are dropped silently, as the system would, and the
    // result is empty.
    std::vector<NotificationRequest> deliverDueRequests(Date now);
    void setDeliveryHandler(DeliveryHandler handler);
    // Called after every change to the pending requests (added, removed), on the thread that made
    // it and outside the lock; NotificationDelivery re-arms its timer here.
    void setChangeHandler(std::function<void()> handler);

private:
    struct Question;

    LocalNotificationCenter(std::optional<std::filesystem::path> file, std::shared_ptr<runtime::Clock> clock,
                            std::shared_ptr<AuthorizationPrompt> prompt, CalendarSource calendar, CenterState state);

    static runtime::Task<bool> askOrAnswer(std::shared_ptr<LocalNotificationCenter> self, AuthorizationOptions options);
    static runtime::Task<void> addTask(std::shared_ptr<LocalNotificationCenter> self, NotificationRequest request);
    void addNow(NotificationRequest request);
    void join(AuthorizationOptions options, runtime::Resolver<bool> resolver);
    void settleQuestion(std::optional<bool> granted);
    // Saves state_ under the lock held by the caller. Throws NotifyError (storageFailed).
    void saveLocked() const;
    void notifyChanged();
    std::optional<Date> nextFireDateLocked(const PendingRequest& pending, const text::Calendar& calendar) const;

    const std::optional<std::filesystem::path> file_;
    const std::shared_ptr<runtime::Clock> clock_;
    const std::shared_ptr<AuthorizationPrompt> prompt_;
    const CalendarSource calendar_;

    mutable std::mutex mutex_;
    CenterState state_;
    std::vector<runtime::Resolver<bool>> waitingForAnswer_;
    AuthorizationOptions askedOptions_;
    DeliveryHandler deliveryHandler_;
    std::function<void()> changeHandler_;
};

}  // namespace platform::notify

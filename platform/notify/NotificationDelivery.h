#pragma once
// NotificationDelivery: fires the local notification centre's requests when they fall due.
//
//     center->setDeliveryHandler([&](const NotificationRequest& r) { delegate.willPresent(r); });
//     auto delivery = NotificationDelivery::start(loop, center);   // keep it
//
// One loop timer waits for the centre's next delivery date. It is armed again whenever the
// pending requests change and once a minute, so a change of the wall clock or of the time zone
// is picked up within a minute. When it fires, the centre hands every due request to its
// delivery handler. A repeating request that was missed while the app was not running fires
// once when the app next looks, then waits for its next match: never a burst of the missed ones.
//
// Main loop only; the centre's change callbacks may come from any thread and are posted here.
// Stops when destroyed.

#include "platform/notify/LocalNotificationCenter.h"
#include "platform/runtime/MainLoop.h"

#include <memory>

namespace platform::notify {

class NotificationDelivery : public std::enable_shared_from_this<NotificationDelivery> {
public:
    // Delivers what is already due at once (on the loop), then keeps watching.
    static std::shared_ptr<NotificationDelivery> start(runtime::MainLoop& loop,
                                                       std::shared_ptr<LocalNotificationCenter> center);
    ~NotificationDelivery();
    NotificationDelivery(const NotificationDelivery&) = delete;
    NotificationDelivery& operator=(const NotificationDelivery&) = delete;

    // When the timer is armed for; none when nothing is pending.
    std::optional<Date> armedFor() const { return armedFor_; }

private:
    NotificationDelivery(runtime::MainLoop& loop, std::shared_ptr<LocalNotificationCenter> center)
        : loop_(loop), center_(std::move(center)) {}

    // Delivers what is due, then arms the timer for the next date.
    void check();

    runtime::MainLoop& loop_;
    std::shared_ptr<LocalNotificationCenter> center_;
    runtime::TimerHandle timer_;
    runtime::TimerHandle everyMinute_;
    std::optional<Date> armedFor_;
};

}  // namespace platform::notify

/*
 * Drives the centre from the main loop: a change callback, a minute timer and a one-shot timer all
 * lead to check, which delivers and then re-arms.
 */
#include "platform/notify/NotificationDelivery.h"

#include <chrono>

namespace platform::notify {

std::shared_ptr<NotificationDelivery> NotificationDelivery::start(runtime::MainLoop& loop,
                                                                  std::shared_ptr<LocalNotificationCenter> center) {
    std::shared_ptr<NotificationDelivery> self(new NotificationDelivery(loop, std::move(center)));
    // Weak, because the centre stores the handler and this object owns the centre; a strong
    // capture would form a cycle.
    std::weak_ptr<NotificationDelivery> weak = self;
    runtime::MainLoop* loopPointer = &loop;
    self->center_->setChangeHandler([weak, loopPointer] {
        loopPointer->post([weak] {
            if (auto me = weak.lock()) me->check();
        });
    });
    self->everyMinute_ = loop.repeat(std::chrono::minutes{1}, [weak] {
        if (auto me = weak.lock()) me->check();
    });
    loop.post([weak] {
        if (auto me = weak.lock()) me->check();
    });
    return self;
}

NotificationDelivery::~NotificationDelivery() {
    center_->setChangeHandler(nullptr);
    timer_.cancel();
    everyMinute_.cancel();
}

void NotificationDelivery::check() {
    // Delivery comes before arming, since an undelivered request would still report its past date.
    center_->deliverDueRequests(loop_.now());
    timer_.cancel();
    armedFor_ = center_->nextDeliveryDate();
    if (!armedFor_) return;
    // A date already passed gives a zero delay, not a negative one.
    auto delay = std::max(Duration::zero(), std::chrono::duration_cast<Duration>(*armedFor_ - loop_.now()));
    timer_ = loop_.postAfter(delay, [weak = weak_from_this()] {
        if (auto me = weak.lock()) me->check();
    });
}

}  // namespace platform::notify

/*
 * Keeps the permission settings and the pending requests in `state_`, guarded by `mutex_` and
 * written out on change when there is a file. A permission request suspends in askOrAnswer, queues
 * in join and is resumed by settleQuestion once the prompt replies. A pending request is stored
 * with the time it was added; fire dates are computed from that time on demand, and
 * deliverDueRequests moves it on or drops the request. The prompt, the calendar source and the
 * handlers are called with the mutex released, so they may call back into the centre.
 */
#include "platform/notify/LocalNotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <iostream>

namespace platform::notify {

// One question put to the prompt. Its reply may be called from any thread, or never: when the
// last copy of the reply goes unanswered, the waiting requests fail instead of hanging.
struct LocalNotificationCenter::Question {
    // Weak, so a prompt that holds on to its reply does not keep the centre alive; once the centre
    // is gone an answer has no effect.
    std::weak_ptr<LocalNotificationCenter> center;
    std::atomic<bool> answered{false};

    explicit Question(std::weak_ptr<LocalNotificationCenter> c) : center(std::move(c)) {}
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;
    ~Question() { answer(std::nullopt); }

    void answer(std::optional<bool> granted) {
        // exchange returns the old value, so of several replies, even from different threads, the
        // first counts. After a real answer the destructor's nullopt stops here too.
        if (answered.exchange(true)) return;
        if (auto c = center.lock()) c->settleQuestion(granted);
    }
};

std::shared_ptr<LocalNotificationCenter> LocalNotificationCenter::open(std::filesystem::path file,
                                                                       std::shared_ptr<runtime::Clock> clock,
                                                                       std::shared_ptr<AuthorizationPrompt> prompt,
                                                                       CalendarSource calendar) {
    CenterState state = readCenterState(file);
    // The constructor is private, so make_shared cannot reach it. A shared_ptr must own the
    // object, because shared_from_this throws otherwise.
    return std::shared_ptr<LocalNotificationCenter>(new LocalNotificationCenter(
        std::move(file), std::move(clock), std::move(prompt), std::move(calendar), std::move(state)));
}

std::shared_ptr<LocalNotificationCenter> LocalNotificationCenter::inMemory(std::shared_ptr<runtime::Clock> clock,
                                                                           std::shared_ptr<AuthorizationPrompt> prompt,
                                                                           CalendarSource calendar) {
    // Without a path saveLocked does nothing, so no other method needs a separate case for memory
    // only.
    return std::shared_ptr<LocalNotificationCenter>(new LocalNotificationCenter(
        std::nullopt, std::move(clock), std::move(prompt), std::move(calendar), CenterState{}));
}

LocalNotificationCenter::LocalNotificationCenter(std::optional<std::filesystem::path> file,
                                                 std::shared_ptr<runtime::Clock> clock,
                                                 std::shared_ptr<AuthorizationPrompt> prompt, CalendarSource calendar,
                                                 CenterState state)
    : file_(std::move(file)),
      clock_(std::move(clock)),
      prompt_(std::move(prompt)),
      calendar_(std::move(calendar)),
      state_(std::move(state)) {}

// ---- Permission ----

runtime::Task<bool> LocalNotificationCenter::requestAuthorization(AuthorizationOptions options) {
    return askOrAnswer(shared_from_this(), options);
}

// Static with `self` by value: the coroutine frame holds the copy, so the centre stays alive
// across the suspension even if the caller lets go of it.
runtime::Task<bool> LocalNotificationCenter::askOrAnswer(std::shared_ptr<LocalNotificationCenter> self,
                                                         AuthorizationOptions options) {
    const AuthorizationStatus status = self->notificationSettings().authorizationStatus;
    if (status != AuthorizationStatus::notDetermined) co_return allowsNotifications(status);
    auto question = runtime::suspendUntil<bool>(
        [self, options](runtime::Resolver<bool> resolver) { self->join(options, std::move(resolver)); });
    const bool granted = co_await question;
    co_return granted;
}

void LocalNotificationCenter::join(AuthorizationOptions options, runtime::Resolver<bool> resolver) {
    {
        std::unique_lock lock(mutex_);
        // Read again under the lock, since an answer may have arrived after askOrAnswer looked;
        // queuing regardless would put a second question to the prompt.
        const AuthorizationStatus status = state_.settings.authorizationStatus;
        if (status != AuthorizationStatus::notDetermined) {
            // Released first, so whatever the resolver wakes does not meet a held mutex.
            lock.unlock();
            resolver.resolve(allowsNotifications(status));
            return;
        }
        waitingForAnswer_.push_back(std::move(resolver));
        if (waitingForAnswer_.size() > 1) return;  // the question is already out
        // The request that opens the question sets the options: if a second one joins with
        // different options, a grant still records those of the first.
        askedOptions_ = options;
    }
    // Outside the lock: the prompt may answer at once.
    auto question = std::make_shared<Question>(weak_from_this());
    // Once this method returns, the callback's copies alone keep `question` alive, so dropping the
    // last of them runs ~Question and ends the wait.
    prompt_->ask(options, [question](bool granted) { question->answer(granted); });
}

void LocalNotificationCenter::settleQuestion(std::optional<bool> granted) {
    std::vector<runtime::Resolver<bool>> waiting;
    {
        std::lock_guard lock(mutex_);
        // Emptying the queue in the same locked section that records the answer leaves no gap: a
        // later request either sees the new status or, after nullopt left it undetermined, is
        // first in the queue and asks again.
        waiting.swap(waitingForAnswer_);
        if (granted) {
            state_.settings = *granted ? NotificationSettings{AuthorizationStatus::authorized, askedOptions_}
                                       : NotificationSettings{AuthorizationStatus::denied, {}};
            try {
                // A failed save must not escape from here: the answer is already in `state_`, and
                // the waiting requests still have to be resumed below.
                saveLocked();
            } catch (const NotifyError& error) {
                std::cerr << "Notification centre: the permission answer holds for this run only: " << error.what()
                          << "\n";
            }
        }
    }
    for (const auto& resolver : waiting) {
        if (granted)
            resolver.resolve(*granted);
        else
            resolver.reject(std::make_exception_ptr(
                NotifyError(NotifyError::Code::noAnswer, "the notification permission question got no answer")));
    }
}

NotificationSettings LocalNotificationCenter::notificationSettings() const {
    std::lock_guard lock(mutex_);
    return state_.settings;
}

void LocalNotificationCenter::setNotificationSettings(NotificationSettings settings) {
    std::lock_guard lock(mutex_);
    state_.settings = settings;
    try {
        saveLocked();
    } catch (const NotifyError& error) {
        std::cerr << "Notification centre: the permission change holds for this run only: " << error.what() << "\n";
    }
}

// ---- Pending requests ----

runtime::Task<void> LocalNotificationCenter::add(NotificationRequest request) {
    return addTask(shared_from_this(), std::move(request));
}

runtime::Task<void> LocalNotificationCenter::addTask(std::shared_ptr<LocalNotificationCenter> self,
                                                     NotificationRequest request) {
    // Runs inside the coroutine, so an error from addNow goes into the task rather than out of the
    // call to add.
    self->addNow(std::move(request));
    co_return;
}

void LocalNotificationCenter::addNow(NotificationRequest request) {
    if (request.identifier.empty())
        throw NotifyError(NotifyError::Code::invalidRequest, "a notification request needs an identifier");
    if (auto problem = request.trigger.problem())
        throw NotifyError(NotifyError::Code::invalidRequest,
                          "the notification request \"" + request.identifier + "\" cannot fire: " + *problem);

    {
        std::lock_guard lock(mutex_);
        if (!allowsNotifications(state_.settings.authorizationStatus))
            throw NotifyError(NotifyError::Code::notificationsNotAllowed,
                              "Notifications are not allowed for this application");
        // Kept for rollback: a failed save puts the whole old list back, including a request that
        // this one was about to replace.
        std::vector<PendingRequest> before = state_.pending;
        // Erasing first keeps identifiers unique and sends a replacement to the end of the list.
        // It must precede the push below, which moves `request` away while this predicate still
        // reads its identifier.
        std::erase_if(state_.pending,
                      [&](const PendingRequest& p) { return p.request.identifier == request.identifier; });
        // The time of adding is where the search for the first fire date starts: a trigger for
        // 09:00:00 added at 08:00 falls due the same day, one added at 10:00 the next day.
        state_.pending.push_back(PendingRequest{std::move(request), clock_->now()});
        try {
            saveLocked();
        } catch (...) {
            state_.pending = std::move(before);
            throw;
        }
    }
    // Reached only after a successful save, and after the lock is released, because notifyChanged
    // takes the mutex itself.
    notifyChanged();
}

void LocalNotificationCenter::removePendingRequests(const std::vector<std::string>& identifiers) {
    {
        std::lock_guard lock(mutex_);
        const auto removed = std::erase_if(state_.pending, [&](const PendingRequest& p) {
            return std::find(identifiers.begin(), identifiers.end(), p.request.identifier) != identifiers.end();
        });
        // With no match there is nothing to save and no change callback.
        if (removed == 0) return;
        // Unlike addNow this does not roll back: a cancelled request must not fire in this run,
        // even when the file still lists it.
        try {
            saveLocked();
        } catch (const NotifyError& error) {
            std::cerr << "Notification centre: removed requests may come back after a restart: " << error.what()
                      << "\n";
        }
    }
    notifyChanged();
}

void LocalNotificationCenter::removeAllPendingRequests() {
    {
        std::lock_guard lock(mutex_);
        if (state_.pending.empty()) return;
        state_.pending.clear();
        try {
            saveLocked();
        } catch (const NotifyError& error) {
            std::cerr << "Notification centre: removed requests may come back after a restart: " << error.what()
                      << "\n";
        }
    }
    notifyChanged();
}

std::vector<NotificationRequest> LocalNotificationCenter::pendingRequests() const {
    std::lock_guard lock(mutex_);
    std::vector<NotificationRequest> out;
    out.reserve(state_.pending.size());
    for (const PendingRequest& p : state_.pending) out.push_back(p.request);
    return out;
}

std::optional<Date> LocalNotificationCenter::nextFireDate(std::string_view identifier) const {
    // Fetched before locking: the source is supplied by the caller, and a call from it back into
    // the centre would deadlock on the non-recursive mutex.
    const text::Calendar calendar = calendar_();
    std::lock_guard lock(mutex_);
    for (const PendingRequest& p : state_.pending)
        if (p.request.identifier == identifier) return nextFireDateLocked(p, calendar);
    return std::nullopt;
}

// ---- Delivery ----

std::optional<Date> LocalNotificationCenter::nextDeliveryDate() const {
    const text::Calendar calendar = calendar_();
    std::lock_guard lock(mutex_);
    std::optional<Date> earliest;
    for (const PendingRequest& p : state_.pending) {
        auto date = nextFireDateLocked(p, calendar);
        // A trigger with no further match gives nullopt and is passed over, so the result is empty
        // both for an empty list and for one with nothing left to fire.
        if (date && (!earliest || *date < *earliest)) earliest = date;
    }
    return earliest;
}

std::vector<NotificationRequest> LocalNotificationCenter::dueRequests(Date now) const {
    const text::Calendar calendar = calendar_();
    std::lock_guard lock(mutex_);
    // The pointers lead into `state_.pending` and hold only while the lock keeps that vector
    // unchanged; the requests are copied out before it is released.
    std::vector<std::pair<Date, const PendingRequest*>> due;
    for (const PendingRequest& p : state_.pending) {
        auto date = nextFireDateLocked(p, calendar);
        if (date && *date <= now) due.emplace_back(*date, &p);
    }
    // Stable, so requests due at the same moment keep the order in which they were added.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NotificationRequest> out;
    out.reserve(due.size());
    for (const auto& [date, pending] : due) out.push_back(pending->request);
    return out;
}

std::vector<NotificationRequest> LocalNotificationCenter::deliverDueRequests(Date now) {
    // dueRequests releases the mutex before returning copies, so each request is looked up again
    // by identifier under the lock below.
    std::vector<NotificationRequest> due = dueRequests(now);
    if (due.empty()) return due;
    const text::Calendar calendar = calendar_();
    DeliveryHandler handler;
    bool allowed;
    {
        std::lock_guard lock(mutex_);
        for (const NotificationRequest& request : due) {
            auto it = std::find_if(state_.pending.begin(), state_.pending.end(), [&](const PendingRequest& p) {
                return p.request.identifier == request.identifier;
            });
            if (it == state_.pending.end()) continue;
            // Restarting from `now`, not from the missed date, folds missed matches into one. A
            // daily 09:00 trigger missed on Monday and Tuesday and taken on Wednesday at 10:00
            // fires once and next falls due on Thursday at 09:00.
            if (request.trigger.repeats && request.trigger.nextTriggerDate(now, calendar))
                it->waitingSince = now;
            else
                state_.pending.erase(it);
        }
        try {
            saveLocked();
        } catch (const NotifyError& error) {
            std::cerr << "Notification centre: delivered requests may fire again after a restart: " << error.what()
                      << "\n";
        }
        // Copied under the lock and called after it, so the handler may add or remove requests, or
        // install another handler, without deadlock.
        handler = deliveryHandler_;
        allowed = allowsNotifications(state_.settings.authorizationStatus);
    }
    // The requests have already been taken at this point, so permission granted later does not
    // bring these occurrences back.
    if (!allowed) return {};
    if (handler)
        for (const NotificationRequest& request : due) handler(request);
    return due;
}

void LocalNotificationCenter::setDeliveryHandler(DeliveryHandler handler) {
    std::lock_guard lock(mutex_);
    deliveryHandler_ = std::move(handler);
}

void LocalNotificationCenter::setChangeHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    changeHandler_ = std::move(handler);
}

// Callers must have released the mutex. The handler is copied out and runs unlocked, so it can
// query the centre or replace itself while running.
void LocalNotificationCenter::notifyChanged() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = changeHandler_;
    }
    if (handler) handler();
}

// ---- Helpers ----

void LocalNotificationCenter::saveLocked() const {
    if (file_) writeCenterState(*file_, state_);
}

std::optional<Date> LocalNotificationCenter::nextFireDateLocked(const PendingRequest& pending,
                                                                const text::Calendar& calendar) const {
    // Measured from waitingSince rather than from the present, so a request that has fallen due
    // keeps its date, by then in the past, until it is delivered. Counting from the current time
    // would jump to the following match and never report it as due.
    return pending.request.trigger.nextTriggerDate(pending.waitingSince, calendar);
}

}  // namespace platform::notify

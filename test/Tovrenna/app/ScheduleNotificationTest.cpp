// The reminder scheduler against the real notification centre: identifiers that replace, the
// catalogue's texts, two-week reminders across daylight-saving changes, daily reminders that
// follow the local clock, the wellness-check-in switch and the console lines of the answers.

#include "Tovrenna/app/ScheduleNotification.h"

#include "platform/cloud/CapturingConsole.h"
#include "platform/notify/ScriptedAuthorizationPrompt.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/text/Calendar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tovrenna {
namespace {

namespace notify = platform::notify;
namespace runtime = platform::runtime;
namespace text = platform::text;
using platform::Date;
using namespace std::chrono_literals;
using Ids = std::vector<std::string>;

Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    using namespace std::chrono;
    // The parameter hides the chrono type of the same name, so year is written with its full
    // namespace. The calendar day becomes a time point first and the time of day is added as plain
    // durations, with no time zone involved.
    return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} + seconds{second};
}

class ScheduleNotificationTest : public ::testing::Test {
protected:
    // 2024-03-20 21:15:30 in Berlin (CET), eleven days before the change to summer time.
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>(utc(2024, 3, 20, 20, 15, 30));
    // Members are built in the order they are declared, and later ones use earlier ones: the loop
    // takes the clock, the calendar takes the zone, and the centre takes both the clock and the
    // calendar.
    runtime::MainLoop loop{clock};
    // Shared with the calendar function below, so assigning a new name through the pointer moves
    // the device to another zone in the middle of a test.
    std::shared_ptr<std::string> zone = std::make_shared<std::string>("Europe/Berlin");
    std::shared_ptr<platform::cloud::CapturingConsole> console = platform::cloud::CapturingConsole::create();
    // A function and not a fixed calendar: each call looks the zone up again, so the centre and
    // the scheduler see a change made after they were built.
    std::function<text::Calendar()> calendar = [zone = zone] {
        return text::Calendar::gregorian(text::Locale("en_US"), *text::TimeZone::named(*zone));
    };
    std::shared_ptr<notify::LocalNotificationCenter> center = notify::LocalNotificationCenter::inMemory(
        clock, std::make_shared<notify::ScriptedAuthorizationPrompt>(true), calendar);
    // Calls services() while the fixture is still being built. That works because the loop,
    // console and calendar it reads are declared above and already exist.
    ScheduleNotification scheduler{services(), center};

    AppServices services() {
        AppServices s;
        s.loop = &loop;
        s.console = console;
        s.calendar = calendar;
        s.locale = [] { return text::Locale("en_US"); };
        return s;
    }

    void SetUp() override {
        // The scripted prompt answers yes. Without this permission the centre would refuse the
        // requests, so a failure here ends the test before its body runs.
        ASSERT_TRUE(runtime::runBlocking(loop, center->requestAuthorization(notify::AuthorizationOptions::all())));
    }

    Ids pendingIds() const {
        Ids ids;
        for (const auto& r : center->pendingRequests()) ids.push_back(r.identifier);
        return ids;
    }
    notify::NotificationRequest pending(std::string_view identifier) const {
        for (const auto& r : center->pendingRequests())
            if (r.identifier == identifier) return r;
        // Records the failure and hands back an empty request, so the caller goes on and its own
        // comparisons fail too instead of reading something invalid.
        ADD_FAILURE() << "nothing pending under " << identifier;
        return {};
    }
};

TEST_F(ScheduleNotificationTest, TestRemindersCarryTheCatalogueTextsAndReplaceOnlyThemselves) {
    scheduler.scheduleDepressionTestReminder();
    scheduler.scheduleAnxietyTestReminder();
    // Moves the clock so that the second scheduling gets another due date. Without it a replaced
    // request would look the same as an untouched one.
    loop.advance(24h);
    scheduler.scheduleDepressionTestReminder();

    // The rescheduled reminder now stands behind the anxiety one, which shows that the old request
    // under its identifier was removed and a new one added, with no duplicate.
    EXPECT_EQ(pendingIds(), (Ids{"AnxietyTestNotification", "DepressionTestNotification"}));
    // The depression reminder was set again on 21 March and is due on 4 April, the anxiety one
    // keeps 3 April. Both are 19:15:30 UTC and not 20:15:30, since fourteen calendar days keep the
    // local time while the offset grows by an hour.
    for (const auto& [kind, due] : {std::pair{localNotifications::depressionTest, utc(2024, 4, 4, 19, 15, 30)},
                                    std::pair{localNotifications::anxietyTest, utc(2024, 4, 3, 19, 15, 30)}}) {
        SCOPED_TRACE(kind.identifier);
        const auto request = pending(kind.identifier);
        EXPECT_EQ(request.content, (notify::NotificationContent{.title = "Monitor your wellbeing",
                                                                .body = std::string(kind.body),
                                                                .sound = "default",
                                                                .userInfo = {}}));
        EXPECT_EQ(center->nextFireDate(kind.identifier), due);  // 21:15:30 summer time, 14 days on
    }
    EXPECT_EQ(localNotifications::depressionTest.body,
              "Let's see how your scores changed from two-weeks ago. Click to take the PHQ-9.");
    EXPECT_EQ(localNotifications::anxietyTest.body,
              "Let's see how your scores changed from two-weeks ago. Click to take the GAD-7.");
}

TEST_F(ScheduleNotificationTest, ATwoWeekReminderMatchesOneMomentAndFiresOnce) {
    scheduler.scheduleDepressionTestReminder();
    const auto request = pending("DepressionTestNotification");
    // The trigger repeats, yet with the year, month and day given it can match a single moment, 3
    // April 2024 at 21:15:30.
    EXPECT_EQ(request.trigger, (notify::CalendarTrigger{
                                   .dateComponents = {.year = 2024, .month = 4, .day = 3, .hour = 21, .minute = 15, .second = 30},
                                   .repeats = true}));
    EXPECT_EQ(console->lines(),
              Ids{"Notification Date : Wednesday, April 3, 2024 at 9:15:30 PM Central European Summer Time"});

    const Date due = utc(2024, 4, 3, 19, 15, 30);
    // One second early nothing is due, which pins the delivery to the exact second.
    EXPECT_TRUE(center->dueRequests(due - 1s).empty());
    EXPECT_EQ(center->deliverDueRequests(due).size(), 1u);
    // A repeating request stays pending as long as it has a next match. The fixed year leaves
    // none, so it is gone after one delivery.
    EXPECT_TRUE(center->pendingRequests().empty());
}

TEST_F(ScheduleNotificationTest, ADailyReminderKeepsItsLocalTimeWhereverTheDeviceIs) {
    const Date chosen = utc(2024, 3, 20, 7, 30, 15);  // 08:30:15 in Berlin
    scheduler.schedule(std::string(localNotifications::reminder.title), std::string(localNotifications::reminder.body),
                       chosen, {}, true, std::string(localNotifications::reminder.identifier));

    const auto request = pending("ReminderNotification");
    // The date part is dropped and the time of day is taken in the zone current when scheduling,
    // so 07:30:15 UTC is stored as 8, 30 and 15.
    EXPECT_EQ(request.trigger,
              (notify::CalendarTrigger{.dateComponents = {.hour = 8, .minute = 30, .second = 15}, .repeats = true}));
    EXPECT_EQ(request.content.title, "Mindful check-in");
    EXPECT_EQ(request.content.body, "Checking in to see how you're doing");
    // The chosen moment lies before the clock's 20:15:30 UTC, so the first match is on the next
    // day.
    EXPECT_EQ(center->nextFireDate("ReminderNotification"), utc(2024, 3, 21, 7, 30, 15));

    *zone = "America/New_York";
    // The request holds clock components and not a moment, so it is worked out again in the new
    // zone. At four hours behind UTC, 08:30:15 is 12:30:15 UTC.
    EXPECT_EQ(center->nextFireDate("ReminderNotification"), utc(2024, 3, 21, 12, 30, 15));  // 08:30:15 EDT
}

TEST_F(ScheduleNotificationTest, TheSentimentCheckInFiresAtTheNextLocalMidnightWithItsFlag) {
    const Date midnight = utc(2024, 3, 20, 23);  // 00:00 of 21 March in Berlin
    scheduler.schedule(std::string(localNotifications::sentiment.title),
                       std::string(localNotifications::sentiment.body), midnight,
                       platform::json::Object{{"SentimentNotification", true}}, false,
                       std::string(localNotifications::sentiment.identifier));

    const auto request = pending("SentimentNotification");
    EXPECT_EQ(request.content, (notify::NotificationContent{.title = "How do you feel today?",
                                                            .body = "Let's talk it out.",
                                                            .sound = "default",
                                                            .userInfo = {{"SentimentNotification", true}}}));
    // The zeros are real components and not missing ones, so the trigger matches midnight exactly.
    // It is left non-repeating, as the call passed false.
    EXPECT_EQ(request.trigger, (notify::CalendarTrigger{.dateComponents = {.hour = 0, .minute = 0, .second = 0}}));
    // The clock stands at 21:15:30 in Berlin, so the next local midnight is 2 hours 44 minutes 30
    // seconds ahead and equals the date passed in.
    EXPECT_EQ(center->nextFireDate("SentimentNotification"), midnight);
}

TEST_F(ScheduleNotificationTest, TestRemindersFollowTheWellnessCheckInSwitch) {
    struct Case {
        const char* name;
        std::optional<NotificationPreference> preference;
        bool isDepressionTest;
        Ids pending;
    };
    NotificationPreference off = NotificationPreference::allOn();
    off.wellnessCheckIns = false;
    // The reverse of the value above: only wellness check-ins are on, so the row using it shows
    // that the other two switches have no say.
    NotificationPreference othersOff{.communityEncouragement = false, .wellnessCheckIns = true,
                                     .gratitudeHourUpcomingEvents = false};
    // A preference that was not read yet counts as permission, so the reminder is scheduled. Only
    // a known value with check-ins off holds it back, for both kinds of test.
    for (const Case& c : {Case{"not read yet", std::nullopt, true, {"DepressionTestNotification"}},
                          Case{"check-ins on", othersOff, false, {"AnxietyTestNotification"}},
                          Case{"check-ins off", off, true, {}}, Case{"check-ins off, GAD-7", off, false, {}}}) {
        SCOPED_TRACE(c.name);
        // Starts each row from an empty centre. Otherwise a reminder from an earlier row would
        // still be listed in those that expect nothing.
        center->removeAllPendingRequests();
        scheduler.scheduleTestReminderIfAllowed(c.isDepressionTest, c.preference);
        EXPECT_EQ(pendingIds(), c.pending);
    }
}

TEST_F(ScheduleNotificationTest, WithoutAnIdentifierTheDateNamesTheRequest) {
    const Date first = utc(2024, 3, 21, 6), second = first + 250ms;
    scheduler.schedule("a", "b", first, {}, false);
    scheduler.schedule("c", "d", first, {}, false);
    scheduler.schedule("e", "f", second, {}, false);
    // The identifier is the date in seconds since 1970, fraction included. Both calls for the
    // first date share 1711000800.0, so the second replaces the first, while 250 ms more gives
    // 1711000800.25 and a request of its own.
    EXPECT_EQ(pendingIds(), (Ids{"1711000800.0", "1711000800.25"}));
    EXPECT_EQ(pending("1711000800.0").content.title, "c");
}

TEST_F(ScheduleNotificationTest, AGivenComponentSetReplacesTheTimeOfDay) {
    scheduler.schedule("t", "b", utc(2024, 3, 21, 6, 45, 10), {}, true, "weekly",
                       std::set<CalendarComponent>{CalendarComponent::day, CalendarComponent::minute});
    // The date is 07:45:10 on 21 March in Berlin. Only the day and minute asked for are kept, so
    // the usual hour and second are absent and do not limit the match.
    EXPECT_EQ(pending("weekly").trigger.dateComponents, (text::DateComponents{.day = 21, .minute = 45}));
}

TEST_F(ScheduleNotificationTest, ARefusedRequestIsOnlyReportedOnTheConsole) {
    center->setNotificationSettings({notify::AuthorizationStatus::denied, {}});
    scheduler.scheduleAnxietyTestReminder();
    // Two reasons to refuse apply here, the denied permission and the empty component set. The
    // console line expected below names the empty set.
    scheduler.schedule("t", "b", clock->now(), {}, false, "empty set", std::set<CalendarComponent>{});
    // Lets pending work on the loop finish, so both refusals have been printed before the console
    // is read.
    loop.runUntilIdle();
    EXPECT_TRUE(center->pendingRequests().empty());
    EXPECT_EQ(console->lines(), (Ids{"Notifications are not allowed for this application",
                                     "the notification request \"empty set\" cannot fire: a calendar trigger needs "
                                     "at least one date component"}));
}

}  // namespace
}  // namespace tovrenna

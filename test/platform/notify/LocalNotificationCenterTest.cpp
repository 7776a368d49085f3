/*
 * Exercises a notification centre from the permission question through adding, saving and
 * reopening requests to their delivery. Time comes from a manual clock, the zone from a movable
 * source and the answers from a scripted prompt, so the tests set these themselves. Coroutines run
 * on the fixture's main loop, driven until idle or until a result is there. Centres opened on the
 * fixture's file share what is saved in it, so opening a second one shows what a restart would
 * find. Permission has to be given before a request can be added.
 */
#include "platform/notify/LocalNotificationCenter.h"

#include "NotifyTestSupport.h"
#include "platform/notify/ScriptedAuthorizationPrompt.h"
#include "platform/notify/PageAuthorizationPrompt.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace platform::notify {
namespace {

using namespace std::chrono_literals;
using test::MovableZone;
using test::TempFolder;
using test::utc;
using Ids = std::vector<std::string>;

// Builds a request with fixed body and sound, so two calls with equal arguments compare equal and
// can serve as expected values.
NotificationRequest request(std::string identifier, text::DateComponents when, bool repeats = false,
                            std::string title = "Title") {
    return NotificationRequest{.identifier = std::move(identifier),
                               .content = {.title = std::move(title),
                                           .body = "Body",
                                           .sound = std::string(defaultSound),
                                           .userInfo = {}},
                               .trigger = {.dateComponents = when, .repeats = repeats}};
}

// Keeps the order of the requests, so comparisons check order as well as membership.
Ids identifiers(const std::vector<NotificationRequest>& requests) {
    Ids out;
    for (const auto& r : requests) out.push_back(r.identifier);
    return out;
}

// Tests start at 11:00 in Berlin: an hour of 8 or 9 has passed and next comes tomorrow, while 12
// or later is still ahead today. The clock must stay declared before the loop, which is built from
// it.
class LocalNotificationCenterTest : public ::testing::Test {
protected:
    // 2024-03-30 10:00 UTC, the day before Europe's spring change.
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>(utc(2024, 3, 30, 10));
    runtime::MainLoop loop{clock};
    std::shared_ptr<ScriptedAuthorizationPrompt> prompt = std::make_shared<ScriptedAuthorizationPrompt>(true);
    MovableZone zone{"Europe/Berlin"};
    TempFolder folder;

    // Reads the file anew at each call, even while an earlier centre is alive, so it shows what
    // has been saved and not what is in memory.
    std::shared_ptr<LocalNotificationCenter> open() {
        return LocalNotificationCenter::open(folder.file(), clock, prompt, zone.source());
    }
    // The fixture's prompt says yes by default, so this leaves a centre that accepts requests,
    // with all options granted.
    std::shared_ptr<LocalNotificationCenter> authorizedCenter() {
        auto center = open();
        EXPECT_TRUE(runtime::runBlocking(loop, center->requestAuthorization(AuthorizationOptions::all())));
        return center;
    }
    void add(LocalNotificationCenter& center, NotificationRequest r) { runtime::runBlocking(loop, center.add(std::move(r))); }
    // Relies on runBlocking rethrowing what the coroutine threw. If the add succeeds, the failure
    // is recorded first and the returned code merely fills the return value; other kinds of
    // exception pass through.
    NotifyError::Code addFailure(LocalNotificationCenter& center, NotificationRequest r) {
        try {
            add(center, std::move(r));
        } catch (const NotifyError& error) {
            return error.code();
        }
        ADD_FAILURE() << "add succeeded";
        return NotifyError::Code::storageFailed;
    }
};

// ---- Permission ----

TEST_F(LocalNotificationCenterTest, AsksOnceAndRemembersTheAnswerAcrossReopen) {
    for (bool grant : {true, false}) {
        SCOPED_TRACE(grant);
        // Without this the second round would find the first round's answer on disk and never ask.
        std::filesystem::remove(folder.file());
        prompt = std::make_shared<ScriptedAuthorizationPrompt>(grant);
        auto center = open();
        EXPECT_EQ(center->notificationSettings().authorizationStatus, AuthorizationStatus::notDetermined);

        const AuthorizationOptions asked{.alert = true, .sound = true, .badge = false};
        EXPECT_EQ(runtime::runBlocking(loop, center->requestAuthorization(asked)), grant);
        // Asking for more options later brings back the stored answer without a new question, so
        // the prompt has seen just the first set.
        EXPECT_EQ(runtime::runBlocking(loop, center->requestAuthorization(AuthorizationOptions::all())), grant);
        EXPECT_EQ(prompt->questions(), std::vector<AuthorizationOptions>{asked});

        // A yes stores the options that were asked for; a no stores none.
        const NotificationSettings expected = grant ? NotificationSettings{AuthorizationStatus::authorized, asked}
                                                    : NotificationSettings{AuthorizationStatus::denied, {}};
        EXPECT_EQ(center->notificationSettings(), expected);
        EXPECT_EQ(open()->notificationSettings(), expected);
    }
}

TEST_F(LocalNotificationCenterTest, RequestsWaitingTogetherShareOneQuestion) {
    prompt->holdAnswers();
    auto center = open();
    std::vector<std::optional<bool>> answers(2);
    // The lambda captures nothing on purpose: its parameters live in the coroutine's frame, while
    // captures would live in the lambda object. The shared pointer keeps the centre alive across
    // the wait, and the referenced result must outlive the task.
    auto ask = [](std::shared_ptr<LocalNotificationCenter> c, std::optional<bool>& out) -> runtime::Task<void> {
        out = co_await c->requestAuthorization(AuthorizationOptions::all());
    };
    auto first = runtime::spawn(ask(center, answers[0]), loop);
    auto second = runtime::spawn(ask(center, answers[1]), loop);
    // Runs both tasks up to the point where they wait. The second joins the question already open,
    // so the prompt holds one, not two.
    loop.runUntilIdle();
    EXPECT_EQ(prompt->waiting(), 1u);
    EXPECT_FALSE(first.isDone());

    prompt->answer(true);
    loop.runUntilIdle();
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{true, true}));
    EXPECT_EQ(center->notificationSettings().authorizationStatus, AuthorizationStatus::authorized);
}

TEST_F(LocalNotificationCenterTest, AQuestionLeftUnansweredFailsAndCanBeAskedAgain) {
    prompt->holdAnswers();
    auto center = open();
    std::optional<NotifyError::Code> failure;
    auto ask = [](std::shared_ptr<LocalNotificationCenter> c, std::optional<NotifyError::Code>& out) -> runtime::Task<void> {
        try {
            co_await c->requestAuthorization(AuthorizationOptions::all());
        } catch (const NotifyError& error) {
            out = error.code();
        }
    };
    // The returned handle is not kept; the task still runs to its end on the loop and reports
    // through failure.
    runtime::spawn(ask(center, failure), loop);
    loop.runUntilIdle();
    prompt->drop();
    loop.runUntilIdle();
    EXPECT_EQ(failure, NotifyError::Code::noAnswer);
    // A dropped question is not a denial: the status stays undetermined, which is what lets the
    // next request ask again.
    EXPECT_EQ(center->notificationSettings().authorizationStatus, AuthorizationStatus::notDetermined);

    prompt->answerImmediately(true);
    EXPECT_TRUE(runtime::runBlocking(loop, center->requestAuthorization(AuthorizationOptions::all())));
    // One question was dropped and one answered; the failed one is not reused.
    EXPECT_EQ(prompt->questions().size(), 2u);
}

// The window's question waits for the person: nothing is answered until a button is pressed,
// and one answer settles every request waiting on it.
TEST_F(LocalNotificationCenterTest, ThePageQuestionWaitsForThePersonsAnswer) {
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        // Hides the fixture's scripted prompt, so the centre below gets the page's.
        auto prompt = std::make_shared<PageAuthorizationPrompt>();
        int shown = 0;
        prompt->setQuestionHandler([&] { ++shown; });
        // Nothing is read from disk here, so the second round starts undetermined without a file
        // to remove.
        auto center = LocalNotificationCenter::inMemory(clock, prompt);
        std::vector<std::optional<bool>> answers(2);
        auto ask = [](std::shared_ptr<LocalNotificationCenter> c, std::optional<bool>& out) -> runtime::Task<void> {
            out = co_await c->requestAuthorization(AuthorizationOptions::all());
        };
        runtime::spawn(ask(center, answers[0]), loop);
        runtime::spawn(ask(center, answers[1]), loop);
        loop.runUntilIdle();
        EXPECT_TRUE(prompt->hasQuestion());
        // The handler runs once per question, not once per waiting request.
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(answers[0], std::nullopt);
        prompt->answer(allow);
        loop.runUntilIdle();
        EXPECT_FALSE(prompt->hasQuestion());
        EXPECT_EQ(answers[0], allow);
        EXPECT_EQ(answers[1], allow);
        EXPECT_EQ(center->notificationSettings().authorizationStatus,
                  allow ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
    }
}

// ---- Pending requests ----

TEST_F(LocalNotificationCenterTest, AddingUnderAPendingIdentifierReplacesIt) {
    auto center = authorizedCenter();
    add(*center, request("a", {.hour = 8}, true, "first"));
    add(*center, request("b", {.hour = 9}));
    add(*center, request("a", {.hour = 21, .minute = 15}, false, "second"));

    auto pending = center->pendingRequests();
    // The replacement takes its place at the end, as a new request would, so "a" now follows "b".
    ASSERT_EQ(identifiers(pending), (Ids{"b", "a"}));
    EXPECT_EQ(pending[1], request("a", {.hour = 21, .minute = 15}, false, "second"));
    EXPECT_EQ(center->nextFireDate("a"), utc(2024, 3, 30, 20, 15));  // 21:15 CET
}

TEST_F(LocalNotificationCenterTest, RemovesPendingRequestsByIdentifier) {
    auto center = authorizedCenter();
    for (const char* id : {"a", "b", "c", "d"}) add(*center, request(id, {.hour = 8}));

    // An identifier that is not pending is ignored and does not stop the others from being
    // removed.
    center->removePendingRequests({"b", "unknown", "d"});
    EXPECT_EQ(identifiers(center->pendingRequests()), (Ids{"a", "c"}));
    EXPECT_EQ(center->nextFireDate("b"), std::nullopt);
    // Removal is written to the file at once, with no separate save call.
    EXPECT_EQ(identifiers(open()->pendingRequests()), (Ids{"a", "c"}));

    center->removeAllPendingRequests();
    EXPECT_TRUE(center->pendingRequests().empty());
    EXPECT_TRUE(open()->pendingRequests().empty());
}

TEST_F(LocalNotificationCenterTest, RefusesUnusableRequestsAndKeepsThePendingOnes) {
    auto center = open();
    // Permission not yet asked for is refused just like permission denied; add() does not bring up
    // the question itself.
    EXPECT_EQ(addFailure(*center, request("a", {.hour = 8})), NotifyError::Code::notificationsNotAllowed);
    center->setNotificationSettings({AuthorizationStatus::denied, {}});
    EXPECT_EQ(addFailure(*center, request("a", {.hour = 8})), NotifyError::Code::notificationsNotAllowed);

    // Provisional permission is enough to add.
    center->setNotificationSettings({AuthorizationStatus::provisional, AuthorizationOptions::all()});
    add(*center, request("kept", {.hour = 8}));
    struct Case {
        const char* name;
        NotificationRequest request;
    };
    // All but the first case reuse the identifier "kept". A refused request that had already
    // replaced the pending one would show in the comparison after the loop.
    for (const Case& c : {Case{"empty identifier", request("", {.hour = 8})},
                          Case{"no components", request("kept", {})},
                          Case{"hour 24", request("kept", {.hour = 24})},
                          Case{"month 0", request("kept", {.month = 0, .day = 1})},
                          Case{"weekday 8", request("kept", {.weekday = 8})}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(addFailure(*center, c.request), NotifyError::Code::invalidRequest);
    }
    EXPECT_EQ(center->pendingRequests(), std::vector<NotificationRequest>{request("kept", {.hour = 8})});
}

TEST_F(LocalNotificationCenterTest, PendingRequestsAndTheirTimingSurviveAReopen) {
    auto center = authorizedCenter();
    // Midnight checks that zero components are kept as zeros and not taken for missing ones.
    NotificationRequest withInfo = request("info", {.hour = 0, .minute = 0, .second = 0});
    // Covers a boolean, a nested object and a fraction, and below it a request without sound, so
    // that an absent value also has to survive saving.
    withInfo.content.userInfo = json::Object{{"SentimentNotification", true}, {"nested", json::Object{{"n", 1.5}}}};
    withInfo.content.sound.reset();
    add(*center, withInfo);
    // Moves the clock to 11:30 UTC, 12:30 in Berlin, so the requests are added at different times
    // and their timing must be restored one by one.
    clock->advance(90min);
    add(*center, request("daily", {.hour = 8, .minute = 30, .second = 15}, true));
    // Added half a second into the very wall time it names (12:30 CET): it next fires tomorrow,
    // also once read back.
    clock->advance(500ms);
    add(*center, request("now", {.hour = 12, .minute = 30, .second = 0}));

    auto reopened = open();
    EXPECT_EQ(reopened->pendingRequests(), center->pendingRequests());
    EXPECT_EQ(reopened->notificationSettings(), center->notificationSettings());
    for (const char* id : {"info", "daily", "now"}) {
        SCOPED_TRACE(id);
        // Compares the computed dates too, since equal requests could still fire at different
        // times if the moment of adding were lost.
        EXPECT_EQ(reopened->nextFireDate(id), center->nextFireDate(id));
    }
    EXPECT_EQ(reopened->nextFireDate("now"), utc(2024, 3, 31, 10, 30));  // 12:30 CEST
}

TEST_F(LocalNotificationCenterTest, AnUnreadableFileStartsEmptyAndIsKeptAside) {
    struct Case {
        const char* name;
        const char* contents;
    };
    // Ranges from broken text to well-formed JSON of the wrong shape. A fault at this level
    // rejects the whole file, unlike a fault inside a single request.
    for (const Case& c : {Case{"not JSON", "{\"format\": 1, \"pending\": ["},
                          Case{"an array", "[]"},
                          Case{"empty", ""},
                          Case{"unknown format", R"({"format":2,"authorization":{},"pending":[]})"},
                          Case{"pending not a list",
                               R"({"format":1,"authorization":{"status":"authorized","alert":true,"sound":true,"badge":true},"pending":{}})"},
                          Case{"unknown status",
                               R"({"format":1,"authorization":{"status":"maybe","alert":true,"sound":true,"badge":true},"pending":[]})"}}) {
        SCOPED_TRACE(c.name);
        // Clears the copy set aside in the round before, so the existence check below speaks for
        // this round.
        std::filesystem::remove(folder.file("notifications.json.unreadable"));
        // The temporary stream closes at the end of the statement, so the contents are on disk
        // before the centre opens.
        std::ofstream(folder.file()) << c.contents;

        ::testing::internal::CaptureStderr();
        auto center = open();
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(stderrText.find("unreadable"), std::string::npos) << stderrText;
        EXPECT_TRUE(center->pendingRequests().empty());
        // Holds even for the case whose authorization part is well formed and says authorized:
        // nothing is salvaged from a rejected file.
        EXPECT_EQ(center->notificationSettings().authorizationStatus, AuthorizationStatus::notDetermined);
        EXPECT_TRUE(std::filesystem::exists(folder.file("notifications.json.unreadable")));

        // The centre works on: its next change makes a good file again.
        center->setNotificationSettings({AuthorizationStatus::authorized, AuthorizationOptions::all()});
        add(*center, request("a", {.hour = 8}));
        EXPECT_EQ(identifiers(open()->pendingRequests()), Ids{"a"});
    }
}

TEST_F(LocalNotificationCenterTest, OneUnreadableRequestIsSkippedAndTheOthersKept) {
    {
        // This centre goes out of scope before the file is edited by hand, so it cannot write over
        // the change.
        auto center = authorizedCenter();
        add(*center, request("a", {.hour = 8}));
        add(*center, request("b", {.hour = 9}));
    }
    std::string text;
    {
        std::ifstream in(folder.file());
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Depends on the saved layout having one space after the colon. The assertion stops the test
    // if that changes, as replace() would throw on a position that was not found.
    const auto at = text.find("\"hour\": 8");
    ASSERT_NE(at, std::string::npos) << text;
    // Swaps the nine characters for a string value. The file stays valid JSON and only request "a"
    // has a field of the wrong type.
    text.replace(at, 9, "\"hour\": \"8\"");
    std::ofstream(folder.file()) << text;

    ::testing::internal::CaptureStderr();
    auto center = open();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("skipped"), std::string::npos);
    EXPECT_EQ(identifiers(center->pendingRequests()), Ids{"b"});
    EXPECT_EQ(center->notificationSettings().authorizationStatus, AuthorizationStatus::authorized);
}

TEST_F(LocalNotificationCenterTest, AFailedSaveRefusesTheAddAndChangesNothing) {
    // The parent folder does not exist, so the file cannot be written.
    auto center = LocalNotificationCenter::open(folder.file("missing-folder/notifications.json"), clock, prompt,
                                                zone.source());
    ::testing::internal::CaptureStderr();
    // The grant holds in memory although it cannot be saved. That is why the add below fails for
    // storage and not for permission.
    EXPECT_TRUE(runtime::runBlocking(loop, center->requestAuthorization(AuthorizationOptions::all())));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(addFailure(*center, request("a", {.hour = 8})), NotifyError::Code::storageFailed);
    EXPECT_TRUE(center->pendingRequests().empty());
}

// ---- Timing and delivery ----

TEST_F(LocalNotificationCenterTest, NextFireDateKeepsLocalTimeAcrossDaylightSavingChanges) {
    struct Case {
        const char* name;
        const char* zone;
        Date addedAt;
        text::DateComponents when;
        std::vector<Date> fires;  // the first fires of a repeating trigger, in UTC
    };
    for (const Case& c : {
             // Berlin springs forward on 31 March: 08:30:15 moves from UTC+1 to UTC+2.
             Case{"Berlin daily", "Europe/Berlin", utc(2024, 3, 30, 10), {.hour = 8, .minute = 30, .second = 15},
                  {utc(2024, 3, 31, 6, 30, 15), utc(2024, 4, 1, 6, 30, 15)}},
             // New York falls back on 3 November; 01:30 happens twice that night and fires once.
             Case{"New York repeated hour", "America/New_York", utc(2024, 11, 2, 12), {.hour = 1, .minute = 30},
                  {utc(2024, 11, 3, 5, 30), utc(2024, 11, 4, 6, 30)}},
             // 02:30 does not exist on 10 March in New York: it fires just after the gap.
             Case{"New York skipped hour", "America/New_York", utc(2024, 3, 9, 12), {.hour = 2, .minute = 30},
                  {utc(2024, 3, 10, 7, 30), utc(2024, 3, 11, 6, 30)}},
         }) {
        SCOPED_TRACE(c.name);
        // Zone and clock are set before the centre is made, because the first fire date counts
        // from the moment of adding.
        zone.moveTo(c.zone);
        clock->setWallTime(c.addedAt);
        auto center = LocalNotificationCenter::inMemory(clock, prompt, zone.source());
        runtime::runBlocking(loop, center->requestAuthorization(AuthorizationOptions::all()));
        add(*center, request("daily", c.when, true));
        // Delivering one fire moves the trigger to the next. In New York 01:30 first comes at
        // 05:30 UTC; the second 01:30, at 06:30 UTC that night, is passed over and the next fire
        // is a day later. The skipped 02:30 fires at 07:30 UTC, which is 03:30 by the new time.
        for (Date fire : c.fires) {
            EXPECT_EQ(center->nextFireDate("daily"), fire);
            // Asking for due requests changes nothing; a second before the fire there are none.
            EXPECT_TRUE(center->dueRequests(fire - 1s).empty());
            EXPECT_EQ(identifiers(center->deliverDueRequests(fire)), Ids{"daily"});
        }
    }
}

TEST_F(LocalNotificationCenterTest, OneOffTriggersFireOnceAndRepeatingOnesGoOn) {
    auto center = authorizedCenter();
    std::vector<std::string> delivered;
    center->setDeliveryHandler([&](const NotificationRequest& r) { delivered.push_back(r.identifier); });
    // Added at 11:00 Berlin time.
    add(*center, request("once", {.hour = 13}));
    add(*center, request("daily", {.hour = 12}, true));
    // A matched year makes a repeating trigger fire once too.
    add(*center, request("dated", {.year = 2024, .month = 3, .day = 30, .hour = 14}, true));
    add(*center, request("later", {.hour = 23}));
    // The earliest fire among all pending requests, here that of "daily", though "once" was added
    // first.
    EXPECT_EQ(center->nextDeliveryDate(), utc(2024, 3, 30, 11));  // 12:00 CET

    // Due earliest first, whatever the order they were added in.
    EXPECT_EQ(identifiers(center->dueRequests(utc(2024, 3, 30, 13))), (Ids{"daily", "once", "dated"}));
    // Delivery returns the same list the query gave, and the handler sees the requests in that
    // order.
    EXPECT_EQ(identifiers(center->deliverDueRequests(utc(2024, 3, 30, 13))), (Ids{"daily", "once", "dated"}));
    EXPECT_EQ(delivered, (Ids{"daily", "once", "dated"}));
    // The one-off "once" and the dated trigger are gone, while "daily" stays for its next fire.
    EXPECT_EQ(identifiers(center->pendingRequests()), (Ids{"daily", "later"}));
    EXPECT_EQ(center->nextFireDate("daily"), utc(2024, 3, 31, 10));  // 12:00 CEST
    // Delivering again for the same moment gives nothing, since "daily" has already moved on to
    // tomorrow.
    EXPECT_TRUE(center->deliverDueRequests(utc(2024, 3, 30, 13)).empty());
    EXPECT_EQ(identifiers(open()->pendingRequests()), (Ids{"daily", "later"}));

    // Due requests are dropped without delivery once notifications are switched off.
    center->setNotificationSettings({AuthorizationStatus::denied, {}});
    // By now "later" and the next "daily" are both due. Neither reaches the handler, yet time
    // still counts: the one-off is removed and the repeating one stays pending.
    EXPECT_TRUE(center->deliverDueRequests(utc(2024, 3, 31, 23)).empty());
    EXPECT_EQ(delivered.size(), 3u);
    EXPECT_EQ(identifiers(center->pendingRequests()), Ids{"daily"});
}

TEST_F(LocalNotificationCenterTest, ATriggerFollowsTheDeviceIntoAnotherTimeZone) {
    auto center = authorizedCenter();
    add(*center, request("daily", {.hour = 8, .minute = 30, .second = 15}, true));
    EXPECT_EQ(center->nextFireDate("daily"), utc(2024, 3, 31, 6, 30, 15));
    zone.moveTo("America/New_York");
    // The date is worked out in the current zone at each query, without adding the request again.
    // 08:30:15 had passed in Berlin, but at 10:00 UTC it is 06:00 in New York, so the fire moves
    // from tomorrow to today.
    EXPECT_EQ(center->nextFireDate("daily"), utc(2024, 3, 30, 12, 30, 15));  // 08:30:15 EDT
}

}  // namespace
}  // namespace platform::notify

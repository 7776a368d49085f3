// Delivery of due local notifications on the loop clock: on time, re-armed by changes, and a
// repeating reminder missed while the app was away fires once, not once per missed day.

#include "platform/notify/NotificationDelivery.h"

#include "NotifyTestSupport.h"
#include "platform/notify/ScriptedAuthorizationPrompt.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::notify;
using namespace platform::notify::test;
using namespace std::chrono_literals;

namespace {

struct NotificationDeliveryTest : ::testing::Test {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>(utc(2024, 3, 13, 6));
    runtime::MainLoop loop{clock};
    MovableZone zone{"Europe/Berlin"};
    std::shared_ptr<LocalNotificationCenter> center =
        LocalNotificationCenter::inMemory(clock, std::make_shared<ScriptedAuthorizationPrompt>(true), zone.source());
    std::vector<std::pair<std::string, Date>> delivered;

    void SetUp() override {
        runtime::runBlocking(loop, center->requestAuthorization(AuthorizationOptions::all()));
        center->setDeliveryHandler([this](const NotificationRequest& r) { delivered.emplace_back(r.identifier, clock->now()); });
    }
    void add(std::string id, text::DateComponents when, bool repeats) {
        NotificationRequest request;
        request.identifier = std::move(id);
        request.content.title = "t";
        request.trigger = {when, repeats};
        runtime::runBlocking(loop, center->add(std::move(request)));
    }
};

}  // namespace

TEST_F(NotificationDeliveryTest, FiresOnTimeAndEveryDayForARepeatingReminder) {
    add("daily", {.hour = 8}, true);  // 08:00 Berlin = 07:00 UTC
    auto delivery = NotificationDelivery::start(loop, center);
    loop.runUntilIdle();
    EXPECT_EQ(delivery->armedFor(), utc(2024, 3, 13, 7));
    loop.advance(3h);
    loop.advance(24h);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].second, utc(2024, 3, 13, 7));
    EXPECT_EQ(delivered[1].second, utc(2024, 3, 14, 7));
}

// Adding a request re-arms the timer at once; removing it disarms it.
TEST_F(NotificationDeliveryTest, ChangesRearmTheTimer) {
    auto delivery = NotificationDelivery::start(loop, center);
    loop.runUntilIdle();
    EXPECT_EQ(delivery->armedFor(), std::nullopt);
    add("soon", {.hour = 7, .minute = 30}, false);
    loop.runUntilIdle();
    EXPECT_EQ(delivery->armedFor(), utc(2024, 3, 13, 6, 30));
    center->removePendingRequests({"soon"});
    loop.runUntilIdle();
    EXPECT_EQ(delivery->armedFor(), std::nullopt);
    loop.advance(2h);
    EXPECT_TRUE(delivered.empty());
}

// Three days away: the daily reminder fires once on return, then at its next time.
TEST_F(NotificationDeliveryTest, MissedRepeatsFireOnceNeverInABurst) {
    add("daily", {.hour = 8}, true);
    clock->advance(72h);  // the app was not running
    auto delivery = NotificationDelivery::start(loop, center);
    loop.runUntilIdle();
    ASSERT_EQ(delivered.size(), 1u);
    loop.advance(1min);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivery->armedFor(), utc(2024, 3, 16, 7));  // today at 08:00, not every missed day
}

// A move to another time zone is picked up by the minute's re-arm.
TEST_F(NotificationDeliveryTest, AZoneChangeIsPickedUpWithinAMinute) {
    add("daily", {.hour = 8}, true);
    auto delivery = NotificationDelivery::start(loop, center);
    loop.runUntilIdle();
    zone.moveTo("America/New_York");  // 08:00 there is 12:00 UTC (EDT since March 10)
    loop.advance(1min);
    EXPECT_EQ(delivery->armedFor(), utc(2024, 3, 13, 12));
    loop.advance(2h);
    EXPECT_TRUE(delivered.empty());
}

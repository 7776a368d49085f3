#include "platform/observe/CurrentValueSubject.h"
#include "platform/observe/PassthroughSubject.h"
#include "platform/observe/Published.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace platform::observe;

// Every set or modify is exactly one change, equal value or not, and subscribers hear it after
// the value is stored.
TEST(Published, EachSetOrModifyIsOneChangeNotifiedAfterStoring) {
    Published<std::vector<int>> items;
    std::vector<std::vector<int>> heard;
    std::vector<std::uint64_t> countsSeen;
    auto sub = items.subscribe([&](const std::vector<int>& v) {
        heard.push_back(v);
        countsSeen.push_back(items.changeCount());
        EXPECT_EQ(items.value(), v);
    });
    EXPECT_EQ(items.changeCount(), 0u);

    items.set({1});
    items.set({1});  // equal: still a change
    items.modify([](std::vector<int>& v) {
        v.push_back(2);
        v.push_back(3);
    });
    EXPECT_EQ(items.changeCount(), 3u);
    EXPECT_EQ(heard, (std::vector<std::vector<int>>{{1}, {1}, {1, 2, 3}}));
    EXPECT_EQ(countsSeen, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(items(), (std::vector<int>{1, 2, 3}));
}

// Who hears the value held at subscription time: Published only on request, CurrentValueSubject
// unless told otherwise, PassthroughSubject never.
TEST(Published, CurrentValueIsDeliveredAtSubscribeOnlyWhenAsked) {
    Published<int> published{7};
    CurrentValueSubject<int> current{7};
    PassthroughSubject<int> passthrough;
    std::vector<std::string> heard;
    auto record = [&](std::string who) { return [&, who](int v) { heard.push_back(who + std::to_string(v)); }; };

    CancellableBag subs;
    subs.push_back(published.subscribe(record("published changes ")));
    subs.push_back(published.subscribe(record("published first "), Deliver::currentValueFirst));
    subs.push_back(current.subscribe(record("current default ")));
    subs.push_back(current.subscribe(record("current changes "), Deliver::changesOnly));
    subs.push_back(passthrough.subscribe(record("passthrough ")));
    EXPECT_EQ(heard, (std::vector<std::string>{"published first 7", "current default 7"}));

    heard.clear();
    published.set(8);
    current.send(8);
    passthrough.send(8);
    EXPECT_EQ(heard, (std::vector<std::string>{"published changes 8", "published first 8", "current default 8",
                                               "current changes 8", "passthrough 8"}));
    EXPECT_EQ(current.value(), 8);
}

TEST(Published, DroppedOrCancelledSubscriptionsHearNothing) {
    Published<int> value{0};
    int destroyedHeard = 0, cancelledHeard = 0, replacedHeard = 0, keptHeard = 0;
    {
        auto scoped = value.subscribe([&](int) { ++destroyedHeard; });
    }
    auto cancelled = value.subscribe([&](int) { ++cancelledHeard; });
    cancelled.cancel();
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    auto kept = value.subscribe([&](int) { ++replacedHeard; });
    kept = value.subscribe([&](int) { ++keptHeard; });  // assigning over cancels the old one
    EXPECT_TRUE(kept.isActive());
    EXPECT_FALSE(Cancellable{}.isActive());

    value.set(1);
    EXPECT_EQ(destroyedHeard + cancelledHeard + replacedHeard, 0);
    EXPECT_EQ(keptHeard, 1);
    EXPECT_EQ(value.subscriberCount(), 1u);
}

// During one delivery a subscriber cancels itself and a later one, and adds a new one: the
// cancelled later one is skipped at once, the new one first hears the next change.
TEST(Published, SubscribersMayCancelAndSubscribeDuringDelivery) {
    Published<int> value{0};
    std::vector<std::string> heard;
    Cancellable first, second, third, added;
    first = value.subscribe([&](int v) {
        heard.push_back("first " + std::to_string(v));
        first.cancel();
        third.cancel();
        added = value.subscribe([&](int v) { heard.push_back("added " + std::to_string(v)); });
    });
    second = value.subscribe([&](int v) { heard.push_back("second " + std::to_string(v)); });
    third = value.subscribe([&](int v) { heard.push_back("third " + std::to_string(v)); });

    value.set(1);
    value.set(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "second 1", "second 2", "added 2"}));
}

// A subscriber that corrects the value sets it again from inside its notification: that is a
// second change, and everyone ends up having heard the final value.
TEST(Published, SetDuringNotificationIsAnotherChange) {
    Published<int> percent{0};
    std::vector<int> lastHeard(2, -1);
    auto clamp = percent.subscribe([&](int v) {
        lastHeard[0] = v;
        if (v > 100) percent.set(100);
    });
    auto watcher = percent.subscribe([&](int v) { lastHeard[1] = v; });
    percent.set(150);
    EXPECT_EQ(percent.value(), 100);
    EXPECT_EQ(percent.changeCount(), 2u);
    EXPECT_EQ(lastHeard, (std::vector<int>{100, 100}));
}

TEST(Published, MayDieBeforeItsSubscriptionsOrDuringDelivery) {
    auto owned = std::make_unique<Published<std::string>>("a");
    int laterHeard = 0;
    auto outliving = owned->subscribe([](const std::string&) {});
    auto killer = owned->subscribe([&](const std::string&) { owned.reset(); });
    auto later = owned->subscribe([&](const std::string&) { ++laterHeard; });

    owned->set("b");  // the first subscriber destroys it mid-delivery
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(laterHeard, 0);
    outliving.cancel();  // harmless now
    EXPECT_FALSE(outliving.isActive());
}

TEST(Published, MovingCarriesTheSubscribersAlong) {
    Published<int> original{1};
    std::vector<int> heard;
    auto sub = original.subscribe([&](int v) { heard.push_back(v); });
    Published<int> moved = std::move(original);
    moved.set(2);
    EXPECT_EQ(heard, (std::vector<int>{2}));
    sub.cancel();
    moved.set(3);
    EXPECT_EQ(heard, (std::vector<int>{2}));
}

TEST(PassthroughSubject, VoidSubjectCarriesBareEvents) {
    PassthroughSubject<void> tapped;
    int taps = 0;
    tapped.send();  // nobody listening: lost, not replayed
    auto sub = tapped.subscribe([&] { ++taps; });
    tapped.send();
    tapped.send();
    sub.cancel();
    tapped.send();
    EXPECT_EQ(taps, 2);
}

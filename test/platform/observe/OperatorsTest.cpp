/*
 * Checks operators that delay, combine or merge values from observable sources, with each result
 * appended to a local list or counted. Debounce waits on the fixture's loop, whose manual clock
 * moves only when a test advances it, so no real time passes. The combining and merging operators
 * take no loop and call back during the send or set itself. Each returned subscription must stay
 * held for as long as values are expected.
 */
#include "platform/observe/Operators.h"
#include "platform/observe/PassthroughSubject.h"
#include "platform/observe/Published.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using namespace platform::observe;
using namespace platform::runtime;
using namespace std::chrono_literals;

namespace {
struct OperatorsTest : ::testing::Test {
    // Must stay declared before the loop, which is initialised from it; members are constructed in
    // declaration order.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};
};
}  // namespace

// A burst yields one value, the last, once the source has been quiet for the whole period; a
// value within the period starts it over.
TEST_F(OperatorsTest, DebounceDeliversTheLastValueAfterAQuietPeriod) {
    Published<std::string> query;
    std::vector<std::string> searched;
    auto sub = debounce(loop, 300ms, query, [&](const std::string& q) { searched.push_back(q); });

    query.set("h");
    query.set("he");
    query.set("hel");
    loop.advance(299ms);
    EXPECT_TRUE(searched.empty());
    query.set("hell");  // restarts the wait
    // By now 598 ms have passed since "hel" but only 299 ms since "hell", so a wait that had not
    // restarted would already have fired.
    loop.advance(299ms);
    EXPECT_TRUE(searched.empty());
    loop.advance(1ms);
    EXPECT_EQ(searched, (std::vector<std::string>{"hell"}));

    loop.advance(10s);  // nothing new: nothing more
    query.set("hello");
    loop.advance(300ms);
    EXPECT_EQ(searched, (std::vector<std::string>{"hell", "hello"}));
}

TEST_F(OperatorsTest, CancelledDebounceDropsThePendingValue) {
    Published<int> source;
    int calls = 0;
    auto sub = debounce(loop, 1s, source, [&](int) { ++calls; });
    source.set(1);
    sub.cancel();
    loop.advance(5s);
    // Set after the cancel to show that the source is detached too, not just the waiting value
    // dropped.
    source.set(2);
    loop.advance(5s);
    EXPECT_EQ(calls, 0);
}

TEST_F(OperatorsTest, CombineLatestWaitsForBothThenFollowsEither) {
    PassthroughSubject<std::string> email;
    PassthroughSubject<int> passwordLength;
    std::vector<std::string> seen;
    auto sub = combineLatest(email, passwordLength,
                             [&](const std::string& e, int n) { seen.push_back(e + "/" + std::to_string(n)); });
    email.send("a@");
    // Replaces "a@" while no length has arrived, so the first pair is "a@b/3" and "a@" is never
    // seen.
    email.send("a@b");
    EXPECT_TRUE(seen.empty());
    passwordLength.send(3);
    email.send("a@b.c");
    passwordLength.send(4);
    EXPECT_EQ(seen, (std::vector<std::string>{"a@b/3", "a@b.c/3", "a@b.c/4"}));

    // Assigning an empty token over the old one ends the subscription, just as cancelling would.
    sub = Cancellable{};
    email.send("x");
    EXPECT_EQ(seen.size(), 3u);
}

// Published values exist from the start, so the combination is there at once.
TEST_F(OperatorsTest, CombineLatestOfPublishedStartsWithTheCurrentValues) {
    Published<bool> signedIn{true};
    Published<int> unread{2};
    std::vector<std::string> seen;
    // std::to_string turns the bool into 1, so true with 2 reads "12", and "13" after the change.
    auto sub = combineLatest(signedIn, unread, [&](bool s, int n) { seen.push_back(std::to_string(s) + std::to_string(n)); });
    unread.set(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"12", "13"}));
}

TEST_F(OperatorsTest, MergeForwardsEitherSourceInArrivalOrder) {
    PassthroughSubject<int> taps;
    Published<int> remote;
    std::vector<int> seen;
    // The value remote already holds is not forwarded on subscribing; otherwise it would appear
    // ahead of 1.
    auto sub = merge(taps, remote, [&](int v) { seen.push_back(v); });
    taps.send(1);
    remote.set(2);
    taps.send(3);
    // One cancel detaches both sources, so neither 4 nor 5 arrives.
    sub.cancel();
    taps.send(4);
    remote.set(5);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

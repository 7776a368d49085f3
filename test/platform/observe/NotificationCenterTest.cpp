/*
 * Checks that posts reach the observers registered under the same name, using lambdas that record
 * what they hear. Adding an observer returns a token, and the registration lasts only while that
 * token is held and not cancelled, so the lifetime of each local decides who is listening. Posting
 * runs the matching observers before it returns, which lets expectations follow a post directly
 * without a loop or a wait.
 */
#include "platform/observe/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace platform::observe;

TEST(NotificationCenter, DeliversToObserversOfTheNameInRegistrationOrder) {
    NotificationCenter center;
    std::vector<std::string> heard;
    auto a = center.addObserver("entrySaved", [&](const Notification& n) {
        heard.push_back("a " + n.name + " " + std::any_cast<std::string>(n.object));
    });
    auto other = center.addObserver("userSignedOut", [&](const Notification&) { heard.push_back("other"); });
    auto b = center.addObserver("entrySaved", [&](const Notification& n) {
        heard.push_back("b " + std::to_string(n.object.has_value()));
    });

    // The payload is an explicit std::string because observer a casts to exactly that type; a bare
    // literal would be held as const char* and the cast would throw std::bad_any_cast.
    center.post("entrySaved", std::string("id-1"));
    center.post("unobserved");
    EXPECT_EQ(heard, (std::vector<std::string>{"a entrySaved id-1", "b 1"}));
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

TEST(NotificationCenter, TokensRemoveTheirObserver) {
    NotificationCenter center;
    int destroyedHeard = 0, cancelledHeard = 0, keptHeard = 0;
    {
        // This token dies at the closing brace, so its observer is gone before the post below.
        auto scoped = center.addObserver("ping", [&](const Notification&) { ++destroyedHeard; });
    }
    auto cancelled = center.addObserver("ping", [&](const Notification&) { ++cancelledHeard; });
    cancelled.cancel();
    auto kept = center.addObserver("ping", [&](const Notification&) { ++keptHeard; });
    center.post("ping");
    EXPECT_EQ(destroyedHeard + cancelledHeard, 0);
    EXPECT_EQ(keptHeard, 1);

    // Held on the heap so that the centre can be destroyed while a token from it is still alive.
    auto centreOwned = std::make_unique<NotificationCenter>();
    auto outliving = centreOwned->addObserver("ping", [](const Notification&) {});
    centreOwned.reset();
    outliving.cancel();  // the centre is gone: nothing to do
}

// During a post, an observer posts another name (delivered at once, nested), removes a later
// observer (skipped) and adds one (hears only later posts).
TEST(NotificationCenter, ObserversMayPostAddAndRemoveWhileBeingNotified) {
    NotificationCenter center;
    std::vector<std::string> heard;
    // Declared ahead of the observers because the first one captures removed and added by
    // reference before either is assigned.
    Cancellable first, removed, added;
    first = center.addObserver("a", [&](const Notification&) {
        heard.push_back("first");
        center.post("b");
        removed.cancel();
        // Storing the token in the outer variable keeps the new observer registered after this
        // callback returns; a local token would remove it again at once.
        added = center.addObserver("a", [&](const Notification&) { heard.push_back("added"); });
    });
    removed = center.addObserver("a", [&](const Notification&) { heard.push_back("removed"); });
    auto nested = center.addObserver("b", [&](const Notification&) { heard.push_back("nested b"); });

    center.post("a");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "nested b"}));
    // Without this, the second post would run the first observer again and replace the token in
    // added.
    first.cancel();
    center.post("a");
    EXPECT_EQ(heard.back(), "added");
}

// Posting, adding and removing from several threads at once; each post is delivered on the
// poster's own thread to the observer that stays registered throughout.
TEST(NotificationCenter, PostAndRegistrationAreSafeAcrossThreads) {
    NotificationCenter center;
    // Both variables are atomic because the steady observer runs on four worker threads at once.
    std::atomic<int> delivered{0};
    std::atomic<bool> wrongThread{false};
    auto steady = center.addObserver("tick", [&](const Notification& n) {
        if (std::any_cast<std::thread::id>(n.object) != std::this_thread::get_id()) wrongThread = true;
        ++delivered;
    });
    constexpr int threads = 4, posts = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < posts; ++i) {
                // The token is destroyed at the end of each pass, so registration and removal keep
                // overlapping with posts from the other threads.
                auto transient = center.addObserver("tick", [](const Notification&) {});
                center.post("tick", std::this_thread::get_id());
            }
        });
    }
    for (auto& w : workers) w.join();
    // Four threads with 200 posts each must give exactly 800 deliveries, none lost or doubled.
    EXPECT_EQ(delivered, threads * posts);
    EXPECT_FALSE(wrongThread);
}

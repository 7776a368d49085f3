// The installation's push identity: made once, kept owner-only, replaced when unreadable; and a
// message reaches the app only when it is addressed to this installation's token.

#include "platform/notify/LocalPushMessaging.h"

#include "NotifyTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace platform;
using namespace platform::notify;

TEST(LocalPushMessaging, TheIdentityIsMadeOnceAndKeptPrivate) {
    test::TempFolder folder;
    auto file = folder.file("push-tokens.json");
    auto first = LocalPushMessaging::open(file);
    EXPECT_EQ(first->deviceToken().size(), 32u);
    ASSERT_TRUE(first->registrationToken());
    EXPECT_EQ(first->registrationToken()->size(), 64u);
    // The file is moved into place off the caller's thread; it is there once the object is gone.
    auto kept = LocalPushMessaging::inMemory(first->deviceToken(), *first->registrationToken());
    first.reset();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(folder.file("push-tokens.json.tmp")));

    auto again = LocalPushMessaging::open(file);
    EXPECT_EQ(again->deviceToken(), kept->deviceToken());
    EXPECT_EQ(again->registrationToken(), kept->registrationToken());

    for (const char* bad : {"not json", R"({"deviceToken":"zz","registrationToken":"x"})",
                            R"({"deviceToken":"0a","registrationToken":"../etc"})"}) {
        std::ofstream(file) << bad;
        auto fresh = LocalPushMessaging::open(file);
        EXPECT_NE(fresh->registrationToken(), kept->registrationToken()) << bad;
    }
}

// A new identity whose file cannot be moved into place (a folder stands there) is still this
// run's identity; the failure is one line and leaves no temporary file behind.
TEST(LocalPushMessaging, AnIdentityThatCannotBeSavedStillServesThisRun) {
    test::TempFolder folder;
    auto file = folder.file("push-tokens.json");
    std::filesystem::create_directories(file / "inside");
    auto push = LocalPushMessaging::open(file);
    EXPECT_EQ(push->deviceToken().size(), 32u);
    EXPECT_TRUE(push->registrationToken());
    push.reset();
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_FALSE(std::filesystem::exists(folder.file("push-tokens.json.tmp")));
}

TEST(LocalPushMessaging, OnlyItsOwnTokenIsDeliveredIntoTheApp) {
    auto push = LocalPushMessaging::inMemory({1, 2}, "own-token");
    std::vector<json::Object> received;
    push->setMessageHandler([&](const json::Object& m) { received.push_back(m); });
    json::Object message{{"title", "hi"}};
    EXPECT_FALSE(push->deliverIfOwn("someone-else", message));
    EXPECT_FALSE(push->deliverIfOwn("", message));
    EXPECT_TRUE(push->deliverIfOwn("own-token", message));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], message);
}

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
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto again = LocalPushMessaging::open(file);
    EXPECT_EQ(again->deviceToken(), first->deviceToken());
    EXPECT_EQ(again->registrationToken(), first->registrationToken());

    for (const char* bad : {"not json", R"({"deviceToken":"zz","registrationToken":"x"})",
                            R"({"deviceToken":"0a","registrationToken":"../etc"})"}) {
        std::ofstream(file) << bad;
        auto fresh = LocalPushMessaging::open(file);
        EXPECT_NE(fresh->registrationToken(), first->registrationToken()) << bad;
    }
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

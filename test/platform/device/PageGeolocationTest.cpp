// The page's geolocation as the host hears it: messages to the page, posts from it (good and
// malformed), and how watches start, deliver and end.

#include "platform/device/PageGeolocation.h"

#include "platform/json/Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::device;
namespace json = platform::json;
namespace runtime = platform::runtime;

namespace {

struct PageGeolocationTest : ::testing::Test {
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    std::shared_ptr<PageGeolocation> geolocation = PageGeolocation::create(loop);
    // Messages are parsed and cut down to two fields, so the tests do not depend on key order or
    // spacing in the JSON.
    std::vector<std::string> sent;  // "op id"

    void SetUp() override {
        geolocation->setPageSender([this](std::string message) {
            json::Object m = json::parseObject(message);
            sent.push_back(m.find("op")->asString() + " " + m.find("id")->asString());
        });
    }
    // Runs the loop before returning, so callbacks queued by the post have been delivered when the
    // caller checks them. The status itself is the one given at once by handlePagePost.
    int post(const std::string& body) {
        int status = geolocation->handlePagePost(body).first;
        loop.runUntilIdle();
        return status;
    }
};

TEST_F(PageGeolocationTest, TheWatchSeesEachPositionUntilCancelledAndThePageIsToldBoth) {
    std::vector<Coordinate> seen;
    auto watch = geolocation->watchPosition([&](Coordinate c) { seen.push_back(c); }, [](const GeolocationError&) {});
    // Checked before the loop has run, so the page must be told during watchPosition itself. The
    // first watch gets the id "w1", which the posts below use.
    EXPECT_EQ(sent, std::vector<std::string>{"watch w1"});
    EXPECT_EQ(post(R"({"op":"position","id":"w1","latitude":45.76,"longitude":4.84})"), 200);
    EXPECT_EQ(post(R"({"op":"position","id":"w1","latitude":-33.9,"longitude":151.2})"), 200);
    EXPECT_EQ(seen, (std::vector<Coordinate>{{45.76, 4.84}, {-33.9, 151.2}}));
    EXPECT_EQ(geolocation->permission.value(), GeolocationPermission::granted);  // a position means allowed

    watch.cancel();
    EXPECT_EQ(sent.back(), "clear w1");
    // Only the lack of delivery is checked here; the status of a late post is left open.
    post(R"({"op":"position","id":"w1","latitude":1,"longitude":2})");
    EXPECT_EQ(seen.size(), 2u);  // too late: the watch is gone
}

TEST_F(PageGeolocationTest, AnErrorEndsTheWatchOnceAndARefusalIsTheDeniedPermission) {
    int errors = 0;
    GeolocationError last;
    auto watch = geolocation->watchPosition([](Coordinate) {}, [&](const GeolocationError& e) {
        ++errors;
        last = e;
    });
    // One refusal has several effects: the callback gets the error, the permission becomes denied,
    // the page is told to clear, and the watch is dropped without a cancel from its owner.
    EXPECT_EQ(post(R"({"op":"error","id":"w1","code":1,"message":"User denied Geolocation"})"), 200);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(last.code, GeolocationError::Code::permissionDenied);
    // The description joins the page's message with the name of the code.
    EXPECT_EQ(last.description(), "User denied Geolocation (permission denied)");
    EXPECT_EQ(geolocation->permission.value(), GeolocationPermission::denied);
    EXPECT_EQ(sent.back(), "clear w1");
    EXPECT_EQ(geolocation->activeWatches(), 0u);
    // The id no longer has a watch, so a second error must not reach the callback.
    post(R"({"op":"error","id":"w1","code":2})");
    EXPECT_EQ(errors, 1);
}

TEST_F(PageGeolocationTest, APageThatLoadsReportsItsPermissionAndTakesUpTheRunningWatches) {
    auto watch = geolocation->watchPosition([](Coordinate) {}, [](const GeolocationError&) {});
    // Drops the message sent when the watch began, so the first one seen below must come from the
    // page's report.
    sent.clear();
    // A permission report is also how a newly loaded page announces itself. It knows nothing of
    // watches begun before it, so the host sends "watch w1" again.
    for (auto [state, expected] : {std::pair{"prompt", GeolocationPermission::prompt},
                                   std::pair{"granted", GeolocationPermission::granted},
                                   std::pair{"denied", GeolocationPermission::denied}}) {
        SCOPED_TRACE(state);
        EXPECT_EQ(post(std::string(R"({"op":"permission","state":")") + state + "\"}"), 200);
        EXPECT_EQ(geolocation->permission.value(), expected);
        EXPECT_EQ(sent.back(), "watch w1");
    }
}

TEST_F(PageGeolocationTest, MalformedPostsAreRefusedAndChangeNothing) {
    std::vector<Coordinate> seen;
    auto watch = geolocation->watchPosition([&](Coordinate c) { seen.push_back(c); }, [](const GeolocationError&) {});
    // A position that would be good but for its 20,000 characters of padding, so size alone must
    // refuse it.
    const std::string huge = R"({"op":"position","id":"w1","latitude":1,"longitude":2,"pad":")" + std::string(20000, 'x') + "\"}";
    // Coordinates are refused just outside their ranges (latitude 91 against 90, longitude -180.5
    // against -180) and when given as text. The elements are all spelled as std::string because a
    // braced list in a range-for needs a single type.
    for (const std::string& body : {std::string("not json"), std::string("[1]"), std::string(R"({"id":"w1"})"),
                                    std::string(R"({"op":"position","id":"w1","latitude":91,"longitude":0})"),
                                    std::string(R"({"op":"position","id":"w1","latitude":0,"longitude":-180.5})"),
                                    std::string(R"({"op":"position","id":"w1","latitude":"45","longitude":4})"),
                                    std::string(R"({"op":"position","latitude":1,"longitude":2})"),
                                    std::string(R"({"op":"error","id":"w1","code":9})"),
                                    std::string(R"({"op":"permission","state":"maybe"})"),
                                    std::string(R"({"op":"launch","id":"w1"})"), huge}) {
        SCOPED_TRACE(body.substr(0, 80));
        // Any status from 400 up will do; the exact code is not part of this rule.
        EXPECT_GE(post(body), 400);
    }
    EXPECT_TRUE(seen.empty());
    // A position that was accepted would have set this to granted, so an unset value shows that
    // none got through.
    EXPECT_FALSE(geolocation->permission.value().has_value());
    // The bad error post named w1 and still must not end its watch.
    EXPECT_EQ(geolocation->activeWatches(), 1u);
}

}  // namespace

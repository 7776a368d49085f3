/*
 * Covers the community calls at two levels. CommunityRecommendationsService is run against the
 * loopback server to see what it sends and returns, and CommunityRecommendationsEndPoints is asked
 * for its request directly to check addresses and the time-out without sending. Both depend on the
 * backend base setting, which some tests replace or remove to provoke failures.
 */
#include "Tovrenna/services/APIManager.h"
#include "Tovrenna/services/CommunityRecommendationsEndPoints.h"
#include "Tovrenna/services/CommunityRecommendationsService.h"

#include "ServicesFixture.h"

#include "platform/net/Response.h"

#include <limits>

using namespace tovrenna;
using namespace tovrenna::testing;
namespace json = platform::json;
namespace net = platform::net;
using test_support::ScriptedReply;

using CommunityRecommendationsTest = ServicesFixture;

TEST_F(CommunityRecommendationsTest, ReadsTheRecommendedPosts) {
    server.on("GET", "/community/recommend/U1", {ScriptedReply::json(R"({"data":["E3","E1"]})")});
    auto service = CommunityRecommendationsService::create();
    // The service returns the reply's JSON as it came, including the "data" wrapper and the order
    // of the ids; unpacking is left to the caller.
    EXPECT_EQ(run(service->recommend("U1")), json::Value(json::Object{{"data", json::Array{"E3", "E1"}}}));
    auto r = server.requests().back();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/community/recommend/U1");
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.headerCount("Content-Type"), 0u);

    // Any status with a JSON body is a reply; anything else is an error for the caller to print.
    server.on("GET", "/community/recommend/U1", {ScriptedReply::json(R"({"error":"no user"})", 404)});
    EXPECT_EQ(run(service->recommend("U1")), json::Value(json::Object{{"error", "no user"}}));
    server.on("GET", "/community/recommend/U1", {ScriptedReply::text("Bad Gateway", 502)});
    EXPECT_TRUE(holds<json::ParseError>(failureOf(loop, service->recommend("U1"))));
    // The service was created before this change and still goes to the new address, so the base is
    // read for each call and not kept from creation.
    setSetting(ServiceSetting::backendBaseURL, test_support::LoopbackServer::refusedURL() + "/");
    EXPECT_TRUE(holds<net::NetworkError>(failureOf(loop, service->recommend("U1"))));
}

TEST_F(CommunityRecommendationsTest, ReportsAnEngagement) {
    server.on("POST", "/community/engage/U1/E9", {ScriptedReply::json(R"({"ok":true})")});
    auto service = CommunityRecommendationsService::create();
    json::Object params{{"engagement_messages", json::Array{"Sending you strength"}}, {"viewed", true}};
    // The arguments run user, parameters, entry, while the path holds the user and then the entry:
    // /community/engage/U1/E9.
    run(service->updateEngagement("U1", params, "E9"));
    auto r = server.requests().back();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/community/engage/U1/E9");
    // Compared as exact text, so the order of the keys counts too.
    EXPECT_EQ(r.body, R"({"engagement_messages":["Sending you strength"],"viewed":true})");
    EXPECT_EQ(r.header("Content-Type"), "application/json");

    // A map JSON cannot represent goes without a body and without a type.
    run(service->updateEngagement("U1", json::Object{{"score", std::numeric_limits<double>::infinity()}}, "E9"));
    // The variable holds a copy of the earlier request, so it has to be fetched again.
    r = server.requests().back();
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.headerCount("Content-Type"), 0u);
}

TEST_F(CommunityRecommendationsTest, IdsStayInTheirOwnPathSegment) {
    struct Case {
        const char* name;
        CommunityRecommendationsEndPoints endPoint;
        std::string target;
    };
    // An id must not change the shape of the address. A slash becomes %2F, which keeps
    // "U/../admin" in one segment, and ? and # become %3F and %23 so that they start no query or
    // fragment. Dots inside a longer id stay, but an id that is just ".." has them escaped as
    // %2E%2E.
    const std::vector<Case> cases = {
        {"slash in a user id", CommunityRecommendationsEndPoints::getRecommendations("U/../admin"),
         "/community/recommend/U%2F..%2Fadmin"},
        {"dot segment", CommunityRecommendationsEndPoints::getRecommendations(".."), "/community/recommend/%2E%2E"},
        {"query in an entry id", CommunityRecommendationsEndPoints::updateEngagement("U 1", {}, "E?x=1#y"),
         "/community/engage/U%201/E%3Fx%3D1%23y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = c.endPoint.urlRequest();
        // Ends the test before an empty optional is dereferenced.
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->url, server.url() + c.target);
    }
}

TEST_F(CommunityRecommendationsTest, AnAddressThatCannotBeFormedGivesNoRequest) {
    // This base is set but is no usable address, so the end point yields an empty optional, which
    // sessionRequest turns into the DomainError. A base that is not set at all, as further down,
    // gives a MissingSettingError instead.
    setSetting(ServiceSetting::backendBaseURL, "not a base/");
    auto endPoint = CommunityRecommendationsEndPoints::getRecommendations("U1");
    EXPECT_EQ(endPoint.urlRequest(), std::nullopt);
    try {
        run(APIManager::sessionRequest(endPoint));
        FAIL() << "expected the domain error";
    } catch (const DomainError& e) {
        EXPECT_EQ(e.domain, "Failed to create request");
        EXPECT_EQ(e.code, 404);
    }

    setSetting(ServiceSetting::backendBaseURL, std::nullopt);
    // The temporary service lives to the end of the full expression, and so through the whole
    // failureOf call.
    EXPECT_TRUE(holds<MissingSettingError>(failureOf(loop, CommunityRecommendationsService::create()->recommend("U1"))));
}

TEST_F(CommunityRecommendationsTest, RequestsCarryTheTimeOut) {
    auto request = CommunityRecommendationsEndPoints::getRecommendations("U1").urlRequest();
    ASSERT_TRUE(request.has_value());
    // The limit is part of the request itself, so it can be checked without waiting for a slow
    // server.
    EXPECT_EQ(request->timeout, std::chrono::seconds{60});
    EXPECT_EQ(request->method, net::Method::get);
}

// Reverse geocoding against a loopback geocoding service: the address asked, the answers read,
// and every bad answer (malformed, huge, slow, failing) as a GeocodingError.

#include "platform/device/HttpGeocoder.h"

#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "test/support/LoopbackGeocoder.h"

#include <gtest/gtest.h>

using namespace platform::device;
namespace runtime = platform::runtime;
using namespace std::chrono_literals;

namespace {

// The loop and the service share one manual clock, so a delay set on the service is measured in
// the same time as the loop's timers. The clock is declared first because the initialisers of both
// use it.
struct HttpGeocoderTest : ::testing::Test {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    test_support::LoopbackGeocoder service{clock};
    // The base address comes from a callback and here ends in a slash, while the reverseURL check
    // below passes one without; both must lead to a single slash before "reverse".
    std::shared_ptr<HttpGeocoder> geocoder = HttpGeocoder::create([this] { return service.url() + "/"; });

    // Runs the loop until the lookup finishes; an error from the task is thrown out of this call.
    std::vector<GeocodedPlace> lookUp(Coordinate where = {45.76, 4.84}) {
        return runtime::runBlocking(loop, geocoder->reverseGeocode(where));
    }
};

TEST_F(HttpGeocoderTest, AsksReverseWithFixedDecimalsAndReadsLocalityAndCountry) {
    service.answerPlace("Lyon", "France");
    EXPECT_EQ(lookUp({45.76, -4.8}), (std::vector<GeocodedPlace>{{"Lyon", "France"}}));
    EXPECT_EQ(service.queries(), std::vector<std::string>{"lat=45.7600000&lon=-4.8000000&format=jsonv2"});
    // A value this small would print in exponent form by default. Fixed notation with seven
    // decimals turns 1e-9 into 0.0000000.
    EXPECT_EQ(HttpGeocoder::reverseURL("https://geo.example/api", {1e-9, 0}),
              "https://geo.example/api/reverse?lat=0.0000000&lon=0.0000000&format=jsonv2");
}

TEST(HttpGeocoderReply, TakesCityTownOrVillageAndNamesNoPlaceForAnError) {
    struct Case {
        const char* body;
        std::vector<GeocodedPlace> places;
    };
    // City wins over town, and town over village. An empty city counts as missing, so "Annecy" is
    // taken from the town. A country alone still makes a place without a locality, but a reply
    // with no address gives an empty list. Markup in a name is passed on unchanged.
    const Case cases[] = {
        {R"({"address":{"city":"Lyon","town":"T","country":"France"}})", {{"Lyon", "France"}}},
        {R"({"address":{"town":"Annecy","village":"V","country":"France"}})", {{"Annecy", "France"}}},
        {R"({"address":{"village":"Gordes","country":"France"}})", {{"Gordes", "France"}}},
        {R"({"address":{"city":"","town":"Annecy"}})", {{"Annecy", std::nullopt}}},
        {R"({"address":{"state":"Bavaria","country":"Germany"}})", {{std::nullopt, "Germany"}}},
        {R"({"address":{"city":"<b>Zoë</b> 😊","country":"ישראל"}})", {{"<b>Zoë</b> 😊", "ישראל"}}},
        {R"({"error":"Unable to geocode"})", {}},
        {R"({"place_id":1})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(HttpGeocoder::parseReverseReply(c.body), c.places);
    }
    // These differ from the empty results above: a wrong shape or type throws. The last body is an
    // ordinary literal because a raw string would not turn \xff into a byte, and that byte cannot
    // occur in UTF-8.
    for (const char* malformed : {"", "not json", "[1]", R"({"address":"Lyon"})", R"({"address":{"city":7}})",
                                  R"({"address":{"country":["France"]}})", "{\"address\":{\"city\":\"\xff\"}}"}) {
        SCOPED_TRACE(malformed);
        EXPECT_THROW(HttpGeocoder::parseReverseReply(malformed), GeocodingError);
    }
}

TEST_F(HttpGeocoderTest, HugeSlowFailingAndUnreachableAnswersAreGeocodingErrors) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        platform::Duration delay;
    };
    const std::string place = R"({"address":{"city":"Lyon","country":"France"}})";
    // Valid JSON whose city alone is as long as the largest reply allowed, so the rest pushes it
    // over and only its size can be the reason to refuse it.
    const std::string huge = R"({"address":{"city":")" + std::string(HttpGeocoder::largestReply, 'x') + R"(","country":"France"}})";
    // The slow and server error cases carry a good body, so the delay or the status alone must
    // fail them. With the 9 s answer accepted further down, 11 s places the time limit between the
    // two.
    const Case cases[] = {
        {"huge", 200, huge, 0s},
        {"slow", 200, place, 11s},
        {"server error", 500, place, 0s},
        {"not found", 404, "", 0s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer(c.status, c.body);
        service.setDelay(c.delay);
        EXPECT_THROW(lookUp(), GeocodingError);
    }
    service.setDelay(9s);  // within the limit
    service.answer(200, place);
    EXPECT_EQ(lookUp().size(), 1u);

    // Relies on nothing listening on loopback port 9.
    auto unreachable = HttpGeocoder::create([] { return std::string("http://127.0.0.1:9"); });
    EXPECT_THROW(runtime::runBlocking(loop, unreachable->reverseGeocode({1, 2})), GeocodingError);
    // An address that is not a web one must fail in the same way as a network error.
    auto notWeb = HttpGeocoder::create([] { return std::string("file:///etc"); });
    EXPECT_THROW(runtime::runBlocking(loop, notWeb->reverseGeocode({1, 2})), GeocodingError);
}

TEST_F(HttpGeocoderTest, AMissingAddressIsThrownAsItsOwnError) {
    // The callback's own exception comes through without being turned into a GeocodingError.
    // Creation stands outside the expectation, so the callback must first run during the lookup.
    auto unset = HttpGeocoder::create([]() -> std::string { throw std::logic_error("geocoderBaseURL is not set"); });
    EXPECT_THROW(runtime::runBlocking(loop, unset->reverseGeocode({1, 2})), std::logic_error);
}

}  // namespace

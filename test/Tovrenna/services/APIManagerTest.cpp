/*
 * Runs the APIManager calls against a loopback HTTP server and checks how a reply or failure
 * reaches the awaiting task. A typical test scripts a reply under a path, points an EndPoint at
 * it, runs the coroutine on the fixture's loop and maps the resulting exception to an Outcome. The
 * fixture supplies the server and the loop, and the server's list of received requests shows what
 * was sent. A raw listener takes the server's place where the exact bytes matter or where the
 * reply has to stay away.
 */
#include "Tovrenna/services/APIManager.h"

#include "ServicesFixture.h"

#include "platform/net/Response.h"

#include <cmath>
#include <limits>

using namespace tovrenna;
using namespace tovrenna::testing;
using namespace std::chrono_literals;
namespace json = platform::json;
namespace net = platform::net;
namespace runtime = platform::runtime;
using test_support::RawLoopbackListener;
using test_support::ScriptedReply;

namespace {

EndPoint endPointTo(std::string url, net::Method method = net::Method::get) {
    EndPoint e;
    e.url = std::move(url);
    e.method = method;
    return e;
}

enum class Outcome { value, responseSerialization, parse, decoding, network };

// Works on the pointer that failureOf hands back. A null pointer means the task finished without
// throwing, so it maps to value.
Outcome outcomeOf(const std::exception_ptr& error) {
    if (!error) return Outcome::value;
    if (holds<ResponseSerializationError>(error)) return Outcome::responseSerialization;
    if (holds<json::ParseError>(error)) return Outcome::parse;
    if (holds<json::DecodingError>(error)) return Outcome::decoding;
    if (holds<net::NetworkError>(error)) return Outcome::network;
    return Outcome::value;
}

// Decoding target for requestDecodable. The defaulted equality lets a whole decoded vector be
// compared in one step.
struct Pair {
    std::string name;
    int count = 0;
    bool operator==(const Pair&) const = default;
};
// Both keys are required, so a list element without a count fails to decode. Keys not named here,
// such as "extra" in a reply, are ignored.
void describe(json::Keys<Pair>& k) {
    k.required("name", &Pair::name);
    k.required("count", &Pair::count);
}

}  // namespace

using APIManagerTest = ServicesFixture;

// Replies are judged by their body, never by their status.
TEST_F(APIManagerTest, RequestHandsBackAnyJSONBodyAndFailsOnAnythingElse) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        Outcome outcome;
        // Compared only in rows whose outcome is value; the failing rows leave it default
        // constructed.
        json::Value value;
    };
    // An empty body is told apart from an unreadable one: it gives a ResponseSerializationError,
    // whatever the status, while broken text gives a ParseError. Text, 42 and null are valid JSON
    // but still count as parse failures, because the top level has to be a map or a list.
    const std::vector<Case> cases = {
        {"map", 200, R"({"a":1})", Outcome::value, json::Object{{"a", 1}}},
        {"server error with a map", 500, R"({"success":false})", Outcome::value, json::Object{{"success", false}}},
        {"not found with a list", 404, R"([1,"x"])", Outcome::value, json::Array{1, "x"}},
        {"no content", 204, "", Outcome::responseSerialization, {}},
        {"empty ok", 200, "", Outcome::responseSerialization, {}},
        {"bare string", 200, R"("text")", Outcome::parse, {}},
        {"bare number", 200, "42", Outcome::parse, {}},
        {"null", 200, "null", Outcome::parse, {}},
        {"html error page", 502, "<html>Bad gateway</html>", Outcome::parse, {}},
        {"truncated", 200, R"({"a":)", Outcome::parse, {}},
        {"not UTF-8", 200, "{\"a\":\"\xff\"}", Outcome::parse, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A path per row (/r0, /r1 and so on) keeps one row's scripted reply from answering
        // another.
        std::string path = "/r" + std::to_string(i);
        server.on("GET", path, {ScriptedReply::json(c.body, c.status)});
        json::Value got;
        // The lambda captures nothing and takes its state as parameters. Parameters live in the
        // coroutine frame, while captures would live in the lambda object, which is a temporary.
        // The reference points at got, which outlives the run.
        auto error = failureOf(loop, [](EndPoint e, json::Value& out) -> runtime::Task<void> {
            out = co_await APIManager::request(std::move(e));
        }(endPointTo(server.url() + path), got));
        EXPECT_EQ(outcomeOf(error), c.outcome);
        if (c.outcome == Outcome::value) {
            EXPECT_EQ(got, c.value);
        }
    }
}

TEST_F(APIManagerTest, TransportFailuresAndBadAddressesAreNetworkErrors) {
    // One address is well formed but refuses the connection; the other two cannot be used as
    // addresses, one having no scheme and one a space in its host. They share one exception type,
    // so callers need a single handler.
    for (const std::string& url : {test_support::LoopbackServer::refusedURL() + "/x", std::string("not an address"),
                                   std::string("http://exa mple.com/")}) {
        SCOPED_TRACE(url);
        auto error = failureOf(loop, APIManager::request(endPointTo(url)));
        EXPECT_EQ(outcomeOf(error), Outcome::network);
    }
    // The kind inside the exception separates a bad address from a refused connection. No failure
    // is needed after the call, because the loop above already reports it if this address does not
    // throw.
    try {
        run(APIManager::request(endPointTo("not an address")));
    } catch (const net::NetworkError& e) {
        EXPECT_EQ(e.error.kind, net::TransportError::Kind::invalidAddress);
    }
}

TEST_F(APIManagerTest, RequestDecodableDecodesOrFailsTheWholeReply) {
    struct Case {
        const char* name;
        std::string body;
        Outcome outcome;
    };
    // The failures come in stages: an empty body is refused first, then text that does not parse,
    // then JSON that does not fit the type. Nothing is converted or skipped on the way: a count of
    // "2" is not read as 2, and one bad element fails the whole list.
    const std::vector<Case> cases = {
        {"fits", R"([{"name":"a","count":2,"extra":true}])", Outcome::value},
        {"wrong member type", R"([{"name":"a","count":"2"}])", Outcome::decoding},
        {"missing member", R"([{"name":"a"}])", Outcome::decoding},
        {"object instead of list", R"({"name":"a","count":2})", Outcome::decoding},
        {"not JSON", "oops", Outcome::parse},
        {"empty", "", Outcome::responseSerialization},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::string path = "/d" + std::to_string(i);
        server.on("GET", path, {ScriptedReply::json(c.body)});
        std::vector<Pair> got;
        auto error = failureOf(loop, [](EndPoint e, std::vector<Pair>& out) -> runtime::Task<void> {
            out = co_await APIManager::requestDecodable<std::vector<Pair>>(std::move(e));
        }(endPointTo(server.url() + path), got));
        EXPECT_EQ(outcomeOf(error), c.outcome);
        if (c.outcome == Outcome::value) {
            EXPECT_EQ(got, (std::vector<Pair>{{"a", 2}}));
        }
    }
}

TEST_F(APIManagerTest, JSONParametersBecomeTheBody) {
    // This one scripted reply answers each request of the loop below.
    server.on("POST", "/p", {ScriptedReply::json("{}")});
    struct Case {
        const char* name;
        // Absent and empty differ: nullopt sends no body and no content type, while an empty map
        // sends "{}" as application/json.
        std::optional<json::Object> parameters;
        std::optional<net::Headers> headers;
        std::string body;
        std::string contentType;
    };
    const std::vector<Case> cases = {
        {"no parameters", std::nullopt, std::nullopt, "", ""},
        {"empty map", json::Object{}, std::nullopt, "{}", "application/json"},
        {"map in order", json::Object{{"b", 1}, {"a", json::Array{true, nullptr}}}, std::nullopt, R"({"b":1,"a":[true,null]})",
         "application/json"},
        {"own content type kept", json::Object{{"x", "y"}}, net::Headers{{"Content-Type", "application/json; charset=utf-8"}},
         R"({"x":"y"})", "application/json; charset=utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndPoint e = endPointTo(server.url() + "/p", net::Method::post);
        e.parameters = c.parameters;
        e.headers = c.headers;
        run(APIManager::request(e));
        // The run has finished by now, so the last recorded request is the one just made. It is
        // copied out of the list.
        auto seen = server.requests().back();
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.header("Content-Type"), c.contentType);
        // Counting catches a default type added beside the caller's own. The header check above
        // reads one value and would not show a second.
        EXPECT_EQ(seen.headerCount("Content-Type"), c.contentType.empty() ? 0u : 1u);
    }

    // NaN has no JSON form, so encoding throws. The count is taken after the loop's requests, and
    // its staying the same shows that the failure comes before anything is sent.
    EndPoint bad = endPointTo(server.url() + "/p", net::Method::post);
    bad.parameters = json::Object{{"x", std::numeric_limits<double>::quiet_NaN()}};
    std::size_t before = server.requests().size();
    EXPECT_TRUE(holds<ParameterEncodingError>(failureOf(loop, APIManager::request(bad))));
    EXPECT_EQ(server.requests().size(), before) << "nothing may be sent";
}

// A GET with an empty parameter map still carries "{}" (the backend's combined prediction asks
// for one); checked on the raw bytes, as the loopback server does not read GET bodies.
TEST_F(APIManagerTest, AGetWithEmptyParametersSendsAnEmptyObject) {
    RawLoopbackListener listener;
    // The answer has to be set up before the request runs, and the captured bytes are read after
    // it. Content-Length is 2 for the two bytes of "{}".
    auto seen = listener.serveOnce("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    EndPoint e = endPointTo(listener.url() + "/predict/all/E1");
    e.parameters = json::Object{};
    EXPECT_EQ(run(APIManager::request(e)), json::Value(json::Object{}));
    std::string raw = seen.get();
    EXPECT_TRUE(raw.starts_with("GET /predict/all/E1 HTTP/1.1\r\n")) << raw;
    EXPECT_NE(raw.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << raw;
    // The blank line ends the headers, so this match fixes the body as exactly "{}" with nothing
    // after it.
    EXPECT_TRUE(raw.ends_with("\r\n\r\n{}")) << raw;
}

TEST_F(APIManagerTest, SessionRequestWithoutARequestFailsWithTheDomainError) {
    try {
        run(APIManager::sessionRequest(std::optional<net::Request>{}));
        // Without this, a call that returned normally would skip the handler and the test would
        // pass.
        FAIL() << "expected a DomainError";
    } catch (const DomainError& e) {
        EXPECT_EQ(e.domain, "Failed to create request");
        EXPECT_EQ(e.code, 404);
    }
}

TEST_F(APIManagerTest, SessionRequestParsesAnyStatusAndRefusesNonJSON) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        Outcome outcome;
    };
    // An empty body is a ParseError here, whereas APIManager::request reports it as a
    // ResponseSerializationError. Code that moves from one call to the other has to catch a
    // different type.
    const std::vector<Case> cases = {
        {"map", 200, R"({"data":["E1"]})", Outcome::value},
        {"server error map", 500, R"({"error":"x"})", Outcome::value},
        {"empty", 200, "", Outcome::parse},
        {"bare string", 200, R"("x")", Outcome::parse},
        {"not JSON", 200, "nope", Outcome::parse},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::string path = "/s" + std::to_string(i);
        server.on("GET", path, {ScriptedReply::json(c.body, c.status)});
        net::Request request;
        request.url = server.url() + path;
        EXPECT_EQ(outcomeOf(failureOf(loop, APIManager::sessionRequest(std::optional<net::Request>(request)))), c.outcome);
    }
    net::Request refused;
    refused.url = test_support::LoopbackServer::refusedURL();
    EXPECT_EQ(outcomeOf(failureOf(loop, APIManager::sessionRequest(std::optional<net::Request>(refused)))),
              Outcome::network);
}

TEST_F(APIManagerTest, CancellingTheAwaitingTaskCancelsTheTransfer) {
    RawLoopbackListener listener;
    // Declared ahead of the task because the coroutine writes to it through a reference after the
    // spawn statement has ended.
    std::exception_ptr error;
    // The lambda object is gone once this statement ends, while its coroutine is still waiting for
    // a reply. Captures would dangle, so the end point and the error slot are passed as
    // parameters.
    auto handle = runtime::spawn([](EndPoint e, std::exception_ptr& out) -> runtime::Task<void> {
        try {
            co_await APIManager::request(std::move(e));
        } catch (...) {
            out = std::current_exception();
        }
    }(endPointTo(listener.url() + "/slow"), error), loop);
    // Text received here shows that the request is already out, so the cancel meets a transfer in
    // progress. The test sends no reply, so the task cannot finish by itself.
    ASSERT_NE(listener.acceptRequest(), "");
    handle.cancel();
    // The coroutine has to resume and reach its handler before error is read, so the loop runs
    // between the cancel and the checks.
    loop.runUntilIdle(5s);
    EXPECT_TRUE(holds<runtime::CancelledError>(error));
    // The exception alone would show only that the waiting ended. The closed connection shows that
    // the transfer was dropped as well.
    EXPECT_TRUE(listener.waitForClientClose(5s));
}

// Needs no fixture, since uploadRequest only builds the request and nothing is sent.
TEST(EndPointRequests, UploadNeedsAFormProvider) {
    EndPoint e;
    e.url = "http://127.0.0.1:9/x";
    EXPECT_THROW(uploadRequest(e), std::logic_error);
    e.formDataProvider = [](net::MultipartForm& form) { form.append("a", "b"); };
    // JSON parameters add nothing to an upload: the provider appends one field, and the form still
    // has one part.
    e.parameters = json::Object{{"ignored", true}};
    net::Request request = uploadRequest(e);
    ASSERT_TRUE(std::holds_alternative<net::MultipartForm>(request.body));
    EXPECT_EQ(std::get<net::MultipartForm>(request.body).parts.size(), 1u);
}

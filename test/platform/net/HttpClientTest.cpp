/*
 * Runs the HTTP client against servers on the loopback interface and checks both what goes out and
 * what comes back. LoopbackServer answers from a script and records parsed requests;
 * RawLoopbackListener exposes the raw bytes, or holds a connection open without answering. A send
 * ends in a Reply, which is either a Response of any status or a TransportError, while cancelling
 * the awaiting task surfaces as CancelledError. Transfers are awaited by coroutines on a MainLoop,
 * so a test has to run the loop before it looks at results. The lifetime tests destroy a loop or a
 * client while a transfer is under way.
 */
#include "platform/net/HttpClient.h"

#include "test/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace platform;
using namespace platform::net;
using namespace std::chrono_literals;
using test_support::LoopbackServer;
using test_support::RawLoopbackListener;
using test_support::ScriptedReply;

namespace {

// Takes the request by value so that the coroutine frame owns it while the task is suspended.
runtime::Task<Reply> sendShared(Request request) { co_return co_await HttpClient::shared().send(std::move(request)); }

Request to(std::string url, Method method = Method::get, Headers headers = {}) {
    Request r;
    r.method = method;
    r.url = std::move(url);
    r.headers = std::move(headers);
    return r;
}

// Works on its own copy, so the caller's request keeps its timeout.
Request withTimeout(Request r, std::chrono::milliseconds total) {
    r.totalTimeout = total;
    return r;
}

// Drives the loop until the transfer has ended and returns its outcome, so tests can be written as
// straight-line code.
Reply sendNow(runtime::MainLoop& loop, Request request) { return runtime::runBlocking(loop, sendShared(std::move(request))); }

// For tests that expect an answer. A transport error is recorded as a failure along with its
// message, and an empty Response is returned so that the test can go on to its next case.
Response response(const Reply& reply) {
    if (auto* error = std::get_if<TransportError>(&reply)) {
        ADD_FAILURE() << "transport error: " << error->message;
        return {};
    }
    return std::get<Response>(reply);
}

// googletest builds a new fixture for each test, so no test sees tasks left on another's loop.
// With the manual clock, time on the loop moves when a test advances it.
struct NetTest : ::testing::Test {
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
};

}  // namespace

// The request goes out as described and the reply comes back whole, whatever its status.
TEST_F(NetTest, SendsTheRequestAndHandsBackTheReply) {
    LoopbackServer server;
    server.on("POST", "/v2/things", {ScriptedReply{201, R"({"ok":true})", "application/json", {{"X-Trace", "t1"}}}});
    // The query is already percent-encoded. It must arrive as a=1&b=%20, neither decoded nor
    // encoded a second time.
    Request request = to(server.url() + "/v2/things?a=1&b=%20", Method::post);
    request.headers = {{"X-API-Key", "k"}, {"accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = std::string(R"({"x":1})");

    Response r = response(sendNow(loop, request));
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, R"({"ok":true})");
    // Asked for in lower case although the server sent X-Trace: letter case must not matter in the
    // lookup.
    EXPECT_EQ(headerValue(r.headers, "x-trace"), "t1");

    auto seen = server.requests();
    // ASSERT rather than EXPECT, since seen[0] below would read past the end of an empty list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/v2/things");
    EXPECT_EQ(seen[0].query, "a=1&b=%20");
    EXPECT_EQ(seen[0].header("X-API-Key"), "k");
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
    // The caller's Content-Type must not be joined by a second one from the client.
    EXPECT_EQ(seen[0].headerCount("Content-Type"), 1u);
    EXPECT_EQ(seen[0].body, R"({"x":1})");
}

TEST_F(NetTest, ErrorStatusesAreRepliesNotErrors) {
    LoopbackServer server;
    for (int status : {204, 301, 404, 500, 503}) {
        SCOPED_TRACE(status);
        std::string path = "/s" + std::to_string(status);
        // A 204 reply has no body by definition, so none is scripted or expected.
        std::string body = status == 204 ? "" : R"({"error":"x"})";
        server.on("GET", path, {ScriptedReply{status, body, "application/json", status == 301 ? test_support::HeaderList{{"Location", "/nowhere"}} : test_support::HeaderList{}}});
        Reply reply = sendNow(loop, to(server.url() + path));
        Response r = response(reply);
        // A redirect within the same server is followed; its target is unscripted, so the server
        // answers 404.
        EXPECT_EQ(r.status, status == 301 ? 404 : status);
        // For 301 the body is the server's own answer for the unscripted target, not the one
        // scripted here.
        if (status != 301) {
            EXPECT_EQ(r.body, body);
        }
    }
}

// A redirect is followed only to the request's own scheme, host and port, since the headers (the
// service key) and the body go along; any other redirect is the reply.
TEST_F(NetTest, FollowsRedirectsOnlyToTheSameSchemeHostAndPort) {
    LoopbackServer server, elsewhere;
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        int status;
        std::string location;
        int replyStatus;              // what the caller gets
        const char* followedMethod;   // the method that reached /target, or nullptr
        bool bodyFollows;
    };
    const std::vector<Case> cases = {
        {"another host name", 302, "http://localhost:" + port + "/target", 302, nullptr, false},
        {"another host name, method kept", 307, "http://localhost:" + port + "/target", 307, nullptr, false},
        {"another port", 307, elsewhere.url() + "/target", 307, nullptr, false},
        {"another scheme", 308, "https://127.0.0.1:" + port + "/target", 308, nullptr, false},
        {"not an http address", 302, "ftp://127.0.0.1:" + port + "/target", 302, nullptr, false},
        {"same origin, relative", 307, "/target", 200, "POST", true},
        {"same origin, absolute", 308, server.url() + "/target", 200, "POST", true},
        {"same origin, see other", 303, "/target", 200, "GET", false},
        {"same origin, found after a POST", 302, "/target", 200, "GET", false},
    };
    // Scripted for both methods, so a followed request gets 200 whichever method it uses, and the
    // recorded request then shows which one it was.
    server.on("POST", "/target", {ScriptedReply::json("{}")});
    server.on("GET", "/target", {ScriptedReply::json("{}")});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = "/start" + std::to_string(i);
        server.on("POST", path, {ScriptedReply{c.status, "", "text/plain", {{"Location", c.location}}}});
        // The server's record grows from row to row, so the test counts what this row adds: one
        // request if the redirect was followed, none if not.
        const std::size_t before = server.requests("/target").size();
        Request request = to(server.url() + path, Method::post,
                             {{"X-API-Key", "secret"}, {"Content-Type", "application/json"}});
        request.body = std::string(R"({"text":"journal"})");

        Response r = response(sendNow(loop, request));
        EXPECT_EQ(r.status, c.replyStatus);
        std::vector<test_support::RecordedRequest> followed = server.requests("/target");
        ASSERT_EQ(followed.size() - before, c.followedMethod ? 1u : 0u);
        if (c.followedMethod) {
            const auto& seen = followed.back();
            EXPECT_EQ(seen.method, c.followedMethod);
            EXPECT_EQ(seen.header("X-API-Key"), "secret");
            EXPECT_EQ(seen.body, c.bodyFollows ? R"({"text":"journal"})" : "");
            // Content-Type describes the body, so it has to go when the body is dropped. The
            // X-API-Key header stays in both cases.
            EXPECT_EQ(seen.headerCount("Content-Type"), c.bodyFollows ? 1u : 0u);
        }
    }
    // The second server was named as a target in the "another port" row, and no request, and so no
    // key, may have reached it.
    EXPECT_TRUE(elsewhere.requests().empty());
}

// A redirect loop within one origin ends with the last redirect as the reply.
TEST_F(NetTest, StopsFollowingAfterTenRedirects) {
    LoopbackServer server;
    server.on("GET", "/loop", {ScriptedReply{302, "", "text/plain", {{"Location", "/loop"}}}});
    Response r = response(sendNow(loop, to(server.url() + "/loop", Method::get, {{"X-API-Key", "k"}})));
    EXPECT_EQ(r.status, 302);
    // The first request plus ten followed redirects. The eleventh 302 is handed back as the reply.
    EXPECT_EQ(server.requests("/loop").size(), 11u);
}

// Header order and body bytes as they are on the wire, including a GET that carries a body.
TEST_F(NetTest, PutsHeadersInOrderAndBodiesOnTheWireAsGiven) {
    struct Case {
        const char* name;
        Method method;
        std::optional<std::string> body;
        Headers headers;
        const char* expectedStart;
    };
    // The header names are deliberately out of alphabetical order, so a client that sorted them
    // would be caught. The empty "Y" checks that a header without a value is sent and not dropped.
    for (const Case& c : {Case{"GET with a body", Method::get, "{}", {{"Content-Type", "application/json"}}, "GET /p HTTP/1.1\r\n"},
                          Case{"POST without type", Method::post, "raw", {{"B-Second", "2"}, {"A-First", "1"}}, "POST /p HTTP/1.1\r\n"},
                          Case{"GET without body", Method::get, std::nullopt, {{"Z", "1"}, {"Y", ""}}, "GET /p HTTP/1.1\r\n"},
                          Case{"POST without body", Method::post, std::nullopt, {}, "POST /p HTTP/1.1\r\n"}}) {
        SCOPED_TRACE(c.name);
        // The raw listener is used because a parsed request would hide the order, spacing and line
        // ends that are checked here.
        RawLoopbackListener listener;
        auto seen = listener.serveOnce("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]");
        Request request = to(listener.url() + "/p", c.method, c.headers);
        // Left unset when the row has no body, which is a different case from an empty string.
        if (c.body) request.body = *c.body;
        EXPECT_EQ(response(sendNow(loop, request)).body, "[]");

        std::string raw = seen.get();
        EXPECT_TRUE(raw.starts_with(c.expectedStart)) << raw;
        // Looks for each header as a complete line and requires its position to lie after the
        // previous one. For {{"Z", "1"}, {"Y", ""}} it searches for "Z: 1" and then "Y:" with no
        // space after the colon. The leading line break keeps a match from starting in the middle
        // of another header's name.
        std::size_t previous = 0;
        for (const Header& h : c.headers) {
            auto at = raw.find("\r\n" + h.name + ":" + (h.value.empty() ? "" : " " + h.value) + "\r\n");
            ASSERT_NE(at, std::string::npos) << h.name;
            EXPECT_GT(at, previous) << "header out of order: " << h.name;
            previous = at;
        }
        // With an Expect header the client would hold the body back for an interim reply, which
        // this listener doesn't send.
        EXPECT_EQ(raw.find("Expect:"), std::string::npos);
        if (c.body) {
            EXPECT_TRUE(raw.ends_with("\r\n\r\n" + *c.body)) << raw;
            // The declared length must equal the bytes given: 2 for "{}" and 3 for "raw".
            EXPECT_NE(raw.find("Content-Length: " + std::to_string(c.body->size()) + "\r\n"), std::string::npos);
        } else {
            // The blank line that ends the headers must be the last thing sent.
            EXPECT_TRUE(raw.ends_with("\r\n\r\n")) << raw;
            // A POST says it has no body, or the server would wait for one.
            EXPECT_EQ(raw.find("Content-Length: 0\r\n") != std::string::npos, c.method == Method::post) << raw;
        }
        // The client must not make up a type where the caller named none, not even for a POST with
        // a body.
        if (!hasHeader(c.headers, "Content-Type")) {
            EXPECT_EQ(raw.find("Content-Type"), std::string::npos) << raw;
        }
    }
}

TEST_F(NetTest, SendsMultipartFormsFromMemoryAndFromFiles) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    auto folder = std::filesystem::temp_directory_path() / ("net-multipart-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The explicit length keeps the NUL byte and what follows it. With the NUL and the 0xFF byte,
    // the content shows that file parts are sent as binary and are not cut at a terminator.
    std::string audio("RIFF\0\x01\x02\xff", 8);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the form's file is read.
    std::ofstream(folder / "E1.wav", std::ios::binary) << audio;

    LoopbackServer server;
    server.on("POST", "/upload", {ScriptedReply::json(R"({"status":"processing"})")});
    MultipartForm form;
    // No file name is given, so the part takes the last component of the path, E1.wav.
    form.appendFile("file", folder / "E1.wav", std::nullopt, "audio/wav");
    form.append("session_id", "S-1");
    // A part built by hand: its content comes from memory, yet it carries a file name and leaves
    // its type open.
    form.parts.push_back(FormPart{"blob", std::string("\x01\x02", 2), "b.bin", std::nullopt});
    Request request = to(server.url() + "/upload", Method::post, {{"X-API-Key", "k"}});
    request.body = form;

    EXPECT_EQ(response(sendNow(loop, request)).body, R"({"status":"processing"})");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The caller sets no Content-Type here. The client has to add it, since the header must name
    // the boundary used in the body; the boundary itself is free, so only the start is compared.
    EXPECT_TRUE(seen[0].header("Content-Type").starts_with("multipart/form-data; boundary=")) << seen[0].header("Content-Type");
    ASSERT_EQ(seen[0].parts.size(), 3u);
    EXPECT_EQ(seen[0].parts[0].name, "file");
    EXPECT_EQ(seen[0].parts[0].fileName, "E1.wav");
    EXPECT_EQ(seen[0].parts[0].contentType, "audio/wav");
    EXPECT_EQ(seen[0].parts[0].content, audio);
    EXPECT_EQ(seen[0].parts[1].name, "session_id");
    // A plain field carries neither a file name nor a type, so a server doesn't mistake it for an
    // upload.
    EXPECT_EQ(seen[0].parts[1].fileName, "");
    EXPECT_EQ(seen[0].parts[1].contentType, "");
    EXPECT_EQ(seen[0].parts[1].content, "S-1");
    EXPECT_EQ(seen[0].parts[2].fileName, "b.bin");
    EXPECT_EQ(seen[0].parts[2].content, std::string("\x01\x02", 2));
    std::filesystem::remove_all(folder);
}

TEST_F(NetTest, TransportFailuresAreValues) {
    RawLoopbackListener silent;  // accepts connections into its queue and never answers
    using Kind = TransportError::Kind;
    struct Case {
        const char* name;
        Request request;
        Kind kind;
    };
    // The two header rows point at a listening address, so the connection can't be what fails and
    // the kind must come from checking the request. The line break matters because it would let a
    // value start a header line of its own.
    for (const Case& c : {
             Case{"not an address", to("not a url"), Kind::invalidAddress},
             Case{"blank inside", to("http://exa mple.com/"), Kind::invalidAddress},
             Case{"other scheme", to("file:///etc/passwd"), Kind::invalidAddress},
             Case{"empty", to(""), Kind::invalidAddress},
             Case{"refused", to(LoopbackServer::refusedURL() + "/x"), Kind::cannotConnect},
             Case{"line break in a header", to(silent.url(), Method::get, {{"X-Key", "k\r\nX-Evil: 1"}}),
                  Kind::invalidRequest},
             Case{"bad header name", to(silent.url(), Method::get, {{"X Key", "k"}}), Kind::invalidRequest},
             Case{"no reply in time", withTimeout(to(silent.url()), 200ms), Kind::timedOut},
         }) {
        SCOPED_TRACE(c.name);
        Reply reply = sendNow(loop, c.request);
        // Stops here if a Response came back, because std::get below would throw on the wrong
        // alternative.
        ASSERT_TRUE(std::holds_alternative<TransportError>(reply));
        EXPECT_EQ(std::get<TransportError>(reply).kind, c.kind) << std::get<TransportError>(reply).message;
    }

    Request missingFile = to(silent.url(), Method::post);
    MultipartForm form;
    // Naming a missing file doesn't fail at this point. The error appears as the outcome of the
    // send.
    form.appendFile("file", "/nonexistent/E1.wav", std::nullopt, std::nullopt);
    missingFile.body = form;
    Reply reply = sendNow(loop, missingFile);
    ASSERT_TRUE(std::holds_alternative<TransportError>(reply));
    EXPECT_EQ(std::get<TransportError>(reply).kind, Kind::fileUnreadable);
}

TEST_F(NetTest, FetchThrowsTransportErrorsWithoutTheAddress) {
    // The key sits in the query, so a message that quoted the address would carry it into logs.
    const std::string url = LoopbackServer::refusedURL() + "/v1/speech:recognize?key=SECRET";
    try {
        // Where send returns a failure as a value, fetch throws it as NetworkError, with the
        // TransportError still available in its error member.
        runtime::runBlocking(loop, HttpClient::shared().fetch(to(url)));
        FAIL() << "expected a NetworkError";
    } catch (const NetworkError& e) {
        EXPECT_EQ(e.error.kind, TransportError::Kind::cannotConnect);
        EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
    }
}

TEST_F(NetTest, CancellingTheTaskAbortsTheTransfer) {
    RawLoopbackListener listener;
    bool cancelled = false;
    // The lambda has no captures and gets its data as parameters. Parameters are copied into the
    // coroutine frame, but captures would live in the lambda object, which is gone after this
    // statement while the task is still suspended. The flag is passed by reference, so it has to
    // outlive the task.
    auto handle = runtime::spawn(
        [](std::string url, bool& out) -> runtime::Task<void> {
            try {
                co_await HttpClient::shared().send(to(url));
            } catch (const runtime::CancelledError&) {
                out = true;
            }
        }(listener.url() + "/slow", cancelled),
        loop);
    // Waits until the request has reached the listener. Otherwise the cancel could come before the
    // transfer began, and the closed connection would prove nothing.
    ASSERT_NE(listener.acceptRequest(), "");
    handle.cancel();
    // Lets the task resume, catch CancelledError and finish; the flag is read after that.
    loop.runUntilIdle(5s);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(handle.isDone());
    EXPECT_TRUE(listener.waitForClientClose(5s)) << "the connection stayed open after the cancel";
}

TEST_F(NetTest, AnAlreadyCancelledTaskSendsNothing) {
    LoopbackServer server;
    bool cancelled = false;
    auto handle = runtime::spawn(
        [](std::string url, bool& out) -> runtime::Task<void> {
            // Holds the task back before the send. The clock is manual, so the second doesn't pass
            // until the test advances it, and the cancel comes first.
            co_await runtime::sleep(1s);
            try {
                co_await HttpClient::shared().send(to(url));
            } catch (const runtime::CancelledError&) {
                out = true;
            }
        }(server.url() + "/x", cancelled),
        loop);
    handle.cancel();
    // Moves past the end of the sleep, so a task that ignored the cancel would now go on to its
    // send and show up in the server's record.
    loop.advance(1s);
    EXPECT_TRUE(handle.isDone());
    EXPECT_TRUE(server.requests().empty());
}

// A loop that goes away with a transfer in flight drops it: the connection closes and nothing
// posts to the dead loop (AddressSanitizer would see that).
TEST(NetLifetime, DestroyingTheLoopAbortsItsTransfers) {
    // Declared outside the inner block so that it outlives the loop and can watch the connection
    // close.
    RawLoopbackListener listener;
    {
        // Made here and not taken from the fixture, because the test needs the loop to be
        // destroyed at the end of this block.
        runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
        runtime::spawn([](std::string url) -> runtime::Task<void> {
            co_await HttpClient::shared().send(to(url));
        }(listener.url()), loop);
        ASSERT_NE(listener.acceptRequest(), "");
    }
    EXPECT_TRUE(listener.waitForClientClose(5s));
}

TEST(NetLifetime, DestroyingAClientEndsItsTransfersAsCancelled) {
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    RawLoopbackListener listener;
    // A client of its own, since the shared one serves the other tests and can't be destroyed
    // here.
    auto client = HttpClient::create();
    // Stays empty until the send has returned, so a task that was never resumed can be told from
    // one that got a reply.
    std::optional<Reply> got;
    runtime::spawn([](HttpClient* c, std::string url, std::optional<Reply>& out) -> runtime::Task<void> {
        out = co_await c->send(to(url));
    }(client.get(), listener.url(), got), loop);
    ASSERT_NE(listener.acceptRequest(), "");
    // The task still awaits a send on this client. It holds only a raw pointer, which it doesn't
    // use again after the await.
    client.reset();
    loop.runUntilIdle(5s);
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(std::holds_alternative<TransportError>(*got));
    // The task itself wasn't cancelled, so the outcome arrives as a value of kind cancelled and
    // not as a CancelledError exception.
    EXPECT_EQ(std::get<TransportError>(*got).kind, TransportError::Kind::cancelled);
}

// The fast reply arrives while the slow transfer still waits; the fast task then cancels the
// slow one. Were transfers run one at a time, runUntilIdle would time out instead.
TEST_F(NetTest, RunsTransfersSideBySide) {
    RawLoopbackListener slow;
    LoopbackServer fast;
    fast.on("GET", "/fast", {ScriptedReply::json("[1]")});
    auto slowTask = runtime::spawn([](std::string url) -> runtime::Task<void> {
        co_await HttpClient::shared().send(to(url));
    }(slow.url()), loop);
    // Makes sure the slow transfer occupies its connection before the fast one starts; without
    // this the two might not overlap.
    ASSERT_NE(slow.acceptRequest(), "");
    bool fastDone = false;
    // The handle is passed by value and still refers to the same task, so cancelling through this
    // copy shows in slowTask below.
    runtime::spawn([](std::string url, bool& done, runtime::TaskHandle other) -> runtime::Task<void> {
        Reply r = co_await HttpClient::shared().send(to(url));
        // Tests the alternative first, so std::get is reached only for a Response. A transport
        // error leaves the flag false.
        done = std::holds_alternative<Response>(r) && std::get<Response>(r).body == "[1]";
        other.cancel();
    }(fast.url() + "/fast", fastDone, slowTask), loop);
    // The slow listener gives no answer, so the loop can become idle only through the cancel made
    // by the fast task.
    loop.runUntilIdle(5s);
    EXPECT_TRUE(fastDone);
    EXPECT_TRUE(slowTask.isCancelled());
}

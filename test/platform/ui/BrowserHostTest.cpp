// The browser host over real loopback HTTP: only the session's own, well-formed requests act.

#include "platform/cloud/LocalBlobStorage.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/observe/Published.h"
#include "platform/ui/AppLifecycle.h"
#include "platform/ui/Application.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/HtmlRenderer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;

namespace {

// Starts a real server on a free loopback port and talks to it with HTTP clients and raw sockets,
// then compares replies, model values and sink calls with what was expected. A fixture sets the
// root view, renders it once to learn the action ids, and starts the server last. Where requests
// need the app, withLoop moves the client code to a second thread while the test thread runs the
// main loop; onLoop lets that client code touch app state on the loop thread. Actions name the
// window version they were drawn from, so the order of posts decides which numbers are valid.
struct Model {
    observe::Published<int> taps{0};
    observe::Published<std::string> name{"Ada"};
    // A fixed day, 19000 times 24 hours, rather than the current time: a freshly made Model has
    // the same value, which lets a test prove the day was left alone.
    observe::Published<platform::Date> day{platform::Date{std::chrono::hours{24 * 19000}}};
};

ui::View screen(const std::shared_ptr<Model>& m) {
    // The order of the children is a contract with Served, which picks the action ids by position:
    // 1 is Tap, 2 is Never, 3 is the name field and 4 the date picker. Never would set -100, a
    // value no number of taps gives, so a disabled button that acted would show in the count.
    return ui::VStack({
        ui::Text(ui::Verbatim{"taps " + std::to_string(m->taps.value())}),
        ui::Button("Tap", [m] { m->taps.set(m->taps.value() + 1); }),
        ui::Button("Never", [m] { m->taps.set(-100); }).disabled(),
        ui::TextField("Name", ui::bind(m, &Model::name)),
        ui::DatePicker("Day", ui::bind(m, &Model::day)),
    });
}

// The first window the page's event stream sends after version `since` (its data line).
std::string nextWindow(httplib::Client& client, const std::string& token, std::uint64_t since = 0) {
    // Network chunks do not line up with events, so the bytes pile up in received and are searched
    // again after each chunk. The result is empty when the stream ends or the connection fails
    // before a whole window came.
    std::string received, window;
    client.Get(("/events?since=" + std::to_string(since)).c_str(), {{"X-Session-Token", token}},
               [&](const char* data, std::size_t size) {
                   received.append(data, size);
                   // The event name and the data prefix together are 20 characters, which is the
                   // 20 skipped when the payload is cut out. The search ends at the blank line
                   // that closes an event; until that has arrived the window may be half there, so
                   // reading goes on.
                   auto start = received.find("event: window\ndata: ");
                   if (start == std::string::npos) return true;
                   auto end = received.find("\n\n", start);
                   if (end == std::string::npos) return true;
                   window = received.substr(start + 20, end - start - 20);
                   return false;  // enough: close the stream
               });
    return window;
}

// Runs `client` on its own thread while the loop serves, then stops the loop.
void withLoop(runtime::MainLoop& loop, const std::function<void()>& client) {
    // An exception leaving a thread's function would end the whole process, so it is carried over
    // to the test thread and thrown again there once the client thread is joined.
    std::exception_ptr failure;
    std::thread t([&] {
        try {
            client();
        } catch (...) {
            failure = std::current_exception();
        }
        // Quitting is posted, so it runs on the loop thread after work already queued. It stands
        // behind the catch so that a client that threw still stops the loop; otherwise run would
        // never return.
        loop.post([&loop] { loop.quit(); });
    });
    loop.run();
    // After the join the test thread may read what the client code wrote into captured locals,
    // with no lock. That is why the tests collect statuses and bodies inside and compare them
    // after withLoop.
    t.join();
    if (failure) std::rethrow_exception(failure);
}

// Runs `work` on the loop thread while the loop serves in withLoop, and waits for it.
void onLoop(runtime::MainLoop& loop, const std::function<void()>& work) {
    // Shared: set_value may still be returning on the loop thread when the wait below ends.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The work is captured by reference, which holds because the caller stays blocked until it has
    // run. Called from the loop thread itself this would wait for ever, since the loop could not
    // reach the posted task.
    loop.post([&work, done] {
        work();
        done->set_value();
    });
    finished.wait();
}

// What the app's microphone sink was handed, in order: chunks, and ends (kind "end").
struct Heard {
    std::string kind, pcm;
    double rate = 0;
    int channels = 0;
    std::optional<std::string> error;
    // Comparing whole vectors of these checks the number of calls, their order, the exact bytes,
    // the format and the error text in one step.
    bool operator==(const Heard&) const = default;
};

enum class WithMicrophone { no, yes };

// Members are destroyed in reverse order, so the browser goes first, while the host, the loop and
// the model it works with still exist. The sink's callbacks keep a pointer to this object, so it
// must stay where it was built.
struct Served {
    runtime::MainLoop loop;
    ui::Host host{loop};
    std::shared_ptr<Model> model = std::make_shared<Model>();
    std::vector<Heard> heard;  // loop thread; outlives the browser, whose stop may still end a stream
    std::unique_ptr<ui::BrowserHost> browser;
    std::string tapId, neverId, fieldId, dayId;

    explicit Served(WithMicrophone microphone = WithMicrophone::no) {
        host.setRoot([m = model] { return screen(m); });
        // Rendered before the server starts, to learn the ids. The tests send these ids together
        // with window 1, so the first window drawn must give the same ids as this one.
        auto tree = host.render();
        const auto& stack = tree->layers[0].content.children.at(0);  // the window function's body
        tapId = stack.children[1].actions.tap;
        neverId = stack.children[2].actions.tap;
        fieldId = stack.children[3].actions.input;
        dayId = stack.children[4].actions.input;
        // Port 0 lets the system choose a free port, which is then read back through port(), so
        // tests running side by side do not collide. The resource folder does not exist on
        // purpose: the server has to run without a palette or pictures.
        ui::BrowserHostOptions options{.port = 0, .resources = "/nonexistent"};
        // Without a sink the options keep their default, and the server then refuses microphone
        // posts. The sink copies the bytes into a string, because a span merely points at memory
        // owned by the caller.
        if (microphone == WithMicrophone::yes)
            options.microphone = ui::MicrophoneSink{
                .onAudio = [this](std::span<const std::byte> pcm, double rate, int channels) {
                    heard.push_back({"audio", std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size()), rate,
                                     channels, std::nullopt});
                },
                .onEnd = [this](const std::optional<std::string>& error) { heard.push_back({"end", "", 0, 0, error}); }};
        browser = ui::BrowserHost::start(host, std::move(options));
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(browser->port()); }
    // Builds a complete, acceptable set of headers for one audio chunk, 48000 Hz mono unless told
    // otherwise. Rate and channels are text so that tests can also send values that are not whole
    // numbers.
    httplib::Headers chunkHeaders(const std::string& stream, const std::string& page, const std::string& rate = "48000",
                                  const std::string& channels = "1") const {
        return {{"X-Session-Token", browser->token()}, {"Origin", origin()},  {"X-Sample-Rate", rate},
                {"X-Channels", channels},              {"X-Microphone-Stream", stream}, {"X-Microphone-Page", page}};
    }
    httplib::Headers endHeaders() const { return {{"X-Session-Token", browser->token()}, {"Origin", origin()}}; }
};

// Both ids are 32 lowercase hexadecimal characters, the form the server accepts for a page. They
// differ, so one can claim a stream and the other be refused.
const std::string pageA(32, 'a');
const std::string pageB = "0123456789abcdef0123456789abcdef";

// For example endBody(2, pageB, "denied") gives an object with stream 2, the page id and the
// reason denied. A null reason leaves the field out, which means a clean end. Nothing is escaped,
// so page and reason must be free of quotes and backslashes.
std::string endBody(int stream, const std::string& page, const char* reason = nullptr) {
    std::string body = "{\"stream\":" + std::to_string(stream) + ",\"page\":\"" + page + "\"";
    if (reason) body += std::string(",\"reason\":\"") + reason + "\"";
    return body + "}";
}

// Every byte value, so a chunk that is re-encoded, trimmed or reordered on the way shows.
std::string pcmPattern(std::size_t size, int seed) {
    std::string pcm(size, '\0');
    // Since 7 and 256 share no factor, any 256 bytes in a row hold each value once. With seed 1
    // the pattern begins 1, 8, 15. Different seeds shift it, so chunks of equal size can be told
    // apart.
    for (std::size_t i = 0; i < size; ++i) pcm[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) % 256);
    return pcm;
}

Heard audio(std::string pcm, double rate, int channels) { return {"audio", std::move(pcm), rate, channels, std::nullopt}; }
// With no error this is the clean end of a stream; with a text it is an end the page reported as a
// failure.
Heard end(std::optional<std::string> error = std::nullopt) { return {"end", "", 0, 0, std::move(error)}; }

TEST(BrowserHost, RejectsForgedAndMalformedActionsAndChangesNothing) {
    Served s;
    const std::string token = s.browser->token();
    // A tap that would succeed if the credentials were right. The first six cases send it
    // unchanged, so their 403 can come from the headers alone.
    const std::string tapBody = R"({"window":1,"id":")" + s.tapId + R"(","kind":"tap"})";
    struct Case {
        const char* name;
        httplib::Headers headers;
        std::string body;
        int status;
    };
    // Carries the token but no Origin. The cases using it reach the checks on the body and get
    // 400, 404, 409 or 413, which shows that a missing Origin is accepted while a foreign one is
    // not.
    const httplib::Headers good = {{"X-Session-Token", token}};
    // The status tells which check refused. 403 is for the session, host or origin, 400 for a body
    // or value of the wrong shape, 404 for an id that is not in the window, 409 for a window never
    // drawn or a disabled button, and 413 for size. A cookie holding the right token is still 403
    // here, although it opens pages, because a browser attaches cookies by itself.
    std::vector<Case> cases = {
        {"no token", {}, tapBody, 403},
        {"cookie alone", {{"Cookie", "tovrenna_session=" + token}}, tapBody, 403},
        {"wrong token", {{"X-Session-Token", std::string(token.size(), '0')}}, tapBody, 403},
        {"token prefix", {{"X-Session-Token", token.substr(0, 10)}}, tapBody, 403},
        {"foreign host", {{"X-Session-Token", token}, {"Host", "evil.example"}}, tapBody, 403},
        {"foreign origin", {{"X-Session-Token", token}, {"Origin", "http://evil.example"}}, tapBody, 403},
        {"not JSON", good, "id=1&kind=tap", 400},
        {"a JSON array", good, "[1,2]", 400},
        {"no id", good, R"({"window":1,"kind":"tap"})", 400},
        {"no window", good, R"({"id":")" + s.tapId + R"(","kind":"tap"})", 400},
        {"a window never drawn", good, R"({"window":7,"id":")" + s.tapId + R"(","kind":"tap"})", 409},
        {"a date past what a date holds (3000)", good, R"({"window":1,"id":")" + s.dayId + R"(","kind":"date","value":32503680000000})", 400},
        {"a date past what a date holds (2300)", good, R"({"window":1,"id":")" + s.dayId + R"(","kind":"date","value":10413792000000})", 400},
        {"a date before what a date holds (1600)", good, R"({"window":1,"id":")" + s.dayId + R"(","kind":"date","value":-11676096000000})", 400},
        {"id of the wrong form", good, R"({"window":1,"id":"../../x","kind":"tap"})", 400},
        {"an id that is not there", good, R"({"window":1,"id":"0123456789abcdef","kind":"tap"})", 404},
        {"unknown kind", good, R"({"window":1,"id":")" + s.tapId + R"(","kind":"explode"})", 400},
        {"text without a string", good, R"({"window":1,"id":")" + s.fieldId + R"(","kind":"text","value":5})", 400},
        {"text to a button", good, R"({"window":1,"id":")" + s.tapId + R"(","kind":"text","value":"x"})", 400},
        {"a tap on a disabled button", good, R"({"window":1,"id":")" + s.neverId + R"(","kind":"tap"})", 409},
        {"a date out of range", good, R"({"window":1,"id":")" + s.fieldId + R"(","kind":"date","value":1e300})", 400},
        {"a drag of strings", good, R"({"window":1,"id":")" + s.tapId + R"(","kind":"drag","phase":"ended","value":["a","b","c","d"]})", 400},
        {"rows with a count past nine digits", good, R"({"window":1,"id":")" + s.tapId + R"(","kind":"rows","value":["0123456789ab+1234567890","0123456789ab"]})", 400},
        {"rows with a signed count", good, R"({"window":1,"id":")" + s.tapId + R"(","kind":"rows","value":["0123456789ab+-1","0123456789ab"]})", 400},
        {"rows with an empty count", good, R"({"window":1,"id":")" + s.tapId + R"(","kind":"rows","value":["0123456789ab","0123456789ab+"]})", 400},
        {"rows with a short key", good, R"({"window":1,"id":")" + s.tapId + R"(","kind":"rows","value":["0123+1","0123456789ab"]})", 400},
        {"too large", good, std::string(300 * 1024, ' '), 413},
    };
    std::vector<int> statuses;
    std::vector<std::string> replies;
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        for (const auto& c : cases) {
            auto res = client.Post("/action", c.headers, c.body, "application/json");
            // No response at all is recorded as -1, which matches no expected status, so a dropped
            // connection fails its own case and the indexes of later ones stay in step.
            statuses.push_back(res ? res->status : -1);
            replies.push_back(res ? res->body : std::string());
        }
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(statuses[i], cases[i].status);
        // Refused as a malformed report, not merely for being sent to a button.
        if (std::string_view(cases[i].name).starts_with("rows")) {
            EXPECT_NE(replies[i].find("a rows action needs two row keys or null"), std::string::npos) << replies[i];
        }
    }
    // One check after all the cases is enough: had any of them got through, the model would differ
    // from a fresh one.
    EXPECT_EQ(s.model->taps.value(), 0);
    EXPECT_EQ(s.model->name.value(), "Ada");
    EXPECT_EQ(s.model->day.value(), Model{}.day.value());
}

TEST(BrowserHost, PerformsActionsOnTheWindowDrawnRefusesStaleOnesAndStreamsTheNewWindow) {
    Served s;
    const httplib::Headers good = {{"X-Session-Token", s.browser->token()}, {"Origin", s.origin()}};
    std::vector<int> statuses;
    std::string window, stale;
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        // The caller passes the rest of the object including its closing brace; this adds the
        // window number in front. Each step can therefore claim to come from a different drawn
        // window.
        auto post = [&](int drawn, const std::string& rest) {
            auto r = client.Post("/action", good, "{\"window\":" + std::to_string(drawn) + "," + rest, "application/json");
            statuses.push_back(r ? r->status : -1);
            return r ? r->body : std::string();
        };
        // Accepted for window 1, the tap changes the count and brings window 2.
        post(1, R"("id":")" + s.tapId + R"(","kind":"tap"})");
        // A second click on the window drawn before the first changed it: refused, nothing done.
        stale = post(1, R"("id":")" + s.tapId + R"(","kind":"tap"})");
        // Asking for what came after version 1 gives the page window 2 and not the one it already
        // had.
        window = nextWindow(client, s.browser->token(), 1);
        // Each accepted action moves the version on by one: the text is sent for window 2 and
        // brings window 3, which the date below must name. The refused second click used up no
        // version.
        post(2, R"("id":")" + s.fieldId + R"(","kind":"text","value":"<b>Grace</b>"})");
        post(3, R"("id":")" + s.dayId + R"(","kind":"date","value":1700000000000})");
    });
    EXPECT_EQ(statuses, (std::vector<int>{200, 409, 200, 200}));
    EXPECT_NE(stale.find("\"stale\":true"), std::string::npos) << stale;
    EXPECT_EQ(s.model->taps.value(), 1);
    // The model holds the text exactly as typed. Markup is not stripped or escaped on the way in.
    EXPECT_EQ(s.model->name.value(), "<b>Grace</b>");
    // The date travels as milliseconds since the epoch and arrives without rounding.
    EXPECT_EQ(s.model->day.value(), platform::Date{std::chrono::milliseconds{1700000000000}});
    EXPECT_NE(window.find("\"version\":2"), std::string::npos) << window;
    EXPECT_NE(window.find("taps 1"), std::string::npos);
}

TEST(BrowserHost, APageWithTheWindowBeforeGetsOnlyWhatChangedAnyOtherTheWholeWindow) {
    Served s;
    const httplib::Headers good = {{"X-Session-Token", s.browser->token()}, {"Origin", s.origin()}};
    std::string patched, whole;
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        auto r = client.Post("/action", good, R"({"window":1,"id":")" + s.tapId + R"(","kind":"tap"})", "application/json");
        // Inside the lambda an ASSERT leaves just the lambda. Both strings then stay empty, and
        // the ASSERT on the patch further down stops the test.
        ASSERT_TRUE(r && r->status == 200);
        patched = nextWindow(client, s.browser->token(), 1);  // the page that drew window 1
        whole = nextWindow(client, s.browser->token(), 0);    // a page that has nothing yet
    });
    EXPECT_EQ(patched.find("\"html\":"), std::string::npos) << patched;
    auto patch = patched.find("\"patch\":[[\"");
    // The key is cut out at an offset from this position, so the test cannot go on without it. The
    // searched text is 11 characters long, which puts patch + 11 on the first character of the
    // key.
    ASSERT_NE(patch, std::string::npos) << patched;
    EXPECT_NE(patched.find("taps 1"), std::string::npos);
    EXPECT_EQ(patched.find("Name"), std::string::npos) << "the unchanged field was sent again";
    // The piece names the element of the whole window it replaces.
    const std::string key = patched.substr(patch + 11, ui::keyDigits);
    // The markup travels inside a JSON string, so its quotes arrive with a backslash in front and
    // have to be searched for in that form.
    EXPECT_NE(whole.find("data-k=\\\"" + key + "\\\""), std::string::npos) << key << " in " << whole;
    EXPECT_NE(whole.find("Name"), std::string::npos);
    EXPECT_EQ(whole.find("\"patch\""), std::string::npos);
}

// Every open page gets the window another page's action brought: the acting page first, then,
// once it has both its window and its answer, the pages nobody is using.
TEST(BrowserHost, AnActionsWindowReachesEveryOpenPageTheActingPageFirst) {
    Served s;
    using Clock = std::chrono::steady_clock;
    // The promise makes a page impossible to copy, which is why the threads get it through
    // std::ref. The pages are declared outside withLoop and so outlive the threads.
    struct Page {
        std::string id;
        std::string window = {};  // the window after the first
        std::promise<void> open = {};
        Clock::time_point got = {};
    };
    Page acting{pageA}, idle{pageB};
    Clock::time_point answered;
    int status = 0;
    withLoop(s.loop, [&] {
        // Runs on a thread of its own for each page, because Get does not return while the stream
        // is open. The page id in the query is what the server can match with the X-Page header of
        // the action.
        auto read = [&](Page& page) {
            httplib::Client client("127.0.0.1", s.browser->port());
            client.set_read_timeout(std::chrono::seconds(5));  // a page never told fails, not hangs
            std::string received;
            int windows = 0;
            client.Get("/events?since=0&page=" + page.id, {{"X-Session-Token", s.browser->token()}},
                       [&](const char* data, std::size_t size) {
                           received.append(data, size);
                           // One chunk may hold several events or part of one. Each finished event
                           // is taken off the front, and an unfinished rest waits for the next
                           // chunk.
                           for (std::size_t end; (end = received.find("\n\n")) != std::string::npos;) {
                               std::string event = received.substr(0, end);
                               received.erase(0, end + 2);
                               if (event.find("event: window") == std::string::npos) continue;
                               // The first window is the state at the time of connecting. It
                               // serves as the sign that the page is now listening; the second is
                               // the one the tap brought.
                               if (++windows == 1) {
                                   page.open.set_value();
                                   continue;
                               }
                               // The time is taken before the text is stored, so it is as near as
                               // possible to the arrival.
                               page.got = Clock::now();
                               page.window = event;
                               return false;
                           }
                           return true;
                       });
        };
        std::thread a(read, std::ref(acting)), b(read, std::ref(idle));
        // Both pages must be listening before the tap. A page that joined later would get the
        // tapped state as its first window and then wait in vain for a second one.
        acting.open.get_future().wait();
        idle.open.get_future().wait();
        httplib::Client client("127.0.0.1", s.browser->port());
        auto r = client.Post("/action", {{"X-Session-Token", s.browser->token()}, {"Origin", s.origin()}, {"X-Page", pageA}},
                             R"({"window":1,"id":")" + s.tapId + R"(","kind":"tap"})", "application/json");
        answered = Clock::now();
        status = r ? r->status : -1;
        // Joined inside the client code, as the threads use the local lambda and read from a
        // server that still needs the loop.
        a.join();
        b.join();
    });
    EXPECT_EQ(status, 200);
    EXPECT_NE(acting.window.find("taps 1"), std::string::npos) << acting.window;
    EXPECT_NE(idle.window.find("taps 1"), std::string::npos) << idle.window;
    // A steady clock never runs backwards, so the times can be compared across threads. Equality
    // is allowed because two readings may fall on the same tick.
    EXPECT_LE(acting.got, idle.got);
    EXPECT_LE(answered, idle.got);
}

TEST(BrowserHost, TradesThePrintedTokenForACookieAndGuardsEveryPage) {
    Served s;
    const std::string token = s.browser->token();
    struct Result {
        int status;
        std::string cookie, csp, location;
    };
    std::vector<Result> results;
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        // Results are added in call order, and the checks below use that order as their index. The
        // client does not follow redirects by default, so the 303 itself is seen and not the page
        // behind it.
        auto get = [&](const std::string& path, httplib::Headers h = {}) {
            auto r = client.Get(path.c_str(), h);
            results.push_back({r ? r->status : -1, r ? r->get_header_value("Set-Cookie") : "",
                               r ? r->get_header_value("Content-Security-Policy") : "",
                               r ? r->get_header_value("Location") : ""});
        };
        get("/");
        get("/?token=nope");
        get("/?token=" + token);
        get("/", {{"Cookie", "tovrenna_session=" + token}});
        get("/app.js", {{"Cookie", "tovrenna_session=" + token}});
        get("/images/..%2F..%2Fetc%2Fpasswd.svg", {{"Cookie", "tovrenna_session=" + token}});
        get("/events?since=soon", {{"Cookie", "tovrenna_session=" + token}});
        get("/images/NoSuchImage.svg", {{"Cookie", "tovrenna_session=" + token}});
    });
    // Must stop the test on a wrong count, since the following lines index without a bounds check.
    ASSERT_EQ(results.size(), 8u);
    EXPECT_EQ(results[0].status, 403);
    EXPECT_EQ(results[1].status, 403);
    // The right token in the address is answered with a redirect to the plain root, so the page
    // ends up at an address without the token. From then on the cookie opens pages, scripts and
    // pictures.
    EXPECT_EQ(results[2].status, 303);
    EXPECT_EQ(results[2].location, "/");
    EXPECT_NE(results[2].cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(results[2].cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_EQ(results[3].status, 200);
    // Scripts may come from the server itself, and inline ones are not allowed, so script text
    // that slipped into the markup would not run.
    EXPECT_NE(results[3].csp.find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(results[3].csp.find("unsafe-inline"), std::string::npos);
    EXPECT_EQ(results[4].status, 200);
    EXPECT_EQ(results[5].status, 404);  // never the file
    EXPECT_EQ(results[6].status, 400);
    EXPECT_EQ(results[7].status, 200);  // an unknown image is the placeholder picture
}

TEST(BrowserHostMicrophone, DeliversTheWantedStreamByteExactAndInOrderThenItsEnd) {
    Served s(WithMicrophone::yes);
    // Called before the loop runs, on the thread that will run it, so no hop is needed. The change
    // from not wanted to wanted begins stream 1.
    s.browser->setMicrophoneWanted(true);
    // Samples are two bytes each. The mono chunk is 4800 samples, a tenth of a second at 48000 Hz;
    // the stereo one is 441 frames of four bytes, a hundredth of a second at 44100 Hz.
    const std::string mono = pcmPattern(9600, 0), stereo = pcmPattern(4 * 441, 3);
    std::string window, shell;
    std::vector<int> statuses;
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        window = nextWindow(client, s.browser->token());
        shell = client.Get("/", {{"Cookie", "tovrenna_session=" + s.browser->token()}})->body;
        auto post = [&](const std::string& path, const httplib::Headers& h, const std::string& body, const char* type) {
            auto r = client.Post(path, h, body, type);
            statuses.push_back(r ? r->status : -1);
        };
        post("/microphone", s.chunkHeaders("1", pageA), mono, "application/octet-stream");
        // Rate and channels belong to the chunk and not to the stream, so they may change halfway
        // and must reach the sink with the right bytes.
        post("/microphone", s.chunkHeaders("1", pageA, "44100", "2"), stereo, "application/octet-stream");
        post("/microphone/end", s.endHeaders(), endBody(1, pageA), "application/json");
        // The stream is over: a late chunk is refused; ending it again is no news and changes nothing.
        post("/microphone", s.chunkHeaders("1", pageA), mono, "application/octet-stream");
        post("/microphone/end", s.endHeaders(), endBody(1, pageB, "failed"), "application/json");
    });
    EXPECT_NE(window.find("\"microphone\":1"), std::string::npos) << window;
    // The page learns the wanted stream in two ways: from the window event and from an attribute
    // already in the first HTML it loads.
    EXPECT_NE(shell.find("data-microphone=\"1\""), std::string::npos);
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 409, 200}));
    // Neither the late chunk nor the second end, which came from another page and with a failure,
    // left a trace.
    EXPECT_EQ(s.heard, (std::vector<Heard>{audio(mono, 48000, 1), audio(stereo, 44100, 2), end()}));
}

TEST(BrowserHostMicrophone, RefusesForgedAndMalformedPostsAndPushesNothing) {
    Served s(WithMicrophone::yes);
    s.browser->setMicrophoneWanted(true);
    const std::string chunk = pcmPattern(3200, 1);
    // Takes the headers by copy and changes one of them. They are a multimap, so the old value has
    // to be erased first, or both would be sent. An empty value means that the header is left out.
    auto with = [&](httplib::Headers h, const std::string& name, const std::string& value) {
        h.erase(name);
        if (!value.empty()) h.emplace(name, value);
        return h;
    };
    // Each microphone case starts from this valid set and spoils one thing, so the expected status
    // can be put down to that one thing.
    const auto good = s.chunkHeaders("1", pageA);
    struct Case {
        const char* name;
        std::string path;
        httplib::Headers headers;
        std::string body;
        std::string type;
        int status;
    };
    const std::string octets = "application/octet-stream", json = "application/json";
    // Order matters for some of these: the other page gets 409 because stream 1 already belongs to
    // page A by then. The chunk just over the cap has 128 * 1024 + 2 bytes, an even number, so it
    // is a whole count of mono samples and its size is the sole reason for refusal. Three bytes
    // cannot be whole samples, and six cannot be whole stereo frames of four.
    std::vector<Case> cases = {
        {"no token", "/microphone", with(good, "X-Session-Token", ""), chunk, octets, 403},
        {"wrong token", "/microphone", with(good, "X-Session-Token", std::string(64, '0')), chunk, octets, 403},
        {"cookie alone",
         "/microphone",
         with(with(good, "X-Session-Token", ""), "Cookie", "tovrenna_session=" + s.browser->token()),
         chunk,
         octets,
         403},
        {"foreign origin", "/microphone", with(good, "Origin", "http://evil.example"), chunk, octets, 403},
        {"foreign host", "/microphone", with(good, "Host", "evil.example"), chunk, octets, 403},
        {"not raw bytes", "/microphone", good, chunk, "text/plain", 415},
        {"rate too low", "/microphone", with(good, "X-Sample-Rate", "7999"), chunk, octets, 400},
        {"rate too high", "/microphone", with(good, "X-Sample-Rate", "192001"), chunk, octets, 400},
        {"fractional rate", "/microphone", with(good, "X-Sample-Rate", "48000.5"), chunk, octets, 400},
        {"no rate", "/microphone", with(good, "X-Sample-Rate", ""), chunk, octets, 400},
        {"no channels", "/microphone", with(good, "X-Channels", "0"), chunk, octets, 400},
        {"three channels", "/microphone", with(good, "X-Channels", "3"), chunk, octets, 400},
        {"stream zero", "/microphone", with(good, "X-Microphone-Stream", "0"), chunk, octets, 400},
        {"no page", "/microphone", with(good, "X-Microphone-Page", ""), chunk, octets, 400},
        {"page id of the wrong form", "/microphone", with(good, "X-Microphone-Page", "../" + pageA), chunk, octets, 400},
        {"a stream not begun", "/microphone", with(good, "X-Microphone-Stream", "2"), chunk, octets, 409},
        {"another page", "/microphone", s.chunkHeaders("1", pageB), chunk, octets, 409},
        {"empty", "/microphone", good, "", octets, 400},
        {"half a sample", "/microphone", good, "abc", octets, 400},
        {"half a stereo frame", "/microphone", with(good, "X-Channels", "2"), "abcdef", octets, 400},
        {"over the chunk cap", "/microphone", good, std::string(128 * 1024 + 2, 'x'), octets, 413},
        {"over the server cap", "/microphone", good, std::string(300 * 1024, 'x'), octets, 413},
        {"end: not JSON", "/microphone/end", s.endHeaders(), "stream=1", json, 400},
        {"end: unknown reason", "/microphone/end", s.endHeaders(), endBody(1, pageA, "because"), json, 400},
        {"end: stream as text", "/microphone/end", s.endHeaders(), R"({"stream":"1","page":")" + pageA + "\"}", json, 400},
        {"end: another page", "/microphone/end", s.endHeaders(), endBody(1, pageB), json, 409},
        {"end: a stream not begun", "/microphone/end", s.endHeaders(), endBody(2, pageA), json, 409},
        {"end: no token", "/microphone/end", with(s.endHeaders(), "X-Session-Token", ""), endBody(1, pageA), json, 403},
    };
    int claim = 0;
    std::vector<int> statuses;
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        claim = client.Post("/microphone", good, chunk, "application/octet-stream")->status;  // page A claims stream 1
        for (const auto& c : cases) {
            auto r = client.Post(c.path, c.headers, c.body, c.type);
            statuses.push_back(r ? r->status : -1);
        }
    });
    EXPECT_EQ(claim, 200);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(statuses[i], cases[i].status);
    }
    // The claiming chunk is all the sink heard. There is no end either, so the refused end posts
    // left the stream open. This is checked before the fixture goes away, because stopping the
    // server would add one.
    EXPECT_EQ(s.heard, (std::vector<Heard>{audio(chunk, 48000, 1)}));
}

TEST(BrowserHostMicrophone, WithoutASinkThePageIsNeverAskedAndPostsAreRefused) {
    Served s;
    s.browser->setMicrophoneWanted(true);
    // Asking without a sink has no effect on the flag, so no page would be told to open a
    // microphone whose sound has nowhere to go.
    EXPECT_FALSE(s.browser->microphoneWanted());
    int status = 0;
    std::string window;
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        // The post is well formed in each part, so the 404 comes from the absent sink.
        status = client.Post("/microphone", s.chunkHeaders("1", pageA), pcmPattern(320, 0), "application/octet-stream")->status;
        window = nextWindow(client, s.browser->token());
    });
    EXPECT_EQ(status, 404);
    EXPECT_NE(window.find("\"microphone\":0"), std::string::npos);
}

// Each time the app wants the microphone a new stream begins, and every stream ends exactly once:
// by the page (cleanly, refused, or closed), by the app wanting it again, or by the host stopping.
TEST(BrowserHostMicrophone, StreamsFollowWhatTheAppWantsAndEachEndsOnce) {
    Served s(WithMicrophone::yes);
    // One seed for each chunk, so the final list shows which chunk arrived and also which of the
    // refused repeats did not.
    const std::string a = pcmPattern(640, 1), b = pcmPattern(640, 2), c = pcmPattern(640, 3), d = pcmPattern(640, 4),
                      e = pcmPattern(640, 5);
    std::vector<int> statuses;
    std::vector<std::string> shown;  // the microphone stream the page is told about, step by step
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        auto chunk = [&](const char* stream, const std::string& page, const std::string& pcm) {
            statuses.push_back(client.Post("/microphone", s.chunkHeaders(stream, page), pcm, "application/octet-stream")->status);
        };
        auto finish = [&](int stream, const std::string& page, const char* reason = nullptr) {
            statuses.push_back(client.Post("/microphone/end", s.endHeaders(), endBody(stream, page, reason), "application/json")->status);
        };
        // The client code is on its own thread, while the wanted state belongs to the loop thread.
        // Waiting for the change makes sure the next post meets the new state.
        auto want = [&](bool wanted) { onLoop(s.loop, [&] { s.browser->setMicrophoneWanted(wanted); }); };
        // Reads the stream number out of a fresh window. The label with its colon is 13 characters
        // long, and the number runs from there to the next closing brace. A question mark stands
        // for a missing field, so the comparison fails with something readable.
        auto look = [&] {
            std::string w = nextWindow(client, s.browser->token());
            auto at = w.find("\"microphone\":");
            shown.push_back(at == std::string::npos ? "?" : w.substr(at + 13, w.find('}', at) - at - 13));
        };
        look();
        chunk("1", pageA, a);  // not wanted yet: 409
        want(true);
        chunk("1", pageA, a);
        want(false);
        // The page is told 0 at once, although stream 1 has not ended yet: it still accepts its
        // last chunk and its end.
        look();
        chunk("1", pageA, b);  // the tail captured before the page heard: kept
        finish(1, pageA);

        want(true);  // stream 2, and the page is refused the microphone
        chunk("1", pageA, a);  // an old stream: 409
        // Ends the stream before any sound came, so the sink gets an end with an error and no
        // audio before it.
        finish(2, pageB, "denied");
        chunk("2", pageB, a);  // over: 409
        look();                // still 2: the page does not ask again until the app flips

        want(false);
        // Numbers are never reused: each change from not wanted to wanted takes the next one. That
        // lets the server tell a late chunk of an old stream from one of the current stream.
        want(true);  // stream 3
        chunk("3", pageB, c);
        want(false);
        want(true);  // stream 4 before the page ended stream 3: the host ends it
        chunk("3", pageB, c);
        finish(3, pageB);  // the page catches up: no second end
        chunk("4", pageB, d);
        // Unlike a refusal, a closed page opens a new stream without the app doing anything,
        // because the app still wants the sound and another page can supply it.
        finish(4, pageB, "closed");  // closed mid-stream: stream 5 waits for the next page
        look();
        chunk("5", pageA, e);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"0", "0", "2", "5"}));
    // The four 409 answers are the chunk before anything was wanted, the one for old stream 1, the
    // one after the refusal, and the one for stream 3 once stream 4 had begun. The late end of
    // stream 3 is answered with 200, as it only confirms what the host has done.
    EXPECT_EQ(statuses, (std::vector<int>{409, 200, 200, 200, 409, 200, 409, 200, 409, 200, 200, 200, 200}));
    // Stream 5 is still open here, so the first stop ends it. The second must add nothing, which
    // the list below shows by its single last end.
    s.browser->stop();
    s.browser->stop();
    EXPECT_EQ(s.heard,
              (std::vector<Heard>{audio(a, 48000, 1), audio(b, 48000, 1), end(),
                                  end("the microphone was not allowed in the browser"), audio(c, 48000, 1), end(),
                                  audio(d, 48000, 1), end("the page using the microphone was closed"),
                                  audio(e, 48000, 1), end()}));
}

// ---- Beside the window: lifecycle, the app's requests, measured sizes and blob images ----

struct Extras {
    // The server gets plain pointers and shared objects from this fixture, so they are declared
    // before it. Each test body may add observers and requests of its own before or during the
    // loop.
    runtime::MainLoop loop;
    ui::Host host{loop};
    ui::Application application;
    std::shared_ptr<observe::NotificationCenter> center = std::make_shared<observe::NotificationCenter>();
    std::filesystem::path folder;
    std::shared_ptr<platform::cloud::LocalBlobStorage> blobs;
    observe::Published<ui::Size> cardSize;
    std::unique_ptr<ui::BrowserHost> browser;
    std::string sizeId;

    explicit Extras(std::vector<ui::PageService> services = {}) {
        // Has to be a writable array and not a pointer to a literal, because mkdtemp replaces the
        // six X characters in place with a name that is not yet taken.
        char name[] = "/tmp/tovrenna-extras-XXXXXX";
        folder = mkdtemp(name);
        blobs = platform::cloud::LocalBlobStorage::open(folder / "blobs", loop.sharedClock(), folder);
        // The card must stay the first child, since its size action is fetched by position. Two
        // blob images are shown, and the tests that store objects rely on which paths appear here
        // and which do not.
        host.setRoot([this] {
            return ui::VStack({
                ui::Text(ui::Verbatim{"card"}).readSize(ui::Binding<ui::Size>::to(cardSize)),
                ui::Image(ui::BlobImage{"Profile_images/u1"}),
                ui::Image(ui::BlobImage{"Profile_images/notes"}),
            });
        });
        // The first child of the content is the stack, and the first child of that is the card.
        // Using at() turns a changed layout into an exception at this point.
        sizeId = host.render()->layers[0].content.children.at(0).children.at(0).actions.size;
        browser = ui::BrowserHost::start(host, {.port = 0, .resources = "/nonexistent", .notifications = center,
                                                .blobs = blobs, .application = &application,
                                                .services = std::move(services)});
    }
    ~Extras() {
        // The server is taken down before its folder is removed, so no request can still be
        // reading a blob file from it.
        browser.reset();
        std::filesystem::remove_all(folder);
    }
    // Writes the bytes straight to where the storage keeps the object, going round any upload.
    // Parent folders are made first because an object path may contain slashes, and binary mode
    // keeps the bytes as they are.
    void putObject(const std::string& path, const std::string& bytes) {
        auto file = blobs->objectFile(path);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    httplib::Headers headers() const {
        return {{"X-Session-Token", browser->token()}, {"Origin", "http://127.0.0.1:" + std::to_string(browser->port())}};
    }
};

TEST(BrowserHostExtras, ThePagesVisibilityAndFocusBecomeTheLifecycleNotifications) {
    Extras x;
    std::vector<std::string> heard;
    std::vector<observe::Cancellable> watching;
    // All four observers append to one list, so it shows the order across the different
    // notifications and not just how often each came.
    for (const char* name : {ui::didBecomeActiveNotification, ui::willResignActiveNotification,
                             ui::didEnterBackgroundNotification, ui::willEnterForegroundNotification})
        watching.push_back(x.center->addObserver(name, [&heard](const observe::Notification& n) { heard.push_back(n.name); }));
    std::vector<int> statuses;
    std::vector<std::vector<std::string>> after;
    withLoop(x.loop, [&] {
        httplib::Client client("127.0.0.1", x.browser->port());
        // The app starts out active, so the first state brings a notification and its repeat none.
        // Going from background to active takes two steps, and both notifications have to come
        // from that single post.
        for (const char* state : {"inactive", "inactive", "background", "active", "sleeping"}) {
            statuses.push_back(client.Post("/lifecycle", x.headers(), std::string("{\"state\":\"") + state + "\"}",
                                           "application/json")->status);
            // The list is filled on the loop thread, so it is copied there too. One copy after
            // each post ties every notification to the state that caused it.
            onLoop(x.loop, [&] { after.push_back(heard); });
        }
        statuses.push_back(client.Post("/lifecycle", "{\"state\":\"active\"}", "application/json")->status);
    });
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 400, 403}));
    EXPECT_EQ(after[0], (std::vector<std::string>{ui::willResignActiveNotification}));
    EXPECT_EQ(after[1], after[0]);  // a repeat changes nothing
    // Taken after the unknown state, so it proves as well that the refused post sent nothing.
    EXPECT_EQ(after[4], (std::vector<std::string>{ui::willResignActiveNotification, ui::didEnterBackgroundNotification,
                                                  ui::willEnterForegroundNotification, ui::didBecomeActiveNotification}));
}

// The page says whether its browser shows notifications and which one was clicked; the app's
// notification requests go out with the next window. Anything else is refused and changes nothing.
TEST(BrowserHostExtras, TheBrowsersNotificationsTravelBothWays) {
    Extras x;
    std::vector<std::string> clicks;
    auto watching = x.application.onNotificationClick([&clicks](const std::string& tag) { clicks.push_back(tag); });
    std::vector<int> statuses;
    std::optional<std::string> permission;
    std::string window;
    withLoop(x.loop, [&] {
        httplib::Client client("127.0.0.1", x.browser->port());
        // The first two bodies are good. The others have an unknown permission, a tag of the wrong
        // form, an empty tag, an array instead of an object, and no JSON at all.
        for (const char* body : {R"({"permission":"granted"})", R"({"clicked":"n7"})", R"({"permission":"maybe"})",
                                 R"({"clicked":"../x"})", R"({"clicked":""})", "[1]", "not json"})
            statuses.push_back(client.Post("/page-notification", x.headers(), body, "application/json")->status);
        statuses.push_back(client.Post("/page-notification", R"({"clicked":"n8"})", "application/json")->status);
        // The requests are queued before any event stream is opened. They have to be kept until a
        // window goes out, or the page reading just after this would miss them.
        onLoop(x.loop, [&] {
            permission = x.application.pageNotificationPermission();
            x.application.askNotificationPermission();
            x.application.showNotification("How do you feel today?", "Let's talk <it> out.", "n9");
        });
        window = nextWindow(client, x.browser->token());
    });
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 400, 400, 400, 400, 400, 403}));
    // The later value maybe was refused and did not replace this one.
    EXPECT_EQ(permission, "granted");
    EXPECT_TRUE(x.application.pageShowsNotifications());
    // Tag n8 was sent without a token and is absent, as are the two malformed tags.
    EXPECT_EQ(clicks, std::vector<std::string>{"n7"});
    EXPECT_NE(window.find(R"({"kind":"askNotificationPermission","value":""})"), std::string::npos) << window;
    // The value is one JSON document wrapped as a string inside another, so the quotes of the
    // inner one carry backslashes.
    EXPECT_NE(window.find(R"({"kind":"showNotification","value":"{\"title\":\"How do you feel today?\",)"),
              std::string::npos)
        << window;
}

TEST(BrowserHostExtras, TheAppsRequestsGoOutWithTheNextWindowAndSizesComeBackAsActions) {
    Extras x;
    std::string window;
    int sized = 0, badSize = 0;
    withLoop(x.loop, [&] {
        httplib::Client client("127.0.0.1", x.browser->port());
        onLoop(x.loop, [&] {
            x.application.copyToPasteboard("I walked \"by\" the sea");
            x.application.scrollTo("textField");
        });
        window = nextWindow(client, x.browser->token());
        // Sent for window 0 and still accepted, while a tap naming a window never drawn is refused
        // with 409. A size is a measurement by the page and not a choice made on an outdated
        // picture.
        sized = client.Post("/action", x.headers(), R"({"id":")" + x.sizeId + R"(","kind":"size","window":0,"value":[320.5,48]})",
                            "application/json")->status;
        badSize = client.Post("/action", x.headers(), R"({"id":")" + x.sizeId + R"(","kind":"size","window":0,"value":[-3,"a"]})",
                              "application/json")->status;
    });
    // The requests come in the order the app made them, and the quotes in the copied text are
    // escaped for JSON.
    EXPECT_NE(window.find(R"("requests":[{"kind":"copy","value":"I walked \"by\" the sea"},{"kind":"scrollTo","value":"textField"}])"),
              std::string::npos);
    EXPECT_EQ(sized, 200);
    EXPECT_EQ(badSize, 400);
    // The size from the good post is still there: the one with a negative width and a text for its
    // height was turned away as a whole.
    EXPECT_EQ(x.cardSize.value(), (ui::Size{320.5, 48}));
}

// A page service: its script in /services.js, its messages as requests of kind "service", its
// posts (with the token only) to its own handler; other names are 404.
TEST(BrowserHostExtras, PageServicesGetTheirScriptTheirMessagesAndTheirPosts) {
    // Declared before the fixture so that it outlives the server, whose handler keeps a reference
    // to it.
    std::vector<std::string> posted;
    // A service is a name, a script and a handler. The handler gets the raw body and returns a
    // status and a reply, and the unusual 201 shows that its own status is passed on and not
    // replaced by 200.
    Extras x({{"echo", "window.echoLoaded = true;", [&posted](const std::string& body) {
                   posted.push_back(body);
                   return std::pair<int, std::string>{201, R"({"heard":true})"};
               }}});
    std::string script, window, reply;
    std::vector<int> statuses;
    withLoop(x.loop, [&] {
        httplib::Client client("127.0.0.1", x.browser->port());
        script = client.Get("/services.js", x.headers())->body;
        onLoop(x.loop, [&] { x.application.sendToService("echo", R"({"op":"ping"})"); });
        window = nextWindow(client, x.browser->token());
        auto answer = client.Post("/service/echo", x.headers(), R"({"op":"pong"})", "application/json");
        statuses.push_back(answer->status);
        reply = answer->body;
        statuses.push_back(client.Post("/service/other", x.headers(), "{}", "application/json")->status);
        statuses.push_back(client.Post("/service/echo", "{}", "application/json")->status);  // no token
    });
    EXPECT_NE(script.find("window.echoLoaded = true;"), std::string::npos);
    EXPECT_NE(window.find(R"({"kind":"service","value":"{\"op\":\"ping\"}","service":"echo"})"), std::string::npos) << window;
    EXPECT_EQ(statuses, (std::vector<int>{201, 404, 403}));
    EXPECT_EQ(reply, R"({"heard":true})");
    // The handler ran once. The post to the unknown name and the one without a token did not reach
    // it.
    EXPECT_EQ(posted, (std::vector<std::string>{R"({"op":"pong"})"}));
}

TEST(BrowserHostExtras, ServesOnlyTheBlobImagesTheWindowShowsAtOpaqueAddresses) {
    Extras x;
    // The eight bytes are the signature that begins each PNG file. The length is given, so exactly
    // those are taken. The object path has no extension, so the image type has to be found from
    // these bytes.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
    x.putObject("Profile_images/u1", png);
    x.putObject("Profile_images/notes", "not an image at all");
    x.putObject("Profile_images/hidden", png);  // stored, but no window shows it
    struct Got {
        int status;
        std::string type, body;
    };
    std::vector<Got> got;
    withLoop(x.loop, [&] {
        httplib::Client client("127.0.0.1", x.browser->port());
        auto get = [&](const std::string& address, const httplib::Headers& h) {
            auto res = client.Get(address, h);
            got.push_back({res->status, res->get_header_value("Content-Type"), res->body});
        };
        get(ui::blobImageAddress("Profile_images/u1"), x.headers());
        get(ui::blobImageAddress("Profile_images/notes"), x.headers());
        get(ui::blobImageAddress("Profile_images/hidden"), x.headers());
        get("/blob-images/" + std::string(32, '0'), x.headers());
        get(ui::blobImageAddress("Profile_images/u1"), {});
    });
    // The address must not give away the object's path.
    EXPECT_EQ(ui::blobImageAddress("Profile_images/u1").find("u1"), std::string::npos);
    EXPECT_EQ(got[0].status, 200);
    EXPECT_EQ(got[0].type, "image/png");
    EXPECT_EQ(got[0].body, png);
    EXPECT_EQ(got[1].status, 404);  // not an image: never served as one
    // This object holds the same bytes as the one served above, so being shown in the window is
    // all that makes the difference.
    EXPECT_EQ(got[2].status, 404);
    EXPECT_EQ(got[3].status, 404);
    // Knowing the right address is not enough without the session token.
    EXPECT_EQ(got[4].status, 403);
}

}  // namespace

namespace lifecycle {

// The server's ends of the connections accepted on `port` in this process.
std::vector<int> serverSockets(std::uint16_t port) {
    // Client and server share this process, so both ends of each connection are among its
    // descriptors. The server's end is the one whose own port is the server's; a client end has a
    // port picked by the system. The listening socket has that port too, but no peer, so
    // getpeername fails and drops it. Reading /proc ties this to Linux.
    std::vector<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in own{}, peer{};
        socklen_t a = sizeof own, b = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &a) == 0 && own.sin_family == AF_INET &&
            ntohs(own.sin_port) == port && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) == 0)
            fds.push_back(fd);
    }
    return fds;
}

TEST(BrowserHostLifecycle, APageWithoutTheTokenIsToldWhereToGo) {
    Served s;
    int status = 0;
    std::string type, body;
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        auto r = client.Get("/");
        status = r->status;
        type = r->get_header_value("Content-Type");
        body = r->body;
    });
    // The refusal is a readable HTML page, since a person who opened the bare address will see it.
    EXPECT_EQ(status, 403);
    EXPECT_TRUE(type.starts_with("text/html")) << type;
    EXPECT_NE(body.find("Open the address Tovrenna printed"), std::string::npos);
}

TEST(BrowserHostLifecycle, AnOpenPageHearsTheAppStopAndIdleConnectionsDoNotHoldTheStop) {
    // Nobody runs the main loop in this test. The stylesheet, the first window of the stream and
    // the stop must therefore all work without it.
    Served s;
    const httplib::Headers cookie = {{"Cookie", "tovrenna_session=" + s.browser->token()}};
    httplib::Client idle("127.0.0.1", s.browser->port());
    idle.set_keep_alive(true);
    ASSERT_EQ(idle.Get("/app.css", cookie)->status, 200);  // its connection stays open, idle

    // Small writes go out at once on every connection the server accepted.
    auto sockets = serverSockets(s.browser->port());
    ASSERT_FALSE(sockets.empty());
    for (int fd : sockets) {
        // Starts as 0, so a 1 afterwards has really been read from the socket.
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
        EXPECT_EQ(noDelay, 1);
    }

    std::promise<void> connected;
    std::string streamed;
    std::thread page([&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        bool told = false;
        client.Get("/events?since=0", cookie, [&](const char* data, std::size_t size) {
            streamed.append(data, size);
            // A promise can be set once and throws on a second try, so the flag guards against the
            // later chunks, for which the search would succeed again.
            if (!told && streamed.find("event: window") != std::string::npos) {
                told = true;
                connected.set_value();
            }
            // Never closes the stream from this side. The read ends when the server ends it, which
            // is what lets the join below return.
            return true;
        });
    });
    // The stop has to meet a page that is already listening, or there would be nobody to tell.
    connected.get_future().wait();
    auto before = std::chrono::steady_clock::now();
    s.browser->stop();
    auto took = std::chrono::steady_clock::now() - before;
    page.join();
    EXPECT_NE(streamed.find("event: stopped"), std::string::npos);
    // Not a speed goal: waiting out the idle connection's keep-alive (5 s) is the fault.
    EXPECT_LT(took, std::chrono::seconds(2));
}

// A click on "Quit" stops the app from inside the action: the server must not wait for that
// action's own answer (the loop that would give it is busy stopping), nor ten seconds for it.
TEST(BrowserHostLifecycle, AnActionThatStopsTheAppIsAnsweredAndTheStopDoesNotWaitForIt) {
    runtime::MainLoop loop;
    ui::Host host{loop};
    // Captured by reference in the button's action and filled in later. That works because the
    // action runs after the server has started, when a post arrives.
    std::unique_ptr<ui::BrowserHost> browser;
    std::chrono::steady_clock::duration stopTook{};
    host.setRoot([&] {
        return ui::Button("Quit", [&] {
            auto before = std::chrono::steady_clock::now();
            // Runs on the loop thread in the middle of handling the post, so the stop must not
            // wait for anything that needs the loop.
            browser->stop();
            stopTook = std::chrono::steady_clock::now() - before;
        });
    });
    const std::string quitId = host.render()->layers[0].content.children.at(0).actions.tap;
    browser = ui::BrowserHost::start(host, {.port = 0, .resources = "/nonexistent"});
    int status = 0;
    std::string body;
    withLoop(loop, [&] {
        httplib::Client client("127.0.0.1", browser->port());
        auto r = client.Post("/action",
                             {{"X-Session-Token", browser->token()},
                              {"Origin", "http://127.0.0.1:" + std::to_string(browser->port())}},
                             R"({"window":1,"id":")" + quitId + R"(","kind":"tap"})", "application/json");
        status = r ? r->status : -1;
        // On failure the transport error takes the place of the body, so the messages below say
        // why no answer came.
        body = r ? r->body : httplib::to_string(r.error());
    });
    // The client gets a proper answer, not a broken connection, even though the action that was
    // asked for is what stops the server.
    EXPECT_EQ(status, 503) << body;
    EXPECT_NE(body.find("stopping"), std::string::npos) << body;
    // Not a speed goal: waiting out the action's own answer (10 s) is the fault.
    EXPECT_LT(stopTook, std::chrono::seconds(5));
}

// The connections a page left open are closed by the server when it stops, so the browser (and
// the app's exit) never waits for them.
TEST(BrowserHostLifecycle, TheStopClosesIdleConnectionsFromTheServerSide) {
    Served s;
    // A plain socket is used because the test has to see the very moment the connection closes,
    // which an HTTP client would hide.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(s.browser->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The Host header names the server's own port, as a foreign host would be refused before any
    // reply worth keeping open. Asking for keep-alive leaves the closing to the server.
    const std::string request = "GET /app.css HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.browser->port()) +
                                "\r\nX-Session-Token: " + s.browser->token() + "\r\nConnection: keep-alive\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // The whole reply (its length is in the header), after which the connection stays open.
    std::string reply;
    char chunk[65536];
    while (true) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        ASSERT_GT(n, 0) << "the server closed a keep-alive connection before the stop";
        reply.append(chunk, static_cast<std::size_t>(n));
        auto headerEnd = reply.find("\r\n\r\n");
        auto lengthAt = reply.find("Content-Length: ");
        if (headerEnd == std::string::npos || lengthAt == std::string::npos) continue;
        // The body starts 4 characters after the end of the header, and the length starts 16
        // characters after its label. With the header ending at 200 and a length of 1000, reading
        // is done at 1204 bytes. The reply must be taken in full, or the read after the stop would
        // return leftover body and not the close.
        if (reply.size() >= headerEnd + 4 + std::stoul(reply.substr(lengthAt + 16))) break;
    }
    s.browser->stop();
    // After the stop the server has closed its end: the next read is the end of the stream at once.
    timeval wait{.tv_sec = 5, .tv_usec = 0};
    // If the server left the connection open, the read would fail after five seconds with -1 and
    // not hang the test.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // Zero means that the other side closed in an orderly way; a reset would give -1.
    EXPECT_EQ(::recv(fd, chunk, sizeof chunk, 0), 0);
    ::close(fd);
}

TEST(BrowserHostLifecycle, ASecondAppOnAPortInUseFailsToStartAndSaysSo) {
    // Keeps the port taken for the whole test.
    Served first;
    runtime::MainLoop loop;
    ui::Host host{loop};
    host.setRoot(ui::Text("second"));
    try {
        ui::BrowserHost::start(host, {.port = first.browser->port(), .resources = "/nonexistent"});
        // Reached only if start returned, which would mean that two servers accepted the same
        // port. The handler takes runtime errors, so an exception of another kind fails the test
        // as well.
        ADD_FAILURE() << "a second server shared the port";
    } catch (const std::runtime_error& e) {
        // The message has to name the cause, so that someone who starts the app twice can tell
        // what happened.
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
}

}  // namespace lifecycle

// The browser host over real loopback HTTP: only the session's own, well-formed requests act.

#include "platform/observe/Published.h"
#include "platform/ui/BrowserHost.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;

namespace {

struct Model {
    observe::Published<int> taps{0};
    observe::Published<std::string> name{"Ada"};
};

ui::View screen(const std::shared_ptr<Model>& m) {
    return ui::VStack({
        ui::Text(ui::Verbatim{"taps " + std::to_string(m->taps.value())}),
        ui::Button("Tap", [m] { m->taps.set(m->taps.value() + 1); }),
        ui::Button("Never", [m] { m->taps.set(-100); }).disabled(),
        ui::TextField("Name", ui::bind(m, &Model::name)),
    });
}

// Runs `client` on its own thread while the loop serves, then stops the loop.
void withLoop(runtime::MainLoop& loop, const std::function<void()>& client) {
    std::exception_ptr failure;
    std::thread t([&] {
        try {
            client();
        } catch (...) {
            failure = std::current_exception();
        }
        loop.post([&loop] { loop.quit(); });
    });
    loop.run();
    t.join();
    if (failure) std::rethrow_exception(failure);
}

struct Served {
    runtime::MainLoop loop;
    ui::Host host{loop};
    std::shared_ptr<Model> model = std::make_shared<Model>();
    std::unique_ptr<ui::BrowserHost> browser;
    std::string tapId, neverId, fieldId;

    Served() {
        host.setRoot([m = model] { return screen(m); });
        auto tree = host.render();
        const auto& stack = tree->layers[0].content.children.at(0);  // the window function's body
        tapId = stack.children[1].actions.tap;
        neverId = stack.children[2].actions.tap;
        fieldId = stack.children[3].actions.input;
        browser = ui::BrowserHost::start(host, {.port = 0, .resources = "/nonexistent"});
    }
};

TEST(BrowserHost, RejectsForgedAndMalformedActionsAndChangesNothing) {
    Served s;
    const std::string token = s.browser->token();
    const std::string tapBody = R"({"id":")" + s.tapId + R"(","kind":"tap"})";
    struct Case {
        const char* name;
        httplib::Headers headers;
        std::string body;
        int status;
    };
    const httplib::Headers good = {{"X-Session-Token", token}};
    std::vector<Case> cases = {
        {"no token", {}, tapBody, 403},
        {"cookie alone", {{"Cookie", "tovrenna_session=" + token}}, tapBody, 403},
        {"wrong token", {{"X-Session-Token", std::string(token.size(), '0')}}, tapBody, 403},
        {"token prefix", {{"X-Session-Token", token.substr(0, 10)}}, tapBody, 403},
        {"foreign host", {{"X-Session-Token", token}, {"Host", "evil.example"}}, tapBody, 403},
        {"foreign origin", {{"X-Session-Token", token}, {"Origin", "http://evil.example"}}, tapBody, 403},
        {"not JSON", good, "id=1&kind=tap", 400},
        {"a JSON array", good, "[1,2]", 400},
        {"no id", good, R"({"kind":"tap"})", 400},
        {"id of the wrong form", good, R"({"id":"../../x","kind":"tap"})", 400},
        {"an id that is not there", good, R"({"id":"0123456789abcdef","kind":"tap"})", 404},
        {"unknown kind", good, R"({"id":")" + s.tapId + R"(","kind":"explode"})", 400},
        {"text without a string", good, R"({"id":")" + s.fieldId + R"(","kind":"text","value":5})", 400},
        {"text to a button", good, R"({"id":")" + s.tapId + R"(","kind":"text","value":"x"})", 400},
        {"a tap on a disabled button", good, R"({"id":")" + s.neverId + R"(","kind":"tap"})", 409},
        {"a date out of range", good, R"({"id":")" + s.fieldId + R"(","kind":"date","value":1e300})", 400},
        {"a drag of strings", good, R"({"id":")" + s.tapId + R"(","kind":"drag","phase":"ended","value":["a","b","c","d"]})", 400},
        {"too large", good, std::string(300 * 1024, ' '), 413},
    };
    std::vector<int> statuses;
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        for (const auto& c : cases) {
            auto res = client.Post("/action", c.headers, c.body, "application/json");
            statuses.push_back(res ? res->status : -1);
        }
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(statuses[i], cases[i].status);
    }
    EXPECT_EQ(s.model->taps.value(), 0);
    EXPECT_EQ(s.model->name.value(), "Ada");
}

TEST(BrowserHost, PerformsTheSessionsActionsAndPublishesTheNewWindow) {
    Served s;
    const httplib::Headers good = {{"X-Session-Token", s.browser->token()}, {"Origin", "http://127.0.0.1:" + std::to_string(s.browser->port())}};
    int tap = 0, type = 0;
    std::string window;
    withLoop(s.loop, [&] {
        httplib::Client client("127.0.0.1", s.browser->port());
        tap = client.Post("/action", good, R"({"id":")" + s.tapId + R"(","kind":"tap"})", "application/json")->status;
        type = client.Post("/action", good, R"({"id":")" + s.fieldId + R"(","kind":"text","value":"<b>Grace</b>"})",
                           "application/json")->status;
        window = client.Get("/window?since=0", {{"X-Session-Token", s.browser->token()}})->body;
    });
    EXPECT_EQ(tap, 200);
    EXPECT_EQ(type, 200);
    EXPECT_EQ(s.model->taps.value(), 1);
    EXPECT_EQ(s.model->name.value(), "<b>Grace</b>");
    EXPECT_NE(window.find("taps 1"), std::string::npos);
    EXPECT_NE(window.find("&lt;b&gt;Grace&lt;/b&gt;"), std::string::npos);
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
        get("/window?since=soon", {{"Cookie", "tovrenna_session=" + token}});
        get("/images/NoSuchImage.svg", {{"Cookie", "tovrenna_session=" + token}});
    });
    ASSERT_EQ(results.size(), 8u);
    EXPECT_EQ(results[0].status, 403);
    EXPECT_EQ(results[1].status, 403);
    EXPECT_EQ(results[2].status, 303);
    EXPECT_EQ(results[2].location, "/");
    EXPECT_NE(results[2].cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(results[2].cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_EQ(results[3].status, 200);
    EXPECT_NE(results[3].csp.find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(results[3].csp.find("unsafe-inline"), std::string::npos);
    EXPECT_EQ(results[4].status, 200);
    EXPECT_EQ(results[5].status, 404);  // never the file
    EXPECT_EQ(results[6].status, 400);
    EXPECT_EQ(results[7].status, 200);  // an unknown image is the placeholder picture
}

}  // namespace

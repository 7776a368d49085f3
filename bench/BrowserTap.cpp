// A tap in the browser, the whole way: the page posts the tap over loopback HTTP, the host
// performs it on the main loop and evaluates the window again, and the new window (a screen of
// about 500 views, drawn as HTML and sent as the elements that changed) arrives on the page's
// event stream. Goal: at most 2 ms.
//
// Beside it: the same with 50 more pages open and idle (each with its event stream open), which
// must not delay the tap; and the process's CPU time over an idle second with those 50 pages
// open, beside the same second with none (goal: no measurable CPU).
//
// The benchmark thread plays the pages; the app (loop, host, browser host) runs on a thread of
// its own, as it does in the tovrenna executable.

#include "Statistics.h"

#include "platform/observe/Published.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/HtmlRenderer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;

namespace {

struct Counter {
    observe::Published<int> taps{0};
};

// A list screen: a header with a counter and a button, and 55 rows of nine views each.
struct EntryList {
    std::shared_ptr<Counter> counter;
    ui::View body() const {
        std::vector<ui::View> rows;
        for (int i = 0; i < 55; ++i) {
            rows.push_back(ui::HStack({ui::Image(ui::Asset{"journal"}).resizable().frame(40, 40),
                                       ui::VStack({ui::Text(ui::Verbatim{"Entry " + std::to_string(i)})
                                                       .font(ui::Font::custom("Graphik", 17, ui::FontWeight::medium))
                                                       .foreground(ui::Color::asset("Beige1")),
                                                   ui::Text(ui::Verbatim{"Monday, 3 March"})
                                                       .font(ui::Font::custom("Graphik", 13))
                                                       .foreground(ui::Color::asset("Beige3"))},
                                                  ui::HorizontalAlignment::leading, 4),
                                       ui::Spacer(),
                                       ui::Button(ui::Image(ui::Symbol{"chevron.right"}), [] {})},
                                      ui::VerticalAlignment::center, 12)
                               .padding(16)
                               .background(ui::Color::asset("Beige4"))
                               .clipShape(ui::Shape::roundedRectangle(16))
                               .id(i));
        }
        auto c = counter;
        return ui::VStack({ui::Text(ui::Verbatim{"Entries " + std::to_string(c->taps.value())}),
                           ui::Button("Tap", [c] { c->taps.set(c->taps.value() + 1); }).accessibilityIdentifier("tap"),
                           ui::ScrollView(ui::VStack(std::move(rows), ui::HorizontalAlignment::center, 8))});
    }
};

std::string findTap(const ui::Element& e) {
    if (e.identifier == "tap" && !e.actions.tap.empty()) return e.actions.tap;
    for (const auto& c : e.children)
        if (auto id = findTap(c); !id.empty()) return id;
    return {};
}

// The app on a thread of its own: loop, host and browser host, started and stopped on it.
class App {
public:
    App() {
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] {
            runtime::MainLoop loop;
            ui::Host host{loop};
            host.setRoot(EntryList{std::make_shared<Counter>()});
            tapId_ = findTap(host.render()->layers.at(0).content);
            auto browser = ui::BrowserHost::start(host, {.resources = "/nonexistent"});
            port_ = browser->port();
            token_ = browser->token();
            loop_ = &loop;
            ready.set_value();
            loop.run();
            browser->stop();
        });
        started.wait();
    }
    ~App() {
        loop_->post([loop = loop_] { loop->quit(); });
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }
    const std::string& tapId() const { return tapId_; }

private:
    std::thread thread_;
    runtime::MainLoop* loop_ = nullptr;
    std::uint16_t port_ = 0;
    std::string token_, tapId_;
};

// A page's event stream over a plain socket: reads the windows as they come.
class EventStream {
public:
    // `page`: the page's id, as the page names itself on its stream and in its posts.
    EventStream(std::uint16_t port, const std::string& token, const std::string& page = {}) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the browser host");
        int yes = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::string request = "GET /events?since=0" + (page.empty() ? "" : "&page=" + page) +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nX-Session-Token: " + token + "\r\nAccept: text/event-stream\r\n\r\n";
        if (::send(fd_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
            throw std::runtime_error("cannot ask for the event stream");
    }
    ~EventStream() { ::close(fd_); }
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Reads until a window newer than `after` has come whole; returns its version.
    std::uint64_t nextWindow(std::uint64_t after) {
        for (;;) {
            for (std::size_t at; (at = buffer_.find("\n\n")) != std::string::npos;) {
                std::string event = buffer_.substr(0, at);
                buffer_.erase(0, at + 2);
                auto id = event.find("id: ");
                if (id == std::string::npos || event.find("event: window") == std::string::npos) continue;
                std::uint64_t version = std::stoull(event.substr(id + 4));
                if (version > after) return version;
            }
            char chunk[65536];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) throw std::runtime_error("the event stream closed");
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void reportSamples(benchmark::State& state, std::vector<double> samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["min_ms"] = samples.front() * 1e3;
    state.counters["median_ms"] = samples[samples.size() / 2] * 1e3;
    state.counters["max_ms"] = samples.back() * 1e3;
}

// One tap from post to the new window on the stream; the argument is how many idle pages are
// open beside the page that taps.
void tapToNewWindow(benchmark::State& state) {
    App app;
    std::vector<std::unique_ptr<EventStream>> idle;
    for (int i = 0; i < state.range(0); ++i) {
        idle.push_back(std::make_unique<EventStream>(app.port(), app.token()));
        idle.back()->nextWindow(0);  // open, and has drawn the first window
    }
    const std::string pageId(32, 'a');
    EventStream page(app.port(), app.token(), pageId);
    std::uint64_t version = page.nextWindow(0);
    httplib::Client client("127.0.0.1", app.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers headers = {{"X-Session-Token", app.token()},
                                      {"X-Page", pageId},
                                      {"Origin", "http://127.0.0.1:" + std::to_string(app.port())}};
    std::vector<double> samples;
    for (auto _ : state) {
        const std::string body =
            R"({"id":")" + app.tapId() + R"(","kind":"tap","window":)" + std::to_string(version) + "}";
        auto start = std::chrono::steady_clock::now();
        auto reply = client.Post("/action", headers, body, "application/json");
        if (!reply || reply->status != 200) {
            state.SkipWithError("the tap was refused");
            break;
        }
        version = page.nextWindow(version);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    reportSamples(state, std::move(samples));
    state.counters["idle_pages"] = static_cast<double>(state.range(0));
}
BENCHMARK(tapToNewWindow)
    ->Arg(0)
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->Apply(bench::minMedianMax);

// The peer: the same tap on the main loop alone (perform, evaluate the window again, draw it as
// HTML and find what changed), without HTTP, threads or the event stream; the floor under the
// whole road above.
void tapOnTheLoop(benchmark::State& state) {
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    ui::Host host{loop};
    host.setRoot(EntryList{std::make_shared<Counter>()});
    const std::string tapId = findTap(host.render()->layers.at(0).content);
    auto drawn = ui::drawWindow(*host.tree());
    std::vector<double> samples, performed, drawing, diffing, letGo;
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    for (auto _ : state) {
        auto start = Clock::now();
        host.perform(tapId, ui::TapInput{});
        performed.push_back(since(start));
        auto drawStart = Clock::now();
        auto next = ui::drawWindow(*host.tree());
        drawing.push_back(since(drawStart));
        auto diffStart = Clock::now();
        auto patch = ui::diffWindows(drawn, next);
        benchmark::DoNotOptimize(patch);
        diffing.push_back(since(diffStart));
        drawn = std::move(next);
        double seconds = since(start);
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        auto idleStart = Clock::now();
        loop.runUntilIdle();  // whatever the tap posted (the window before let go of), outside the timing
        letGo.push_back(since(idleStart));
    }
    // Where the time goes, each as its median: evaluating (perform), drawing the HTML, finding
    // what changed, and, after the timing, letting go of the window before.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2] * 1e3;
    };
    state.counters["perform_ms"] = median(performed);
    state.counters["draw_ms"] = median(drawing);
    state.counters["diff_ms"] = median(diffing);
    state.counters["letgo_ms"] = median(letGo);
    reportSamples(state, std::move(samples));
}
BENCHMARK(tapOnTheLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->Apply(bench::minMedianMax);

// The process's CPU time over one idle second, with that many pages open and nothing happening.
void idleSecond(benchmark::State& state) {
    App app;
    std::vector<std::unique_ptr<EventStream>> pages;
    for (int i = 0; i < state.range(0); ++i) {
        pages.push_back(std::make_unique<EventStream>(app.port(), app.token()));
        pages.back()->nextWindow(0);
    }
    std::vector<double> samples;
    for (auto _ : state) {
        double before = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the idle interval itself
        double used = processCpuSeconds() - before;
        state.SetIterationTime(used);
        samples.push_back(used);
    }
    reportSamples(state, std::move(samples));
    state.counters["open_pages"] = static_cast<double>(state.range(0));
}
BENCHMARK(idleSecond)
    ->Arg(0)
    ->Arg(50)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->Apply(bench::minMedianMax);

}  // namespace

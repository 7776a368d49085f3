// Playback in the page: an open player's file served at its own address with byte ranges, its
// state sent to the page, and the page's reports moving, ending or failing the player.

#include "platform/audio/AudioPlayer.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/PageMedia.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace ui = platform::ui;
namespace audio = platform::audio;
namespace runtime = platform::runtime;
using namespace std::chrono_literals;

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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
    audiotest::TempFolder folder;
    // The player keeps time on this clock; the page's reports set its position exactly.
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    ui::Host host{loop};
    std::shared_ptr<ui::PageMedia> media = ui::PageMedia::create(loop);
    std::unique_ptr<ui::BrowserHost> browser;

    Served() {
        host.setRoot([] { return ui::Text(ui::Verbatim{"window"}); });
        browser = ui::BrowserHost::start(host, {.port = 0, .resources = "/nonexistent", .media = media});
    }
    ~Served() { browser->stop(); }
    httplib::Client client() const { return httplib::Client("127.0.0.1", browser->port()); }
    httplib::Headers token() const { return {{"X-Session-Token", browser->token()}}; }
    // The path part of a player's address, from the state the page is sent.
    std::string onlyPlayerId() const {
        const std::string json = media->playersJson();
        auto at = json.find("\"id\":\"");
        return at == std::string::npos ? "" : json.substr(at + 6, 32);
    }
};

TEST(PageMedia, ServesAnOpenPlayersFileWithByteRangesBehindTheToken) {
    Served s;
    audiotest::writeTone(s.folder / "entry.wav", 0.5, 8000, 300);
    const std::string bytes = readAll(s.folder / "entry.wav");
    const std::string size = std::to_string(bytes.size());
    auto player = audio::AudioPlayer::open(s.loop, s.folder / "entry.wav", s.media);
    const std::string address = "/media/" + s.onlyPlayerId();
    ASSERT_EQ(address.size(), 7u + 32u);

    struct Case {
        const char* name;
        std::string range;
        int status;
        std::string body;
        std::string contentRange;
    };
    const std::vector<Case> cases{
        {"whole file", "", 200, bytes, ""},
        {"first hundred", "bytes=0-99", 206, bytes.substr(0, 100), "bytes 0-99/" + size},
        {"last hundred", "bytes=-100", 206, bytes.substr(bytes.size() - 100), "bytes " + std::to_string(bytes.size() - 100) + "-" + std::to_string(bytes.size() - 1) + "/" + size},
        {"open end", "bytes=4000-", 206, bytes.substr(4000), "bytes 4000-" + std::to_string(bytes.size() - 1) + "/" + size},
        {"end past the file", "bytes=10-99999999", 206, bytes.substr(10), "bytes 10-" + std::to_string(bytes.size() - 1) + "/" + size},
        {"start at the end", "bytes=" + size + "-", 416, "", "bytes */" + size},
        {"start past the end", "bytes=99999999-99999999", 416, "", "bytes */" + size},
        {"several ranges: the whole file", "bytes=0-1,5-6", 200, bytes, ""},
    };
    withLoop(s.loop, [&] {
        auto client = s.client();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            httplib::Headers headers = s.token();
            if (!c.range.empty()) headers.emplace("Range", c.range);
            auto r = client.Get(address.c_str(), headers);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, c.status);
            if (c.status != 416) {
                EXPECT_EQ(r->body, c.body);
                EXPECT_EQ(r->get_header_value("Content-Type"), "audio/wav");
            }
            EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange);
            EXPECT_EQ(r->get_header_value("Accept-Ranges"), "bytes");
        }
        auto head = client.Head(address.c_str(), s.token());
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 200);
        EXPECT_EQ(head->get_header_value("Content-Length"), size);
        EXPECT_TRUE(head->body.empty());

        auto noToken = client.Get(address.c_str(), {{"Range", "bytes=0-99"}});
        ASSERT_TRUE(noToken);
        EXPECT_EQ(noToken->status, 403);
        auto unknown = client.Get(("/media/" + std::string(32, 'a')).c_str(), s.token());
        ASSERT_TRUE(unknown);
        EXPECT_EQ(unknown->status, 404);
        auto page = client.Get("/", s.token());
        ASSERT_TRUE(page);
        EXPECT_NE(page->get_header_value("Content-Security-Policy").find("media-src 'self'"), std::string::npos);
    });

    // A closed player's address serves nothing more.
    player.reset();
    EXPECT_EQ(s.media->playerCount(), 0u);
    withLoop(s.loop, [&] {
        auto r = s.client().Get(address.c_str(), s.token());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404);
    });
}

TEST(PageMedia, ThePageIsToldEachPlayersStateAndItsReportsMoveEndOrFailThePlayer) {
    Served s;
    audiotest::writeTone(s.folder / "entry.wav", 4, 8000, 300);
    auto player = audio::AudioPlayer::open(s.loop, s.folder / "entry.wav", s.media);
    const std::string id = s.onlyPlayerId();
    std::vector<bool> finished;
    std::vector<std::string> errors;
    player->setFinishHandler([&](bool ok) { finished.push_back(ok); });
    player->setErrorHandler([&](const std::string& e) { errors.push_back(e); });
    EXPECT_EQ(s.media->playersJson(), "[{\"id\":\"" + id + "\",\"playing\":false,\"position\":0,\"seek\":1}]");

    // The window event carries the players, so an open page follows a play at once.
    player->play();
    std::string event;
    withLoop(s.loop, [&] {
        s.client().Get("/events?since=0", s.token(), [&](const char* data, std::size_t n) {
            event.append(data, n);
            return event.find("\n\n", event.find("event: window")) == std::string::npos;
        });
    });
    EXPECT_NE(event.find("\"audio\":[{\"id\":\"" + id + "\",\"playing\":true,\"position\":0,\"seek\":1}]"), std::string::npos);

    auto report = [&](const std::string& body) {
        auto [status, reply] = s.media->report(body);
        s.loop.runUntilIdle();
        return status;
    };
    // The page's position is the player's; a report about an earlier move changes nothing.
    EXPECT_EQ(report("{\"id\":\"" + id + "\",\"seek\":1,\"position\":2.5}"), 200);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.5);
    player->setCurrentTime(1.0);  // move 2
    EXPECT_EQ(report("{\"id\":\"" + id + "\",\"seek\":1,\"position\":3.5}"), 200);
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
    // The page's end finishes the player before the clock would.
    EXPECT_EQ(report("{\"id\":\"" + id + "\",\"seek\":2,\"ended\":true}"), 200);
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0);

    // A page that cannot play stops the player for good and says why.
    player->play();
    EXPECT_EQ(report("{\"id\":\"" + id + "\",\"seek\":3,\"error\":\"blocked\"}"), 200);
    EXPECT_EQ(errors, std::vector<std::string>{"the browser did not let the page play sound"});
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->hasFailed());
    EXPECT_FALSE(player->play());

    // Malformed reports and unknown players are refused.
    for (const std::string& bad : {std::string("not json"), std::string("{\"id\":\"" + id + "\"}"),
                                   std::string("{\"id\":\"" + id + "\",\"seek\":3,\"error\":\"<script>\"}"),
                                   std::string("{\"id\":\"" + id + "\",\"seek\":3,\"position\":-1}"),
                                   std::string("{\"id\":\"../x\",\"seek\":1,\"ended\":true}")})
        EXPECT_EQ(report(bad), 400) << bad;
    EXPECT_EQ(report("{\"id\":\"" + std::string(32, 'b') + "\",\"seek\":1,\"ended\":true}"), 404);
    EXPECT_EQ(errors.size(), 1u);

    // A report the page sent before it heard that the player closed is dropped without an error,
    // so a page that plays while its screen goes away sees no failed request.
    player.reset();
    EXPECT_EQ(report("{\"id\":\"" + id + "\",\"seek\":3,\"position\":1}"), 200);
    EXPECT_EQ(errors.size(), 1u);
}

// Without a page the player keeps time on the loop clock, ending a second late to give a page
// that plays it the chance to say so first.
TEST(PageMedia, WithoutAPageThePlayerEndsOnTheClock) {
    audiotest::TempFolder folder;
    auto clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    auto media = ui::PageMedia::create(loop);
    audiotest::writeTone(folder / "entry.wav", 2, 8000, 300);
    auto player = audio::AudioPlayer::open(loop, folder / "entry.wav", media);
    int finishes = 0;
    player->setFinishHandler([&](bool) { ++finishes; });
    player->play();
    loop.advance(2s);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);
    EXPECT_EQ(finishes, 0);
    loop.advance(1s);
    EXPECT_EQ(finishes, 1);
}

TEST(PageMedia, PublishedFilesAreDownloadsUnderOneAddressEach) {
    Served s;
    audiotest::writeBytes(s.folder / "entry.wav", {'R', 'I', 'F', 'F'});
    const std::string address = s.media->publishFile(s.folder / "entry.wav", "my \"entry\"/../x.wav");
    EXPECT_EQ(s.media->publishFile(s.folder / "entry.wav", "other.wav"), address);
    withLoop(s.loop, [&] {
        auto r = s.client().Get(address.c_str(), s.token());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "RIFF");
        EXPECT_EQ(r->get_header_value("Content-Disposition"), "attachment; filename=\"myentry..x.wav\"");
    });
}

}  // namespace

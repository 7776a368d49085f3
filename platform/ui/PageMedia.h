#pragma once
// The files the browser page plays and downloads: each open audio player's file, and files
// offered for download (the share sheet's), each at an opaque address ("/media/" and 32 random hex
// digits) that the browser host serves behind the session token, with byte ranges.
//
//     auto media = ui::PageMedia::create(loop);
//     auto audio = audio::AudioSystem::create(loop, ...);
//     audio->setPlaybackOutput(media);                           // players play in the page
//     ui::BrowserHost::start(host, {.media = media});
//     std::string link = media->publishFile(file, "entry.wav");  // a download link
//
// A player's address lives as long as its player: a closed player's address is 404. The page
// keeps one <audio> per open player outside the window, obeys the player's state (playing, and a
// position whenever the player moves) and reports its position, the end or why it cannot play
// (POST /media/report); reports about an earlier move are dropped, and so are those a page sends
// about a player closed just before (it cannot know yet), without an error. A published file stays
// reachable while the process runs; publishing the same file again gives the same address.
//
// Thread rule: open, the channels and setChangeListener on the loop; publishFile, find, playersJson
// and report on any thread (the server's). Events reach the players on the loop.

#include "platform/audio/PlaybackOutput.h"
#include "platform/runtime/MainLoop.h"

#include "platform/net/HttpServer.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::ui {

class PageMedia : public audio::PlaybackOutput, public std::enable_shared_from_this<PageMedia> {
public:
    static std::shared_ptr<PageMedia> create(runtime::MainLoop& loop);
    PageMedia(const PageMedia&) = delete;
    PageMedia& operator=(const PageMedia&) = delete;

    std::unique_ptr<audio::PlaybackChannel> open(const std::filesystem::path& file, double duration,
                                                 audio::PlaybackEvents events) override;

    // The address of `file` offered for download as `name` (cut to letters, digits, ".", "-" and
    // "_"; "file" when nothing is left).
    std::string publishFile(const std::filesystem::path& file, std::string_view name);

    struct Served {
        std::filesystem::path file;
        std::string contentType;
        std::string downloadName;  // empty: shown in the page, not downloaded
    };
    // What the address with this id serves, if anything.
    std::optional<Served> find(std::string_view id) const;

    // The open players as the page reads them: [{"id":...,"playing":bool,"position":s,"seek":n}].
    std::string playersJson() const;

    // A page's report: {"id", "seek", and "position" (seconds) | "ended": true | "error": "blocked" |
    // "unsupported" | "decode" | "network"}. Returns the HTTP status and a JSON reply.
    std::pair<int, std::string> report(std::string_view body);

    // Called on the loop after players open, change or close (the host then sends the page their
    // state). One listener; none to stop.
    void setChangeListener(std::function<void()> listener);

    // The open players' ids (tests).
    std::size_t playerCount() const;

private:
    explicit PageMedia(runtime::MainLoop& loop) : loop_(loop) {}
    class Channel;
    struct Player {
        std::filesystem::path file;
        audio::PlaybackState state;
        audio::PlaybackEvents events;
    };
    void changed();
    void show(const std::string& id, const audio::PlaybackState& state);
    void close(const std::string& id);

    runtime::MainLoop& loop_;
    mutable std::mutex mutex_;
    std::map<std::string, Player, std::less<>> players_;
    std::map<std::string, Served, std::less<>> files_;           // id -> published file
    std::map<std::filesystem::path, std::string> fileAddresses_;  // published file -> id
    std::deque<std::string> recentlyClosed_;                        // the last few closed players' ids
    std::function<void()> listener_;                               // loop thread only
};

// Serves `file` as `type` (a download named `downloadName` when that is not empty) with byte
// ranges: the whole file (200), one range "bytes=a-b", "bytes=a-" or "bytes=-n" (206, the end
// held to the file), a range that starts past the end (416), and HEAD. A missing file is 404.
// Several ranges in one request get the whole file.
void serveMediaFile(const net::http::Request& req, net::http::Response& res, const std::filesystem::path& file,
                    const std::string& type, const std::string& downloadName);

// The page's side: one <audio> per open player (served as /media.js).
std::string_view browserMediaScript();

}  // namespace platform::ui

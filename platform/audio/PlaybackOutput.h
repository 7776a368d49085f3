#pragma once
// Where a player's sound goes besides the loop clock: an output that really plays the file (the
// browser page's audio element) and reports back where it is, that it reached the end, or that it
// cannot play.
//
//     auto channel = output->open(file, duration, {.position = ..., .ended = ..., .failed = ...});
//     channel->show({.playing = true, .position = 0, .seek = 1});   // play from the start
//
// The player tells its channel the whole state after every change; `seek` counts the moves the
// player made, so an output applies a position only when it changed and drops reports made before
// the latest move. Closing the channel (destroying it) ends the sound and what the output serves.
//
// Thread rule: open, show and the channel's destruction on the loop; the events arrive on the loop.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform::audio {

struct PlaybackState {
    bool playing = false;
    double position = 0;     // seconds, where to be after the latest move
    std::uint64_t seek = 0;  // the number of the latest move
    bool operator==(const PlaybackState&) const = default;
};

struct PlaybackEvents {
    // Seconds into the file, as the output plays it.
    std::function<void(double seconds)> position = {};
    // The output played to the end of the file.
    std::function<void()> ended = {};
    // The output cannot play the file (it is damaged, or the output refused to play); what went
    // wrong, in the platform's words.
    std::function<void(const std::string& error)> failed = {};
};

class PlaybackChannel {
public:
    virtual ~PlaybackChannel() = default;
    virtual void show(const PlaybackState& state) = 0;
};

class PlaybackOutput {
public:
    virtual ~PlaybackOutput() = default;
    // A channel for one open player of `file`, whose length is `duration` seconds.
    virtual std::unique_ptr<PlaybackChannel> open(const std::filesystem::path& file, double duration,
                                                  PlaybackEvents events) = 0;
};

}  // namespace platform::audio

/*
 * Builds a fresh set of recording collaborators for each test, since GoogleTest constructs a new
 * fixture object every time. The clock drives the loop, and the loop is handed to the audio system
 * and to the file-backed microphone. Tests act through these shared objects, then query the
 * captured event names and console lines by prefix.
 */
#pragma once
// A manual-clock loop, an audio system with the microphone granted, capturing analytics and
// console, and a temporary documents folder: what the recording tests share.

#include "platform/audio/AudioSystem.h"
#include "platform/audio/WavFileMicrophone.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/RecordingAnalytics.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace recordingtest {

struct RecordingFixture : ::testing::Test {
    audiotest::TempFolder documents;
    // Members initialise in declaration order, so the clock must stay above the loop and the loop
    // above the audio system.
    std::shared_ptr<platform::runtime::ManualClock> clock = std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::MainLoop loop{clock};
    std::shared_ptr<platform::audio::AudioSystem> audio =
        platform::audio::AudioSystem::create(loop, {.recordPermission = platform::audio::RecordPermission::granted});
    std::shared_ptr<platform::cloud::RecordingAnalytics> analytics = platform::cloud::RecordingAnalytics::create();
    std::shared_ptr<platform::cloud::CapturingConsole> console = platform::cloud::CapturingConsole::create();

    std::shared_ptr<platform::audio::WavFileMicrophone> microphone(const std::filesystem::path& file) {
        return platform::audio::WavFileMicrophone::open(loop, audio->input(), file,
                                                        {.tick = std::chrono::milliseconds(20)});
    }

    std::vector<std::string> eventsStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start, so "merged_audio" finds
        // "merged_audio_track_length_rounded_seconds: 15.0"; duplicates are kept, which lets tests
        // count events.
        for (const auto& name : analytics->names())
            if (name.rfind(prefix, 0) == 0) out.push_back(name);
        return out;
    }
    bool printed(const std::string& prefix) const {
        // The named copy makes both iterators below come from one container.
        auto lines = console->lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
};

}  // namespace recordingtest

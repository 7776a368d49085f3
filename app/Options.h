#pragma once
// Command-line options of the tovrenna executable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace tovrenna::app {

struct Options {
    std::filesystem::path dataDir;
    // The browser host's port on 127.0.0.1; 0 picks a free one.
    std::uint16_t port = 0;
    // A WAV file played in as the microphone, for runs without a browser microphone.
    std::optional<std::filesystem::path> microphoneWav;
    bool help = false;
    bool version = false;
};

struct OptionsError {
    std::string message;
};

// The default data folder: $XDG_DATA_HOME/tovrenna, else ~/.local/share/tovrenna.
std::filesystem::path defaultDataDir();

std::variant<Options, OptionsError> parseOptions(int argc, const char* const* argv);
std::string usage();

}  // namespace tovrenna::app

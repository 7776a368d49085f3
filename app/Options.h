#pragma once
// Command-line options of the tovrenna executable.

#include <filesystem>
#include <string>
#include <variant>

namespace tovrenna::app {

struct Options {
    std::filesystem::path dataDir;
    bool help = false;
};

struct OptionsError {
    std::string message;
};

// The default data folder: $XDG_DATA_HOME/tovrenna, else ~/.local/share/tovrenna.
std::filesystem::path defaultDataDir();

std::variant<Options, OptionsError> parseOptions(int argc, const char* const* argv);
std::string usage();

}  // namespace tovrenna::app

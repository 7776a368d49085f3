/*
 * Turns the command line into options or the first error found, working from left to right over a
 * default data folder. A repeated option overrides its earlier value. Help and version merely set
 * flags, so a bad argument after them still yields an error.
 */
#include "app/Options.h"

#include "platform/ui/BrowserHost.h"

#include <cstdlib>
#include <string_view>

namespace tovrenna::app {

std::filesystem::path defaultDataDir() {
    // An unset, empty or relative value is passed over in favour of the home folder. With
    // /srv/data the result is /srv/data/tovrenna.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / "tovrenna";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "tovrenna";
    return std::filesystem::current_path() / "tovrenna-data";
}

std::variant<Options, OptionsError> parseOptions(int argc, const char* const* argv) {
    Options options;
    options.dataDir = defaultDataDir();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--data") {
            if (i + 1 >= argc) return OptionsError{"--data needs a folder"};
            // Advancing the index consumes the value, so the loop does not read the folder as
            // another option.
            options.dataDir = argv[++i];
        } else if (arg.starts_with("--data=")) {
            // The prefix is seven characters long, so "--data=/tmp/x" leaves "/tmp/x".
            options.dataDir = std::string(arg.substr(7));
        } else if (arg == "--port" || arg.starts_with("--port=")) {
            // Both spellings end up in this view, so they share one range check.
            std::string_view value;
            if (arg == "--port") {
                if (i + 1 >= argc) return OptionsError{"--port needs a number"};
                value = argv[++i];
            } else {
                value = arg.substr(7);
            }
            auto port = platform::ui::BrowserHostOptions::parsePort(value);
            if (!port) return OptionsError{"--port needs a number from 1 to 65535"};
            options.port = *port;
        } else if (arg == "--microphone-wav") {
            // Takes its value only as a separate argument; the form with an equals sign falls
            // through to the unknown option error.
            if (i + 1 >= argc) return OptionsError{"--microphone-wav needs a WAV file"};
            options.microphoneWav = std::filesystem::path(argv[++i]);
        } else {
            return OptionsError{"unknown option " + std::string(arg)};
        }
    }
    // Catches "--data=" and an empty folder argument. Checking after the loop lets a later --data
    // replace an empty one.
    if (options.dataDir.empty()) return OptionsError{"--data needs a folder"};
    return options;
}

std::string usage() {
    return "usage: tovrenna [--data DIR] [--port N] [--microphone-wav FILE] [--version] [--help]\n"
           "  --data DIR             the data folder (default: $XDG_DATA_HOME/tovrenna or ~/.local/share/tovrenna)\n"
           "  --port N               serve the app on 127.0.0.1:N (default: a free port, printed at start)\n"
           "  --microphone-wav FILE  play FILE in as the microphone instead of the browser's\n"
           "  --version              print the app's version and stop\n"
           "  -h, --help             print this help and stop\n"
           "The web services' addresses and keys are read from config.json in the data folder and from\n"
           "TOVRENNA_* environment variables; README.md lists them.\n";
}

}  // namespace tovrenna::app

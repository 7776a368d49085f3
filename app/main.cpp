// The tovrenna executable: opens the data folder and starts the app.

#include "app/Options.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    auto parsed = tovrenna::app::parseOptions(argc, argv);
    if (auto* error = std::get_if<tovrenna::app::OptionsError>(&parsed)) {
        std::fprintf(stderr, "tovrenna: %s\n%s", error->message.c_str(), tovrenna::app::usage().c_str());
        return 2;
    }
    const auto& options = std::get<tovrenna::app::Options>(parsed);
    if (options.help) {
        std::fputs(tovrenna::app::usage().c_str(), stdout);
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "tovrenna: cannot open the data folder %s: %s\n", options.dataDir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    std::printf("Tovrenna data folder: %s\n", options.dataDir.c_str());
    return 0;
}

// The tovrenna executable: opens the data folder, starts the app and serves its window to a
// browser on 127.0.0.1 until interrupted.

#include "app/App.h"
#include "app/Options.h"
#include "app/ServiceSettingsReport.h"
#include "app/Version.h"
#include "Tovrenna/services/ServiceConfig.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv) {
    using namespace tovrenna::app;
    auto parsed = parseOptions(argc, argv);
    if (auto* error = std::get_if<OptionsError>(&parsed)) {
        std::fprintf(stderr, "tovrenna: %s\n%s", error->message.c_str(), usage().c_str());
        return 2;
    }
    const auto& options = std::get<Options>(parsed);
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tovrenna %.*s\n", static_cast<int>(appVersion.size()), appVersion.data());
        return 0;
    }

    // Signals go to one waiting thread (blocked everywhere else before any thread starts), which
    // asks the loop to stop; a handler could not safely touch the loop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::unique_ptr<App> app;
    try {
        app = App::open(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovrenna: %s\n", e.what());
        return 1;
    }
    const std::string report = serviceSettingsReport(*tovrenna::ServiceConfig::current(), options.dataDir);
    std::fputs(report.c_str(), stderr);
    std::printf("Tovrenna data folder: %s\nOpen this address in a browser (Ctrl+C stops the app):\n  %s\n",
                options.dataDir.c_str(), app->url().c_str());
    std::fflush(stdout);

    std::thread signalWaiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        app->quit();
    });
    app->run();
    // Wake the waiter if the loop stopped on its own.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    return 0;
}

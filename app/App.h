#pragma once
// The running app: opens the data folder's stores, reads the service settings, builds the shared
// store and serves the window to a browser on 127.0.0.1.
//
// Lifetime: one per process, made and run on the main thread; everything it opens lives until it
// is destroyed.

#include "app/Options.h"

#include <memory>
#include <string>

namespace tovrenna::app {

class App {
public:
    // Opens everything `options` names; throws std::runtime_error with a message fit for the
    // user when the data folder or one of its stores cannot be opened.
    static std::unique_ptr<App> open(const Options& options);
    ~App();

    // The address to open in a browser, with the session token.
    std::string url() const;
    // Serves until quit() (from a signal thread) or the loop is told to stop.
    void run();
    void quit();

private:
    struct Impl;
    explicit App(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovrenna::app

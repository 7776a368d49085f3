#pragma once
// The browser roads' test servers run until the road closes their standard input (or kills
// them), and never longer than `limit`, so a road that dies cannot leave a server behind.

#include "platform/runtime/MainLoop.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

inline void runUntilStdinCloses(platform::runtime::MainLoop& loop, std::chrono::seconds limit) {
    std::thread stdinWatch([&loop] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        loop.post([&loop] { loop.quit(); });
    });
    stdinWatch.detach();
    auto deadline = loop.postAfter(limit, [&loop] { loop.quit(); });
    loop.run();
}

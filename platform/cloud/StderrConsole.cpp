/*
 * Adds the newline before locking, so the mutex covers only the write and flush.
 */
#include "platform/cloud/StderrConsole.h"

#include <cstdio>

namespace platform::cloud {

void StderrConsole::print(std::string line) {
    line += '\n';
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform::cloud

#pragma once
// StderrConsole: the Console of this machine, writing each line to stderr. Lines from different
// threads never interleave. Thread-safe.

#include "platform/cloud/Console.h"

#include <memory>
#include <mutex>

namespace platform::cloud {

class StderrConsole final : public Console {
public:
    static std::shared_ptr<StderrConsole> create() { return std::make_shared<StderrConsole>(); }

    void print(std::string line) override;

private:
    std::mutex mutex_;
};

}  // namespace platform::cloud

#pragma once
// CapturingConsole: a Console for tests that keeps every printed line, in order. Thread-safe.
//
//     EXPECT_EQ(console->lines(), (std::vector<std::string>{"AUTH ERROR wrong password"}));

#include "platform/cloud/Console.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::cloud {

class CapturingConsole final : public Console {
public:
    static std::shared_ptr<CapturingConsole> create() { return std::make_shared<CapturingConsole>(); }

    void print(std::string line) override;

    std::vector<std::string> lines() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace platform::cloud

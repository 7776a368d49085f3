#pragma once
// Instants written as UTC wall-clock fields, so expectations read as plain dates.

#include "platform/runtime/Clock.h"

#include <chrono>

namespace platform::text::testing {

inline Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} + seconds{second};
}

}  // namespace platform::text::testing

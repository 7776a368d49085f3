#pragma once
// The lowest app version the service still accepts, kept in one fixed "AppVersion" document whose
// id is a setting of the build. Only `minVersion` is interpreted; the other two are carried.
//
// A plain value; safe to copy between threads.

#include "platform/json/Keys.h"

#include <string>
#include <string_view>

namespace tovrenna {

struct AppVersion {
    static constexpr std::string_view collection = "AppVersion";

    std::string appVersion;
    std::string build;
    std::string minVersion;

    bool operator==(const AppVersion&) const = default;
};

void describe(platform::json::Keys<AppVersion>& k);

}  // namespace tovrenna

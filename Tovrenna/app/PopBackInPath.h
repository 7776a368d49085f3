#pragma once
// Cutting a host's path back to where a self-test flow began, found by the case names in the
// destinations' encoded forms.
//
// The encoded path is a flat list of strings: for each element, newest first, its type name and
// then its one-key JSON form ({"anxietyTest":{"isFromInAccurateTest":false}}). Keywords are
// matched as substrings of that JSON text, so they find destinations by case name (a payload
// text that happens to hold a keyword matches too).
//
// Main loop only, like the routers.

#include "platform/ui/AnyDestination.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

class Router;

// The path's encoded form, or none when an element has no encoded form.
std::optional<std::vector<std::string>> encodedNavigationPath(const platform::ui::NavigationPath& path);

// How many of the newest elements to remove for an encoded path (type name and value per
// element). The oldest value holding `viewKeyword` is removed with everything above it;
// otherwise the oldest value holding `testKeyword`, with everything above it and, when
// `removeOnlyFromTest` is false, also the one screen below it. Never more than the path holds;
// 0 when neither keyword occurs.
std::size_t popBackCount(const std::vector<std::string>& encodedPath, bool removeOnlyFromTest,
                         std::string_view viewKeyword, std::string_view testKeyword);

// Applies popBackCount to `host`'s path in one change. An unencodable path is left as it is.
void popBackInPath(bool removeOnlyFromTest, Router& host, std::string_view viewKeyword, std::string_view testKeyword);

// The two fixed forms the self-test screens use to leave their flow.
void popOutOfAnxietyTestFlow(bool removeOnlyFromTest, Router& host);
void popOutOfDepressionTestFlow(bool removeOnlyFromTest, Router& host);

}  // namespace tovrenna

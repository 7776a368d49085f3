/*
 * Works out how many screens to remove from a navigation path and removes them in one step. The
 * path is first flattened into strings, the count is then found by searching those strings, and
 * the router is changed last. The search needs no router, so the counting can be exercised with
 * plain lists.
 */
#include "Tovrenna/app/PopBackInPath.h"

#include "Tovrenna/app/Router.h"
#include "platform/json/Writer.h"

#include <algorithm>

namespace tovrenna {

std::optional<std::vector<std::string>> encodedNavigationPath(const platform::ui::NavigationPath& path) {
    std::vector<std::string> out;
    out.reserve(path.size() * 2);
    // Walks backwards so that index 0 is the newest screen, which lets a match's index plus one
    // serve as the number to remove.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        auto encoded = it->encoded();
        if (!encoded) return std::nullopt;
        out.push_back(it->typeName());
        out.push_back(platform::json::write(*encoded));
    }
    return out;
}

namespace {
// Position (0 for the newest) of the oldest value containing `keyword`.
std::optional<std::size_t> oldestMatch(const std::vector<std::string_view>& newestFirst, std::string_view keyword) {
    // Counts down from the oldest entry; testing before the decrement keeps the unsigned index
    // from wrapping, and an empty list skips the loop.
    for (std::size_t i = newestFirst.size(); i-- > 0;)
        if (newestFirst[i].find(keyword) != std::string_view::npos) return i;
    return std::nullopt;
}
}  // namespace

std::size_t popBackCount(const std::vector<std::string>& encodedPath, bool removeOnlyFromTest,
                         std::string_view viewKeyword, std::string_view testKeyword) {
    std::vector<std::string_view> values;  // the type-name entries dropped
    // Values sit at the odd positions, so a four-string path gives entries 1 and 3.
    for (std::size_t i = 1; i < encodedPath.size(); i += 2) values.push_back(encodedPath[i]);

    // With three screens and the view keyword in the middle one, k is 1 and two are removed,
    // leaving the oldest.
    if (auto k = oldestMatch(values, viewKeyword)) return *k + 1;
    if (auto k = oldestMatch(values, testKeyword)) {
        std::size_t count = removeOnlyFromTest ? *k + 1 : *k + 2;
        // If the test screen is the oldest of two, k is 1 and k + 2 would be 3; the cap brings it
        // down to 2.
        return std::min(count, values.size());
    }
    return 0;
}

void popBackInPath(bool removeOnlyFromTest, Router& host, std::string_view viewKeyword, std::string_view testKeyword) {
    auto encoded = encodedNavigationPath(host.navigationPath.value());
    if (!encoded) return;
    host.removeLast(popBackCount(*encoded, removeOnlyFromTest, viewKeyword, testKeyword));
}

void popOutOfAnxietyTestFlow(bool removeOnlyFromTest, Router& host) {
    popBackInPath(removeOnlyFromTest, host, "anxietyView", "anxietyTest");
}

void popOutOfDepressionTestFlow(bool removeOnlyFromTest, Router& host) {
    popBackInPath(removeOnlyFromTest, host, "depressionView", "depressionTest");
}

}  // namespace tovrenna

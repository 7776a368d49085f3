#pragma once
// The static parts of the browser page: its shell, script and style sheet. The shell is the only
// part that carries data (the session token and the first window), escaped like everything else.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ui {

std::string browserPageShell(std::string_view token, std::uint64_t version, std::string_view windowHtml);
std::string_view browserPageScript();
std::string_view browserPageStyles();

}  // namespace platform::ui

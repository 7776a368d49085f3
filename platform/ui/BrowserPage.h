#pragma once
// The static parts of the browser page: its shell, scripts and style sheet. The shell is the only
// part that carries data (the session token, the first window and the microphone stream the app
// wants, 0 for none), escaped like everything else.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ui {

std::string browserPageShell(std::string_view token, std::uint64_t version, std::string_view windowHtml,
                             std::uint64_t microphoneStream = 0);
std::string_view browserPageScript();
// The audio worklet that turns the microphone into 16-bit PCM chunks; a script file of its own,
// since the page's policy allows no inline or blob: script.
std::string_view browserMicrophoneScript();
std::string_view browserPageStyles();
// Served as /extras.js beside the page script: motion, measured sizes, the app's requests (the
// clipboard, end editing, scrolling), the lifecycle reports and context menus.
std::string_view browserPageExtrasScript();

}  // namespace platform::ui

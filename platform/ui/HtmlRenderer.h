#pragma once
// Draws a RenderedTree as an HTML fragment (the contents of the page's root element). Stacks
// become flex boxes, modifiers inline styles (carried in data-style and applied by the page's
// script, so the page's Content-Security-Policy can forbid inline styles); each actionable
// element carries its opaque action ids (data-tap, data-input, data-focus, data-drag).
//
// Every text and attribute value is escaped and invalid UTF-8 is replaced, so text from users
// or the cloud renders inert whatever it holds. Colours become palette variables with a neutral
// fallback; images point at the host's asset routes with names checked.
//
// Pure function of the tree; safe from any thread.

#include "platform/ui/RenderedTree.h"

#include <string>
#include <string_view>

namespace platform::ui {

std::string renderHTML(const RenderedTree& tree);

// `text` made safe for element content and quoted attribute values.
std::string escapeHTML(std::string_view text);
void appendEscapedHTML(std::string& out, std::string_view text);

// Where the page finds a blob image: "/blob-images/" and 32 hex digits, a keyed hash of the
// path (the key is drawn at process start), so the address says nothing of the path.
std::string blobImageAddress(std::string_view path);

}  // namespace platform::ui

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
// Pure functions of the tree; safe from any thread.

#include "platform/ui/RenderedTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace platform::ui {

std::string renderHTML(const RenderedTree& tree);

// The window drawn for the browser: the same html, with each element's outermost tag (and each
// layer's) carrying its key in data-k, and where each element's html lies, so that the next
// drawing can be sent as the elements that changed.
struct WindowDrawing {
    struct Piece {
        std::uint64_t key = 0;     // from the element's identity (pathKey)
        std::uint32_t start = 0;   // its html: [start, end) of `html`
        std::uint32_t end = 0;
        std::uint32_t after = 0;   // the first piece past its descendants (pieces are in document order)
        std::int32_t parent = -1;  // -1: a layer
    };
    std::string html;
    std::vector<Piece> pieces;
    bool uniqueKeys = true;  // false when two views share a key: such a drawing is sent whole
};
WindowDrawing drawWindow(const RenderedTree& tree);

// What turns the page's drawing `before` into `after`: each piece's html replaces the element
// whose data-k is the piece's key, outermost changes only (nothing inside a replaced element is
// listed). Empty when nothing changed.
struct WindowPatch {
    struct Piece {
        std::uint64_t key;
        std::string_view html;  // a view into the `after` drawing
    };
    std::vector<Piece> pieces;
};
// None when the window is better sent whole: the layers changed, a key repeats (two views with
// one identity), or the changes are about as large as the window.
std::optional<WindowPatch> diffWindows(const WindowDrawing& before, const WindowDrawing& after);

// Keys are this many hex digits; two views whose keys collide count as a repeated key.
inline constexpr int keyDigits = 12;
std::uint64_t pathKey(std::string_view path);
void appendKey(std::string& out, std::uint64_t key);

// `text` made safe for element content and quoted attribute values.
std::string escapeHTML(std::string_view text);
void appendEscapedHTML(std::string& out, std::string_view text);

// Where the page finds a blob image: "/blob-images/" and 32 hex digits, a keyed hash of the
// path (the key is drawn at process start), so the address says nothing of the path.
std::string blobImageAddress(std::string_view path);

}  // namespace platform::ui

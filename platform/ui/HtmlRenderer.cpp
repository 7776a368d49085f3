/*
 * Turns an evaluated window into HTML text, and works out which parts of that text changed between
 * two drawings. Each layer of the tree goes through one recursive pass: a view's modifiers become
 * nested boxes, the boxes become tags with their styles in data attributes, and the view's
 * children are drawn inside. When pieces are asked for, every view drawn in the main pass also
 * records its key and the range of text it covers. The comparison then walks two such drawings
 * side by side and keeps the smallest pieces that differ, or gives up so the whole window is sent.
 * Text and attribute values pass through one escaping routine, and names, types and addresses are
 * checked before they become part of an address or a style.
 */
#include "platform/ui/HtmlRenderer.h"

#include "platform/cloud/BlobStorage.h"
#include "platform/runtime/Libcrypto.h"
#include "platform/runtime/SecureRandom.h"
#include "platform/ui/AssetCatalog.h"
#include "platform/ui/Bar.h"
#include "platform/ui/Symbols.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <algorithm>
#include <utility>

#include <openssl/hmac.h>

namespace platform::ui {

using platform::runtime::libcrypto;  // loaded the first time this file needs it

// ---- Escaping ----

namespace {
// Bytes written as they are: printable ASCII but for the characters markup gives a meaning.
constexpr auto plainBytes = [] {
    // Starts all false, so bytes from 0x80 up, new line, tab and other control characters stay out
    // of the plain runs and reach the slower path of appendEscapedHTML.
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = true;
    for (char c : {'&', '<', '>', '"', '\'', '`'}) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}();
}  // namespace

// Works on raw bytes in two alternating steps: copy the longest run of plain bytes, then handle
// the one byte or sequence that stopped it. The result is well-formed UTF-8 whatever comes in, and
// it fits both element text and quoted attribute values because both kinds of quotes are escaped.
void appendEscapedHTML(std::string& out, std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of plain bytes go out in one piece.
        std::size_t run = i;
        while (run < n && plainBytes[s[run]]) ++run;
        // An empty run means the current byte needs handling, so nothing is appended. The test for
        // the end of the text must follow, since the code below reads s[i].
        if (run > i) {
            out.append(text.data() + i, run - i);
            i = run;
            if (i == n) break;
        }
        unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&#39;"; break;
                case '`': out += "&#96;"; break;
                case '\n':
                case '\t':
                    out += static_cast<char>(c);
                    break;
                default:
                    // Other control characters have no business in a page.
                    if (c < 0x20 || c == 0x7F)
                        out += "\xEF\xBF\xBD";
                    else
                        out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // Copy a well-formed UTF-8 sequence; replace anything else with U+FFFD.
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // The lead bytes 0x80 to 0xC1 gave a length of 0 and fail here, as do leads above 0xF4 and
        // a sequence cut off by the end of the text. The length test comes before the loop that
        // reads the following bytes, so nothing is read past the end.
        bool ok = len != 0 && c <= 0xF4 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
        if (ok && len == 3) {
            unsigned char c1 = s[i + 1];
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) ok = false;  // overlong, surrogate
        }
        if (ok && len == 4) {
            unsigned char c1 = s[i + 1];
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) ok = false;  // overlong, too large
        }
        if (ok) {
            out.append(text.data() + i, len);
            i += len;
        } else {
            // Steps over one byte, not the whole broken sequence, so a valid character right after
            // it is kept. A text ending in the bytes E2 82 therefore gives two replacement
            // characters, one for each byte.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
}

// The address is a keyed digest of the path (HMAC with SHA-256), so the page can name a stored
// picture without being told its path. The key is drawn once per process: the same path gives the
// same address until the process ends, and another one after a restart. If no random bytes can be
// had the call throws, and the next call tries again, as a static whose initialiser throws stays
// uninitialised.
std::string blobImageAddress(std::string_view path) {
    static const auto key = [] {
        std::array<unsigned char, 32> k{};
        if (!runtime::fillSecureRandom(k)) throw std::runtime_error("no secure random bytes for image addresses");
        return k;
    }();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    libcrypto().HMAC(libcrypto().EVP_sha256(), key.data(), static_cast<int>(key.size()),
                     reinterpret_cast<const unsigned char*>(path.data()), path.size(), mac, &length);
    static const char* digits = "0123456789abcdef";
    std::string out = "/blob-images/";
    // Keeps the first 16 bytes of the digest, two hex digits each, so the last part of the address
    // is 32 characters long.
    for (unsigned i = 0; i < 16 && i < length; ++i) {
        out += digits[mac[i] >> 4];
        out += digits[mac[i] & 15];
    }
    return out;
}

std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    appendEscapedHTML(out, text);
    return out;
}

namespace {

// ---- CSS values ----

void num(std::string& out, double v) {
    // A value that is not finite would print as "nan" or "inf", which makes the browser drop the
    // whole declaration, so it is written as 0.
    if (!std::isfinite(v)) v = 0;
    char buf[32];
    // Two decimals are enough for CSS: 12.3456 becomes 12.35 and 12.0 becomes 12. std::to_chars
    // ignores the locale, so the decimal sign is a point everywhere.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::round(v * 100) / 100);
    if (ec == std::errc()) out.append(buf, end);
}

void px(std::string& out, double v) {
    num(out, v);
    out += "px";
}

// Writes one CSS colour. A named colour becomes a custom property with a placeholder as its
// fallback, so the page resolves it. The others become rgba() with each channel held between 0 and
// 1 before scaling.
void color(std::string& out, const Color& c) {
    double factor = c.opacityFactor();
    auto base = [&](std::string& o) {
        if (c.kind() == Color::Kind::asset) {
            if (AssetCatalog::isValidName(c.assetName())) {
                o += "var(--c-";
                // The name goes into the style as it stands, which is why it must pass isValidName
                // first. A dot cannot be part of a custom property's name without escaping, so
                // "text.primary" is written as --c-text_primary.
                for (char ch : c.assetName()) o += ch == '.' ? '_' : ch;
                o += ',';
                o += AssetCatalog::placeholderColor;
                o += ')';
            } else {
                o += AssetCatalog::placeholderColor;
            }
        } else {
            o += "rgba(";
            num(o, std::clamp(c.red(), 0.0, 1.0) * 255);
            o += ',';
            num(o, std::clamp(c.green(), 0.0, 1.0) * 255);
            o += ',';
            num(o, std::clamp(c.blue(), 0.0, 1.0) * 255);
            o += ',';
            // Only the rgba kind folds the opacity factor into its own alpha: alpha 0.8 with a
            // factor of 0.5 gives 0.4. A named colour takes its factor in the mix below.
            num(o, std::clamp(c.alpha() * (c.kind() == Color::Kind::rgba ? factor : 1.0), 0.0, 1.0));
            o += ')';
        }
    };
    // The channels of a named colour are known only to the page, so its opacity cannot be
    // multiplied in here. Mixing with transparent does the same: a factor of 0.5 writes the colour
    // at 50%. At a factor of 1 the mix is left out.
    if (c.kind() == Color::Kind::asset && factor < 1) {
        out += "color-mix(in srgb,";
        base(out);
        out += ' ';
        num(out, std::clamp(factor, 0.0, 1.0) * 100);
        out += "%,transparent)";
    } else {
        base(out);
    }
}

int weightNumber(FontWeight w) {
    switch (w) {
        case FontWeight::ultraLight: return 100;
        case FontWeight::thin: return 200;
        case FontWeight::light: return 300;
        case FontWeight::regular: return 400;
        case FontWeight::medium: return 500;
        case FontWeight::semibold: return 600;
        case FontWeight::bold: return 700;
        case FontWeight::heavy: return 800;
        case FontWeight::black: return 900;
    }
    return 400;
}

void font(std::string& out, const Font& f) {
    int weight = weightNumber(f.weight);
    std::string_view family = f.family;
    // "Graphik-Semibold" names a family and a weight together.
    if (auto dash = family.find('-'); dash != std::string_view::npos) {
        std::string_view face = family.substr(dash + 1);
        static const std::pair<const char*, int> faces[] = {{"Thin", 200}, {"Light", 300}, {"Regular", 400},
                                                            {"Medium", 500}, {"Semibold", 600}, {"Bold", 700},
                                                            {"Heavy", 800}, {"Black", 900}};
        // A face missing from the table leaves the weight from the Font in place, but its suffix
        // is cut off the family all the same. "Graphik-Semibold" gives the family Graphik at 600,
        // whatever weight the Font carried.
        for (auto& [name, w] : faces)
            if (face == name) weight = w;
        family = family.substr(0, dash);
    }
    out += "font-family:";
    // The family is placed between quotes inside a style, so only letters, digits and spaces are
    // let through. A family with anything else in it, or an empty one, is left out and the
    // fallback fonts below are used.
    bool safe = !family.empty();
    for (char c : family) safe = safe && (std::isalnum(static_cast<unsigned char>(c)) || c == ' ');
    if (safe) {
        out += '"';
        out += family;
        out += "\",";
    }
    out += family == "Recoleta" ? "\"DejaVu Serif\",serif;" : "\"DejaVu Sans\",system-ui,sans-serif;";
    out += "font-size:";
    px(out, f.size);
    out += ";font-weight:";
    out += std::to_string(weight);
    out += ';';
}

const char* justify(HorizontalAlignment h) {
    switch (h) {
        case HorizontalAlignment::leading: return "flex-start";
        case HorizontalAlignment::center: return "center";
        case HorizontalAlignment::trailing: return "flex-end";
    }
    return "center";
}
const char* justify(VerticalAlignment v) {
    switch (v) {
        case VerticalAlignment::top: return "flex-start";
        case VerticalAlignment::center: return "center";
        case VerticalAlignment::bottom: return "flex-end";
    }
    return "center";
}
// The grid counterpart of justify: place-items takes start, center and end, where the flex
// properties are given flex-start and flex-end. Callers write the vertical value first and the
// horizontal one second, the order place-items expects.
const char* place(HorizontalAlignment h) {
    return h == HorizontalAlignment::leading ? "start" : h == HorizontalAlignment::trailing ? "end" : "center";
}
const char* place(VerticalAlignment v) {
    return v == VerticalAlignment::top ? "start" : v == VerticalAlignment::bottom ? "end" : "center";
}

// Writes nothing for a plain rectangle, so callers can test for an empty style. An even rounded
// rectangle reads its top leading radius alone. The uneven one follows the order of CSS, clockwise
// from the top left.
void radius(std::string& out, const Shape& s) {
    switch (s.kind) {
        case Shape::Kind::rectangle: break;
        case Shape::Kind::roundedRectangle:
            out += "border-radius:";
            px(out, s.radii.topLeading);
            out += ';';
            break;
        case Shape::Kind::unevenRoundedRectangle:
            out += "border-radius:";
            px(out, s.radii.topLeading);
            out += ' ';
            px(out, s.radii.topTrailing);
            out += ' ';
            px(out, s.radii.bottomTrailing);
            out += ' ';
            px(out, s.radii.bottomLeading);
            out += ';';
            break;
        case Shape::Kind::circle:
        case Shape::Kind::ellipse: out += "border-radius:50%;"; break;
        // CSS scales radii down when they do not fit the box, so a huge value ends as half the
        // shorter side and gives round ends at any size.
        case Shape::Kind::capsule: out += "border-radius:9999px;"; break;
    }
}

// A null result means the attribute is left out and the browser picks its usual keyboard.
const char* inputMode(KeyboardType k) {
    switch (k) {
        case KeyboardType::standard: return nullptr;
        case KeyboardType::email: return "email";
        case KeyboardType::number: return "numeric";
        case KeyboardType::decimal: return "decimal";
        case KeyboardType::phone: return "tel";
        case KeyboardType::url: return "url";
    }
    return nullptr;
}

// An exact list, compared letter for letter: "image/PNG" or a type with parameters does not match.
// SVG is not on it, so such data ends as the placeholder picture.
bool allowedImageMime(std::string_view m) {
    return m == "image/png" || m == "image/jpeg" || m == "image/gif" || m == "image/webp";
}

// Takes three bytes at a time as 24 bits and writes them as four groups of six. The bound is
// written as i + 2 < size, not size - 2, so an empty or very short input cannot wrap the unsigned
// size.
void base64(std::string& out, std::string_view bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One or two bytes are left over. The missing ones count as zero bits and are marked by "=":
    // the two bytes "Ma" become TWE=, and the single byte "M" becomes TQ==.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
}

// ---- Gradients, motion and placeholders ----

void gradient(std::string& out, const Gradient& g) {
    // Writes the stops for both kinds of gradient. The caller passes how a location between 0 and
    // 1 turns into a CSS position: a length for the radial kind, a percentage for the linear one.
    auto stops = [&](auto position) {
        for (const auto& st : g.stops) {
            out += ',';
            color(out, st.color);
            out += ' ';
            position(std::clamp(st.location, 0.0, 1.0));
        }
    };
    if (g.stops.empty()) {
        out += "none";
        return;
    }
    if (g.kind == Gradient::Kind::radial) {
        out += "radial-gradient(circle at ";
        num(out, g.center.x * 100);
        out += "% ";
        num(out, g.center.y * 100);
        out += '%';
        // Locations run from the start radius to the end radius: with radii 10 and 110, a stop at
        // 0.25 lands at 35px.
        stops([&](double at) { px(out, g.startRadius + at * (g.endRadius - g.startRadius)); });
        out += ')';
        return;
    }
    // CSS draws along an angle through the box's centre; the unit points say where on that line
    // the first and last locations fall (measured on the unit square).
    double dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
    // Start and end at the same point give no direction, so the gradient is taken to run from top
    // to bottom.
    if (std::abs(dx) < 1e-9 && std::abs(dy) < 1e-9) dy = 1;
    // CSS measures the angle clockwise from straight up, while y grows downwards here, hence the
    // swapped arguments and the minus sign. From the top left (0,0) to the bottom right (1,1) this
    // gives 135 degrees.
    double angle = std::atan2(dx, -dy);
    double ux = std::sin(angle), uy = -std::cos(angle);
    // The length of CSS's gradient line on a unit square at this angle. Dividing by it in along()
    // turns a projection onto the line into a fraction of the line, with 0.5 at the centre of the
    // box.
    double length = std::abs(ux) + std::abs(uy);
    auto along = [&](double x, double y) { return ((x - 0.5) * ux + (y - 0.5) * uy) / length + 0.5; };
    double from = along(g.start.x, g.start.y), to = along(g.end.x, g.end.y);
    out += "linear-gradient(";
    num(out, angle * 180 / 3.141592653589793);
    out += "deg";
    stops([&](double at) {
        // Shifts and stretches the locations onto CSS's line. A gradient from (0.5,0) to (0.5,0.5)
        // has the angle 180, from = 0 and to = 0.5, so its last stop stands at 50% and the lower
        // half keeps the last colour.
        num(out, (from + at * (to - from)) * 100);
        out += '%';
    });
    out += ')';
}

const char* easing(Animation::Curve c) {
    switch (c) {
        case Animation::Curve::linear: return "linear";
        case Animation::Curve::easeIn: return "ease-in";
        case Animation::Curve::easeOut: return "ease-out";
        case Animation::Curve::easeInOut: return "ease-in-out";
        // A spring is approximated by one curve whose second number is above 1, so the value runs
        // past its end before it settles there.
        case Animation::Curve::spring: return "cubic-bezier(.34,1.56,.64,1)";
    }
    return "ease-in-out";
}

// Null means there is nothing to play, and the caller then writes no attribute. A slide enters the
// same way as a move from the leading edge.
const char* transitionName(Transition t) {
    switch (t) {
        case Transition::identity: return nullptr;
        case Transition::opacity: return "opacity";
        case Transition::moveTop: return "top";
        case Transition::moveBottom: return "bottom";
        case Transition::moveLeading:
        case Transition::slide: return "leading";
        case Transition::moveTrailing: return "trailing";
        case Transition::scale: return "scale";
    }
    return nullptr;
}

// The page reads this as "duration ms;delay ms;plays (0: endless);alternate or normal;easing;running".
std::string animationSpec(const Animation& a) {
    // A speed that is zero, negative or not finite counts as 1, so the divisions below give usable
    // times. A duration of 0.3 s at speed 2, with no delay, one play and a running ease-in-out
    // curve, gives "150;0;1;normal;ease-in-out;1".
    double speed = a.speed > 0 && std::isfinite(a.speed) ? a.speed : 1;
    std::string out;
    num(out, std::max(0.0, a.duration) * 1000 / speed);
    out += ';';
    num(out, std::max(0.0, a.delay) * 1000 / speed);
    out += ';';
    out += std::to_string(std::max(0, a.repeats));
    out += a.autoreverses ? ";alternate;" : ";normal;";
    out += easing(a.curve);
    out += a.running ? ";1" : ";0";
    return out;
}

// Names one box of one view: 16 hex digits hashed from the view's path, a dot, and the number of
// the box counted from the inside. The path stays the same from one drawing to the next, so the
// key does too, as long as the box keeps its place among the view's boxes.
std::string motionKey(const std::string& path, std::size_t box) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    static const char* digits = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = digits[h & 15];
    return out + '.' + std::to_string(box);
}

enum class ParentAxis { none, column, row, layered };

// Which ways a view grows into the space offered, as the platform's layout would let it: shapes
// and colours grow both ways, fields across, a stack as its children do, a spacer along its
// stack, and frames with an infinite maximum (or a fixed size) say so themselves.
//
// `scrolls`: a vertical scroll view (or list) inside can give up height. Such a view, taking the
// height offered, gets that height and never the height of its content, so the scroll view
// inside scrolls and what follows it (a tab bar) stays in the window. Views without one keep
// their content's height, so a stack that does not fit grows the window instead of squeezing.
struct Flex {
    bool h = false, v = false;
    bool scrolls = false;
};

// Applies one frame to the growth of what it wraps. A fixed size ends growth in that direction and
// an infinite maximum starts it. A finite maximum changes nothing: a shape with a maximum width of
// 200 still grows, and max-width stops it in the page. Minimums play no part here.
Flex applyFrame(const FrameSpec& s, Flex f) {
    if (s.width) f.h = false;
    if (s.maxWidth) f.h = std::isinf(*s.maxWidth) || (f.h && !s.width);
    if (s.height) f.v = false;
    if (s.maxHeight) f.v = std::isinf(*s.maxHeight) || (f.v && !s.height);
    return f;
}

// Modifiers are stored from the inside out, so the outermost frame has the last word on whether
// the view grows.
Flex applyFrames(const Node& node, Flex f) {
    for (const auto& m : node.modifiers)
        if (auto* fr = std::get_if<mod::Frame>(&m)) f = applyFrame(fr->spec, f);
    return f;
}

Flex finalFlex(const Element& e);

// How a view grows before its own frames are applied. Kinds that return at once ignore their
// children's growth; those that break out of the switch go on to gather it from the visible
// children. It calls finalFlex for each child, which calls back here, so an answer covers the
// whole subtree.
Flex intrinsicFlex(const Element& e) {
    Flex f;
    // Adds one child to the result: a stack grows in a direction as soon as one child does. A
    // spacer needs its own case because it reports growth both ways on its own, while in a row it
    // must push only sideways and in a column only downwards.
    auto unite = [&f](const Element& c, NodeKind stack) {
        if (c.kind == NodeKind::spacer) {
            if (stack != NodeKind::hstack) f.v = true;
            if (stack != NodeKind::vstack) f.h = true;
            return;
        }
        Flex cf = finalFlex(c);
        f.h = f.h || cf.h;
        f.v = f.v || cf.v;
        f.scrolls = f.scrolls || cf.scrolls;
    };
    // Asks the visible children only, so a list in an unselected tab or under a pushed screen does
    // not let the container give up height.
    auto scrollsInside = [&e] {
        for (const auto& c : e.children)
            if (c.visible && finalFlex(c).scrolls) return true;
        return false;
    };
    switch (e.kind) {
        case NodeKind::scrollView: {
            // A sideways strip takes the width it is given and the height of its content.
            const bool vertical = e.node->get<props::Scroll>().axis == Axis::vertical;
            return {true, vertical, vertical};
        }
        case NodeKind::list:
            return {true, true, true};
        case NodeKind::navigationStack:
        case NodeKind::tabView:
        case NodeKind::geometryReader:
            return {true, true, scrollsInside()};
        case NodeKind::spacer:
        case NodeKind::shape:
        case NodeKind::color:
        case NodeKind::webView:
        case NodeKind::textEditor:
            return {true, true};
        case NodeKind::textField:
        case NodeKind::secureField:
        case NodeKind::toggle:
        case NodeKind::divider:
            f.h = true;
            break;
        case NodeKind::progress:
            // A bar with a value stretches across like a field. Without a value a spinner is
            // drawn, which keeps its own size.
            f.h = e.node->get<props::Progress>().value.has_value();
            break;
        case NodeKind::image:
            if (e.node->last<mod::Resizable>()) return {true, true};
            break;
        default:
            break;
    }
    for (const auto& c : e.children) {
        if (!c.visible) continue;
        unite(c, e.kind);
    }
    return f;
}

Flex finalFlex(const Element& e) {
    // An element without a node has no kind-specific properties to read, so it counts as one that
    // does not grow.
    if (!e.node) return {};
    return applyFrames(*e.node, intrinsicFlex(e));
}

// Turns the growth into CSS for the way the parent lays out its children. Along the parent's axis
// growing means a share of the free space; across it, stretching. In a layered parent, which is a
// grid cell, both directions stretch to the full size.
void flexStyle(std::string& st, Flex f, ParentAxis axis) {
    switch (axis) {
        case ParentAxis::column:
            // A flex item is by default never smaller than its content. min-height:0 lifts that
            // for views holding a scroller, so the scroller shrinks and scrolls. The others keep
            // the limit and push the window taller.
            if (f.v) st += f.scrolls ? "flex:1 1 0%;min-height:0;" : "flex:1 1 0%;";
            if (f.h) st += "align-self:stretch;";
            break;
        case ParentAxis::row:
            // In a row the lower limit is lifted for everything that grows, so long text in it can
            // wrap or be cut and does not push its neighbours out.
            if (f.h) st += "flex:1 1 0%;min-width:0;";
            if (f.v) st += "align-self:stretch;";
            break;
        case ParentAxis::layered:
            if (f.h) st += "justify-self:stretch;width:100%;";
            if (f.v) st += "align-self:stretch;height:100%;";
            if (f.v && f.scrolls) st += "min-height:0;";
            break;
        case ParentAxis::none:
            break;
    }
}

// One box of an element: the element's own tag (the first) or a wrapper around it.
struct Box {
    std::string style;
    std::string backgrounds;  // html drawn behind the content
    std::string overlays;     // html drawn over it
    // These flags record what the box already carries. Renderer::element reads them to decide
    // whether the next modifier can go on this box or needs a new one around it, because CSS would
    // apply the two in another order or let one replace the other.
    bool painted = false;     // has a background, clip, shadow or border
    bool sized = false;       // has a frame
    bool padded = false;
    bool transformed = false;
    bool faded = false;
    EdgeInsets padding;
    // Filled through target(), which escapes the ids, so this text is written into the tag as it
    // stands.
    std::string targets;  // gesture targets the page acts on (data-tap, data-long, data-drag)
    std::string classes;  // extra classes, each with a leading space
    std::string attrs;    // extra attributes, ready-made
    Flex inner;                       // how the content inside this wrapper grows
    ParentAxis axis = ParentAxis::column;  // the axis this wrapper lays its content on

    // As made, but keeping the texts' buffers for the next view.
    void reset() {
        // clear() keeps a string's memory, which is the point of reusing boxes. A field added to
        // Box must be reset here too, or it leaks from one view into the next one drawn at the
        // same depth.
        for (std::string* text : {&style, &backgrounds, &overlays, &targets, &classes, &attrs}) text->clear();
        painted = sized = padded = transformed = faded = false;
        padding = {};
        inner = {};
        axis = ParentAxis::column;
    }
};

// The boxes of one view, inside out. Boxes past the end are kept, with their texts' buffers, for
// the next view drawn at this depth, so a window of hundreds of views allocates its styles once.
class BoxList {
public:
    // Forgets the boxes without touching them. Each is reset when emplace_back() hands it out
    // again.
    void clear() { used_ = 0; }
    // Growing the vector moves the boxes, so a pointer or reference taken earlier must not be used
    // after this call. That is why element() assigns its current box anew each time it adds one.
    Box& emplace_back() {
        if (used_ == boxes_.size())
            boxes_.emplace_back();
        else
            boxes_[used_].reset();
        return boxes_[used_++];
    }
    // A new box second from the inside, taking the decorations of the innermost.
    void insertHolder() {
        // Used when the innermost tag cannot have children. The holder is made at the end, takes
        // the backgrounds and overlays by swapping, and is then rotated into second place: boxes
        // 0, 1, 2 and the holder 3 end in the order 0, 3, 1, 2.
        Box& holder = emplace_back();
        std::swap(holder.backgrounds, boxes_.front().backgrounds);
        std::swap(holder.overlays, boxes_.front().overlays);
        std::rotate(boxes_.begin() + 1, boxes_.begin() + static_cast<std::ptrdiff_t>(used_) - 1,
                    boxes_.begin() + static_cast<std::ptrdiff_t>(used_));
    }
    std::size_t size() const { return used_; }
    Box& operator[](std::size_t i) { return boxes_[i]; }
    Box& front() { return boxes_.front(); }
    Box& back() { return boxes_[used_ - 1]; }
    Box* begin() { return boxes_.data(); }
    // Ends at the boxes in use, so a loop over the list does not visit spare ones left over from
    // earlier views.
    Box* end() { return boxes_.data() + used_; }

private:
    std::vector<Box> boxes_;
    std::size_t used_ = 0;
};

// Draws elements into a string it does not own. With a list of pieces it also writes keys and
// records ranges. Decorations and menus are drawn by separate renderers without such a list, so
// their text counts as part of the view they belong to and has no keys of its own.
class Renderer {
public:
    explicit Renderer(std::string& out, std::vector<WindowDrawing::Piece>* pieces = nullptr)
        : out_(out), pieces_(pieces) {}

    void element(const Element& e, ParentAxis axis);

private:
    void content(const Element& e);
    void children(const Element& e, ParentAxis axis);
    // The value is escaped here, so callers pass it unescaped. The name is written as it stands.
    void attr(const char* name, std::string_view value) {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        appendEscapedHTML(out_, value);
        out_ += '"';
    }
    std::string decoration(const Element& d, Alignment a, bool behind);
    void runs(const std::vector<TextRun>& runs);

    // The outermost tag of the element being opened carries its key (drawings with pieces only).
    void key() {
        // element() sets the key before it opens any tag, and the first tag opened uses it up. So
        // it lands on the outermost wrapper, or on the element's own tag when there are no
        // wrappers.
        if (!pendingKey_) return;
        out_ += " data-k=\"";
        appendKey(out_, *pendingKey_);
        out_ += '"';
        pendingKey_.reset();
    }

    std::string& out_;
    std::vector<WindowDrawing::Piece>* pieces_;
    std::optional<std::uint64_t> pendingKey_;
    bool rowBox_ = false;  // the element drawn next is a row of a list or lazy stack
    // A deque, because adding a list for a deeper level must not move the lists of the levels
    // above: element() holds a reference to its own list while its children are being drawn.
    std::deque<BoxList> boxLists_;  // by depth: the boxes of the views being drawn
    std::size_t depth_ = 0;
    // Set by children() just before a placeholder is drawn, as the placeholder itself does not
    // know which stack it stands in.
    std::string rowsId_;   // the rows action of the lazy stack whose placeholder is drawn next
    std::string layout_;   // a stack's layout, written just before it goes out
public:
    // An index into the pieces, -1 at the top. element() sets it to its own piece while its
    // children are drawn and puts the old value back afterwards; renderLayer sets the first one.
    std::int32_t parent = -1;  // the piece being drawn into
};

// A number for an SVG attribute, to four decimals (a fraction of an outline's length needs more
// than CSS's two).
void fine(std::string& out, double v) {
    if (!std::isfinite(v)) v = 0;
    char buf[32];
    v = std::round(v * 10000) / 10000;
    // Minus zero compares equal to zero, so this drops the sign. outlineSVG writes -from, which is
    // minus zero for an outline that starts at its beginning.
    if (v == 0) v = 0;  // never "-0"
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec == std::errc()) out.append(buf, end);
}

// The shape's outline from `trim.from` to `trim.to` as SVG elements with presentation attributes
// only, stroked in currentColor. The geometry is in points when a frame on the shape fixes its
// size, else in percentages of the box (a square one for circles and capsules).
void outlineSVG(std::string& out, const Node& node, const mod::Trim& trim) {
    auto held = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    // Both ends are held between 0 and 1, and a value that is not finite counts as 0. An empty or
    // reversed range draws nothing.
    const double from = held(trim.from), to = held(trim.to);
    if (to <= from) return;
    const mod::Stroke* stroke = node.last<mod::Stroke>();
    // A stroke without a style of its own gives a default style of its line width. A trimmed shape
    // without any stroke is drawn with the default style alone.
    const StrokeStyle style = stroke ? stroke->style.value_or(StrokeStyle{.lineWidth = stroke->lineWidth}) : StrokeStyle{};
    std::optional<Size> size;
    // Takes the innermost frame that fixes both width and height, as that is the box the shape
    // itself fills. A frame fixing only one of them is passed over.
    for (const auto& m : node.modifiers)
        if (auto* f = std::get_if<mod::Frame>(&m); f && f->spec.width && f->spec.height) {
            size = Size{std::max(0.0, *f->spec.width), std::max(0.0, *f->spec.height)};
            break;
        }
    // Writes one measure in points when the size is known, and as a percentage otherwise. A
    // percentage keeps the outline fitting a box whose size only the page knows.
    auto length = [&out, &size](const char* name, double points, const char* percent) {
        out += ' ';
        out += name;
        out += "=\"";
        if (size) fine(out, points); else out += percent;
        out += '"';
    };
    const double w = size ? size->width : 0, h = size ? size->height : 0;
    const Shape& shape = node.get<props::ShapeProps>().shape;
    switch (shape.kind) {
        case Shape::Kind::circle:
            out += "<circle";
            length("cx", w / 2, "50%");
            length("cy", h / 2, "50%");
            length("r", std::min(w, h) / 2, "50%");
            break;
        case Shape::Kind::ellipse:
            out += "<ellipse";
            length("cx", w / 2, "50%");
            length("cy", h / 2, "50%");
            length("rx", w / 2, "50%");
            length("ry", h / 2, "50%");
            break;
        default: {
            out += "<rect x=\"0\" y=\"0\"";
            length("width", w, "100%");
            length("height", h, "100%");
            // SVG takes ry from rx when it is absent, so writing rx alone rounds the corners
            // evenly. An uneven rounded rectangle uses its top leading radius for all four corners
            // here.
            double r = shape.kind == Shape::Kind::roundedRectangle || shape.kind == Shape::Kind::unevenRoundedRectangle
                           ? shape.radii.topLeading
                           : 0;
            // A capsule's radius is half its shorter side, so 100 by 40 gives 20. Without a fixed
            // size it falls back to 50% of the width, and r stays 0 so that rx is not written
            // twice.
            if (shape.kind == Shape::Kind::capsule) {
                if (size) r = std::min(w, h) / 2; else out += " rx=\"50%\"";
            }
            if (r > 0) {
                out += " rx=\"";
                fine(out, r);
                out += '"';
            }
            break;
        }
    }
    out += " fill=\"none\" stroke=\"currentColor\" stroke-width=\"";
    fine(out, std::max(0.0, style.lineWidth));
    out += "\" stroke-linecap=\"";
    out += style.lineCap == LineCap::round ? "round" : style.lineCap == LineCap::square ? "square" : "butt";
    out += "\" stroke-linejoin=\"";
    out += style.lineJoin == LineJoin::round ? "round" : style.lineJoin == LineJoin::bevel ? "bevel" : "miter";
    out += "\" stroke-miterlimit=\"";
    fine(out, std::max(1.0, style.miterLimit));
    out += '"';
    if (to - from < 1) {
        // The outline's length counts as 1: one dash as long as the part drawn, starting at `from`.
        out += " pathLength=\"1\" stroke-dasharray=\"";
        // The gap of 2 is longer than the whole outline, so the dash cannot come round again, and
        // the negative offset moves it forward. Trimming from 0.25 to 0.75 writes a dash of 0.5
        // and an offset of -0.25. A full outline skips this and keeps a proper join where it
        // closes.
        fine(out, to - from);
        out += " 2\" stroke-dashoffset=\"";
        fine(out, -from);
        out += '"';
    }
    out += "/>";
}

// Kinds drawn as input or img, which cannot hold children. Padding and decorations on them need a
// wrapper. The answer goes by kind, so pictures drawn as a span are treated the same way.
bool isVoidTag(NodeKind k) {
    return k == NodeKind::textField || k == NodeKind::secureField || k == NodeKind::image;
}

bool isCircle(const Element& e) {
    return e.kind == NodeKind::shape && e.node->get<props::ShapeProps>().shape.kind == Shape::Kind::circle;
}

// A gesture target as the page reads it: the attribute, and what makes a plain box reachable by
// keyboard as well as by mouse.
void target(std::string& out, const char* name, std::string_view id, bool focusable) {
    out += ' ';
    out += name;
    out += "=\"";
    appendEscapedHTML(out, id);
    out += '"';
    // A tap and a long press may sit on one box, and a tag can carry an attribute only once, so
    // the tab stop is added by the first of them.
    if (focusable && out.find(" tabindex=") == std::string::npos) out += " tabindex=\"0\"";
}

// Draws a background or overlay into a string of its own, because it is met while the modifiers
// are read, before the box it belongs to has been opened. The style is built from fixed words, so
// it needs no escaping.
std::string Renderer::decoration(const Element& d, Alignment a, bool behind) {
    std::string html = behind ? "<div class=\"deco bg\" data-style=\"" : "<div class=\"deco ov\" data-style=\"";
    html += "place-items:";
    html += place(a.vertical);
    html += ' ';
    html += place(a.horizontal);
    html += ";\">";
    std::string inner;
    Renderer r(inner);
    r.element(d, ParentAxis::layered);
    html += inner;
    html += "</div>";
    return html;
}

// Styled pieces of a text; links open in a tab of their own, their address already checked.
void Renderer::runs(const std::vector<TextRun>& runs) {
    // The tags are closed in the reverse of the order in which they were opened. A change to one
    // order needs the same change to the other.
    for (const auto& r : runs) {
        if (!r.link.empty()) {
            out_ += "<a class=\"md-link\"";
            attr("href", r.link);
            out_ += " target=\"_blank\" rel=\"noopener noreferrer\">";
        }
        if (r.bold) out_ += "<strong>";
        if (r.italic) out_ += "<em>";
        if (r.strikethrough) out_ += "<s>";
        if (r.code) out_ += "<code>";
        appendEscapedHTML(out_, r.text);
        if (r.code) out_ += "</code>";
        if (r.strikethrough) out_ += "</s>";
        if (r.italic) out_ += "</em>";
        if (r.bold) out_ += "</strong>";
        if (!r.link.empty()) out_ += "</a>";
    }
}

// Draws one view and all that is in it. Its modifiers are read from the inside out into a list of
// boxes, where box 0 is the view's own tag and each later one wraps those before it. Then the
// growth styles are added, the wrappers opened from the outermost in, the own tag and the children
// written, and all of it closed again. Nothing is written before the boxes are complete, since a
// late modifier can still change an early box.
void Renderer::element(const Element& e, ParentAxis axis) {
    // Reads the mark and clears it in one step, so it holds for this element and not for the views
    // inside it.
    const bool row = std::exchange(rowBox_, false);
    if (!e.built) {
        // Rows not built yet hold their places in one box, so the page can scroll into them and
        // report them: as long as that many rows and the gaps between them, by the size the page
        // measured a built row of this stack at (custom properties named by its rows action).
        if (pieces_) pieces_->push_back({pathKey(e.path), static_cast<std::uint32_t>(out_.size()), 0, 0, parent});
        out_ += "<div";
        if (pieces_) {
            out_ += " data-k=\"";
            appendKey(out_, pieces_->back().key);
            out_ += '"';
        }
        out_ += " class=\"unbuilt\" data-n=\"";
        out_ += std::to_string(e.heldRows);
        out_ += '"';
        // For a column placeholder of 40 rows and the rows action R this writes height:calc(40 *
        // var(--rh-R, 1px) + 39 * var(--rg-R, 0px));width:var(--rw-R, 1px). Until the page has
        // measured a row the fallbacks apply and each row counts as one pixel. In a row of views
        // width and height change places.
        if (!rowsId_.empty()) {
            const bool across = axis == ParentAxis::row;
            const std::string n = std::to_string(e.heldRows), gaps = std::to_string(e.heldRows - 1);
            out_ += " data-layout=\"";
            out_ += across ? "width" : "height";
            out_ += ":calc(" + n + " * var(--r" + (across ? "w-" : "h-") + rowsId_ + ", 1px) + " + gaps + " * var(--rg-" +
                    rowsId_ + ", 0px));";
            out_ += across ? "height" : "width";
            out_ += ":var(--r" + std::string(across ? "h-" : "w-") + rowsId_ + ", 1px)\"";
        }
        out_ += "></div>";
        if (pieces_) {
            // Nothing is nested in a placeholder, so its piece ends the list at this moment and
            // "after" points at whatever is added next.
            pieces_->back().end = static_cast<std::uint32_t>(out_.size());
            pieces_->back().after = static_cast<std::uint32_t>(pieces_->size());
        }
        return;
    }
    // An empty view without decorations leaves no trace in the page and records no piece. With a
    // background or overlay it still needs a box for them to sit on.
    if (e.kind == NodeKind::empty && e.decorations.empty()) return;
    const Node& node = *e.node;

    // A trimmed shape is drawn as its outline (inline SVG).
    const mod::Trim* outline = e.kind == NodeKind::shape ? node.last<mod::Trim>() : nullptr;
    // A chart bar (Bar.h): its fill as inline SVG, its backdrop the box's background.
    const std::optional<double> bar = e.kind == NodeKind::shape ? barPercent(node) : std::nullopt;

    // Work out the boxes, inside out, in this depth's list (kept from view to view, so drawing a
    // window does not allocate one for each).
    if (boxLists_.size() <= depth_) boxLists_.emplace_back();
    BoxList& boxes = boxLists_[depth_];
    // Box 0 always exists and stands for the element's own tag. The depth is raised only after
    // this level's list has been picked, so the children use the next list and leave this one
    // alone.
    boxes.clear();
    boxes.emplace_back();
    // Lowers the depth again however the function is left, also when drawing throws.
    struct Deeper {
        std::size_t& depth;
        ~Deeper() { --depth; }
    } deeper{++depth_};
    // The decorations were evaluated in the order of the Background and Overlay modifiers. Each of
    // the two must use up exactly one, even when it is drawn as a plain colour, or the later ones
    // would be taken from the wrong place.
    std::size_t decoIndex = 0;
    bool hasFont = false, hasColor = false;
    Flex flex = intrinsicFlex(e);
    // Adds a wrapper and notes how its content grows at this point, before the modifier that asked
    // for the wrapper changes the growth. flexStyle() needs both: the content's growth inside the
    // wrapper and the wrapper's growth in its parent.
    auto fresh = [&boxes, &flex](ParentAxis inside = ParentAxis::column) -> Box& {
        boxes.emplace_back();
        boxes.back().inner = flex;
        boxes.back().axis = inside;
        return boxes.back();
    };
    // Gesture targets sit on the box their modifier wraps, as the gesture covers what it was set on.
    // Buttons and stacks take taps of their own; a view keeps the first gesture of each kind.
    const bool ownsTap = e.kind == NodeKind::button || e.kind == NodeKind::navigationStack;
    bool tapPlaced = ownsTap, longPlaced = false, dragPlaced = false;
    for (const auto& m : node.modifiers) {
        // The outermost box so far. Modifiers that act on the whole view so far use it, while
        // those about the content itself write to the innermost box.
        Box* cur = &boxes.back();
        if (std::holds_alternative<mod::OnTap>(m)) {
            if (!tapPlaced && !e.actions.tap.empty()) target(cur->targets, "data-tap", e.actions.tap, true);
            tapPlaced = true;
            continue;
        }
        if (std::holds_alternative<mod::OnLongPress>(m)) {
            if (!longPlaced && !e.actions.longPress.empty()) target(cur->targets, "data-long", e.actions.longPress, true);
            longPlaced = true;
            continue;
        }
        if (auto* dr = std::get_if<mod::Drag>(&m)) {
            if (!dragPlaced && !e.actions.drag.empty()) {
                target(cur->targets, "data-drag", e.actions.drag, false);
                std::string min;
                num(min, dr->gesture.minimumDistance);
                cur->targets += " data-drag-min=\"" + min + "\"";
            }
            dragPlaced = true;
            continue;
        }
        if (auto* p = std::get_if<mod::Padding>(&m)) {
            // Padding set after a background, frame or transform lies outside it and so needs a
            // new box. Padding set before a background shares its box, and the background covers
            // it. Paddings that follow each other add up: 8 and then 4 give 12.
            if (cur->painted || cur->sized || cur->transformed || (boxes.size() == 1 && isVoidTag(e.kind))) cur = &fresh();
            cur->padded = true;
            cur->padding.top += p->insets.top;
            cur->padding.leading += p->insets.leading;
            cur->padding.bottom += p->insets.bottom;
            cur->padding.trailing += p->insets.trailing;
        } else if (auto* f = std::get_if<mod::Frame>(&m)) {
            // A frame gets a box of its own, so frames nest as they were written. The box is a row
            // whatever it holds: with one child inside, the horizontal alignment becomes
            // justify-content and the vertical one align-items.
            cur = &fresh(ParentAxis::row);
            cur->sized = true;
            const FrameSpec& s = f->spec;
            std::string& st = cur->style;
            st += "flex-direction:row;justify-content:";
            st += justify(s.alignment.horizontal);
            st += ";align-items:";
            st += justify(s.alignment.vertical);
            st += ';';
            auto dim = [&st](const char* name, const std::optional<double>& v) {
                // An infinite maximum is not a CSS length. It is left out here and works through
                // the growth that applyFrame() returns.
                if (!v || !std::isfinite(*v)) return;
                st += name;
                px(st, *v);
                st += ';';
            };
            dim("width:", s.width);
            dim("height:", s.height);
            dim("min-width:", s.minWidth);
            dim("max-width:", s.maxWidth);
            dim("min-height:", s.minHeight);
            dim("max-height:", s.maxHeight);
            // Flex items shrink by default when space is short. A frame with a fixed size must
            // keep it.
            if (s.width || s.height) st += "flex-shrink:0;";
            // Comes after fresh() has stored the growth of the content. From here on flex
            // describes the framed view as its parent sees it.
            flex = applyFrame(s, flex);
        } else if (auto* bg = std::get_if<mod::Background>(&m)) {
            const Element& d = e.decorations.at(decoIndex++);
            // A colour without modifiers needs no element of its own; the box simply gets it as
            // its background colour. Anything else is drawn as a decoration behind the content.
            if (d.kind == NodeKind::color && d.node->modifiers.empty()) {
                cur->style += "background-color:";
                color(cur->style, d.node->get<props::ColorProps>().color);
                cur->style += ';';
            } else {
                cur->backgrounds += decoration(d, bg->alignment, true);
            }
            cur->painted = true;
        } else if (auto* ov = std::get_if<mod::Overlay>(&m)) {
            cur->overlays += decoration(e.decorations.at(decoIndex++), ov->alignment, false);
            cur->painted = true;
        } else if (auto* clip = std::get_if<mod::ClipShape>(&m)) {
            radius(cur->style, clip->shape);
            cur->style += "overflow:hidden;";
            cur->painted = true;
        } else if (auto* sh = std::get_if<mod::Shadow>(&m)) {
            // The shadow of what is drawn (a rounded card, a round thumb, the glyphs of a text),
            // never of the rectangle around it. A second shadow shadows the first as well.
            if (cur->style.find("filter:") != std::string::npos) cur = &fresh();
            cur->style += "filter:drop-shadow(";
            px(cur->style, sh->shadow.x);
            cur->style += ' ';
            px(cur->style, sh->shadow.y);
            cur->style += ' ';
            px(cur->style, sh->shadow.radius);
            cur->style += ' ';
            color(cur->style, sh->shadow.color);
            cur->style += ");";
            cur->painted = true;
        } else if (auto* op = std::get_if<mod::Opacity>(&m)) {
            // CSS has one opacity for each box, so a second one needs a wrapper. Nested boxes then
            // multiply, and 0.5 inside 0.5 shows as 0.25.
            if (cur->faded) cur = &fresh();
            cur->style += "opacity:";
            num(cur->style, std::clamp(op->value, 0.0, 1.0));
            cur->style += ';';
            // What cannot be seen cannot be hit, as on the platform.
            if (op->value <= 0) cur->style += "pointer-events:none;";
            cur->faded = true;
        } else if (auto* off = std::get_if<mod::Offset>(&m)) {
            // A box has a single transform, and a second declaration would replace the first. With
            // a wrapper for each, offset, scale and rotation take effect in the order they were
            // set, each acting on the result of the one before.
            if (cur->transformed) cur = &fresh();
            cur->style += "transform:translate(";
            px(cur->style, off->x);
            cur->style += ',';
            px(cur->style, off->y);
            cur->style += ");";
            cur->transformed = true;
        } else if (auto* sc = std::get_if<mod::Scale>(&m)) {
            if (cur->transformed) cur = &fresh();
            cur->style += "transform:scale(";
            num(cur->style, sc->value);
            cur->style += ");";
            cur->transformed = true;
        } else if (auto* ro = std::get_if<mod::Rotation>(&m)) {
            if (cur->transformed) cur = &fresh();
            cur->style += "transform:rotate(";
            num(cur->style, ro->degrees);
            cur->style += "deg);";
            cur->transformed = true;
        } else if (auto* bl = std::get_if<mod::Blur>(&m)) {
            if (bl->radius > 0) {
                // Blur and shadow are both written as a CSS filter, so the style is searched for
                // one already there and a second goes on a new box.
                if (cur->style.find("filter:") != std::string::npos) cur = &fresh();
                cur->style += "filter:blur(";
                px(cur->style, bl->radius);
                cur->style += ");";
            }
        } else if (auto* z = std::get_if<mod::ZIndex>(&m)) {
            cur->style += "z-index:";
            num(cur->style, z->value);
            cur->style += ';';
        } else if (auto* b = std::get_if<mod::Border>(&m)) {
            // An outline takes no room in the layout, unlike a CSS border. The negative offset
            // draws it just inside the edge.
            cur->style += "outline:";
            px(cur->style, b->width);
            cur->style += " solid ";
            color(cur->style, b->color);
            cur->style += ";outline-offset:";
            px(cur->style, -b->width);
            cur->style += ';';
            cur->painted = true;
        } else if (auto* sk = std::get_if<mod::Stroke>(&m); sk && outline) {
            // The outline's SVG strokes in currentColor.
            boxes.front().style += "color:";
            color(boxes.front().style, sk->color);
            boxes.front().style += ';';
        } else if (auto* bf = std::get_if<mod::Fill>(&m); bf && bar) {
            // The bar's rectangle is filled with currentColor, so its fill becomes the text colour
            // of the svg tag and not a background.
            boxes.front().style += "color:";
            color(boxes.front().style, bf->color);
            boxes.front().style += ';';
        } else if (std::holds_alternative<mod::Fill>(m) && outline) {
            // A trimmed shape draws only its outline.
        } else if (auto* fi = std::get_if<mod::Fill>(&m); fi && isCircle(e)) {
            // A circle is drawn inside its box, so the box must not get the colour itself; custom
            // properties hand it to the circle. The cases for outlines, bars and circles have to
            // stay ahead of the plain fill and stroke below, which would match them as well.
            boxes.front().style += "--fill:";
            color(boxes.front().style, fi->color);
            boxes.front().style += ';';
        } else if (auto* sk = std::get_if<mod::Stroke>(&m); sk && isCircle(e)) {
            boxes.front().style += "--fill:transparent;--stroke:";
            color(boxes.front().style, sk->color);
            boxes.front().style += ";--lw:";
            px(boxes.front().style, sk->lineWidth);
            boxes.front().style += ';';
        } else if (auto* fi = std::get_if<mod::Fill>(&m)) {
            // The fill belongs to the shape itself, so it goes to the innermost box even when
            // frames or paddings were set before it.
            boxes.front().style += "background-color:";
            color(boxes.front().style, fi->color);
            boxes.front().style += ';';
        } else if (auto* sk = std::get_if<mod::Stroke>(&m)) {
            boxes.front().style += "border:";
            px(boxes.front().style, sk->lineWidth);
            boxes.front().style += " solid ";
            color(boxes.front().style, sk->color);
            boxes.front().style += ";background-color:transparent;";
        } else if (auto* ls = std::get_if<mod::LineSpacing>(&m)) {
            boxes.front().style += "--ls:";
            px(boxes.front().style, ls->value);
            boxes.front().style += ';';
        } else if (auto* ta = std::get_if<mod::TextAlign>(&m)) {
            boxes.front().style += ta->alignment == TextAlignment::center   ? "text-align:center;"
                                   : ta->alignment == TextAlignment::trailing ? "text-align:end;"
                                                                              : "text-align:start;";
        } else if (auto* ll = std::get_if<mod::LineLimit>(&m)) {
            // No limit, zero or a negative number leaves the text free to wrap over as many lines
            // as it needs.
            if (ll->lines && *ll->lines > 0) {
                boxes.front().style += "display:-webkit-box;-webkit-box-orient:vertical;overflow:hidden;-webkit-line-clamp:";
                boxes.front().style += std::to_string(*ll->lines);
                boxes.front().style += ';';
                // One line is cut where it runs out, mid-word if need be, so a long word shows
                // as much of itself as fits before the ellipsis.
                if (*ll->lines == 1) boxes.front().style += "word-break:break-all;";
            }
        } else if (auto* ul = std::get_if<mod::Underline>(&m)) {
            if (ul->on) boxes.front().style += "text-decoration:underline;";
        } else if (std::holds_alternative<mod::Resizable>(m)) {
            boxes.front().style += "width:100%;height:100%;";
        } else if (auto* ar = std::get_if<mod::AspectRatio>(&m)) {
            boxes.front().style += ar->mode == ContentMode::fill ? "object-fit:cover;" : "object-fit:contain;";
            if (ar->ratio && *ar->ratio > 0) {
                boxes.front().style += "aspect-ratio:";
                num(boxes.front().style, *ar->ratio);
                boxes.front().style += ';';
            }
        } else if (auto* fo = std::get_if<mod::Font>(&m)) {
            // The innermost font and colour win, as they do on the platform.
            if (!hasFont) font(boxes.front().style, fo->font);
            hasFont = true;
        } else if (auto* gf = std::get_if<mod::GradientFill>(&m)) {
            boxes.front().style += "background-image:";
            gradient(boxes.front().style, gf->gradient);
            boxes.front().style += ";background-color:transparent;";
        } else if (auto* gfg = std::get_if<mod::GradientForeground>(&m)) {
            if (!hasColor) {
                // Clipping a background to the glyphs works on text alone, so a picture takes the
                // first stop's colour instead, or inherits its colour when the gradient has no
                // stops.
                if (e.kind == NodeKind::image) {
                    boxes.front().style += "color:";
                    if (gfg->gradient.stops.empty())
                        boxes.front().style += "inherit";
                    else
                        color(boxes.front().style, gfg->gradient.stops.front().color);
                    boxes.front().style += ';';
                } else {
                    // The glyphs are windows onto the gradient behind them.
                    boxes.front().style += "background-image:";
                    gradient(boxes.front().style, gfg->gradient);
                    boxes.front().style += ";-webkit-background-clip:text;background-clip:text;color:transparent;";
                }
            }
            // Shared with the plain foreground below: modifiers come from the inside out, so the
            // first of either kind wins and later ones are passed over.
            hasColor = true;
        } else if (auto* fg = std::get_if<mod::Foreground>(&m)) {
            if (!hasColor) {
                boxes.front().style += "color:";
                color(boxes.front().style, fg->color);
                boxes.front().style += ';';
            }
            hasColor = true;
        }
    }
    // Written once all modifiers are read, because a later padding may still add to a box. CSS
    // wants top, right, bottom, left, so the trailing inset is put on the right and the leading
    // one on the left.
    for (auto& b : boxes) {
        if (!b.padded) continue;
        b.style += "padding:";
        px(b.style, b.padding.top);
        b.style += ' ';
        px(b.style, b.padding.trailing);
        b.style += ' ';
        px(b.style, b.padding.bottom);
        b.style += ' ';
        px(b.style, b.padding.leading);
        b.style += ';';
    }
    // Motion, measuring, placeholders and menus.
    for (const auto& m : node.modifiers) {
        // This second pass runs when the number of boxes is settled, so its marks land on the
        // outermost one. Attributes and classes are assigned here, so the last of several wins.
        // Code that appends to them, such as the transition and the size below, has to come after.
        if (auto* an = std::get_if<mod::AnimationMod>(&m)) {
            boxes.back().attrs = " data-anim=\"" + escapeHTML(animationSpec(an->animation)) + '"';
        } else if (auto* rd = std::get_if<mod::Redacted>(&m); rd && rd->active) {
            Box& b = boxes.back();
            b.classes = rd->shimmer ? " ph shimmer" : " ph";
            Shimmer look = rd->shimmer.value_or(Shimmer{.shape = Shape::roundedRectangle(4)});
            // Without a shimmer the default look with corners of 4 is used. The period is held
            // between 0.1 and 60 seconds, so a period of 0 becomes 0.1s.
            b.style += "--ph-base:";
            color(b.style, look.base);
            b.style += ";--ph-moving:";
            color(b.style, look.moving);
            b.style += ";--ph-period:";
            num(b.style, std::clamp(look.period, 0.1, 60.0));
            b.style += "s;";
            radius(b.style, look.shape);
        }
    }
    if (auto* tr = node.last<mod::TransitionMod>()) {
        if (const char* name = transitionName(tr->transition)) {
            boxes.back().attrs += " data-tr=\"";
            boxes.back().attrs += name;
            boxes.back().attrs += '"';
        }
    }
    if (!e.actions.size.empty()) boxes.back().attrs += " data-size=\"" + e.actions.size + '"';
    // Boxes that move or fade are known by their view's identity, so the page can ease a change
    // from what it drew last; a box with a transition needs the same to know it is new.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        Box& b = boxes[i];
        // A transition was written on the outermost box only, so that is the one that can be
        // entering. The keys are given before insertHolder() may add a box, so the holder does not
        // shift their numbers.
        bool entering = i + 1 == boxes.size() && b.attrs.find("data-tr") != std::string::npos;
        if (b.transformed || b.faded || entering) b.attrs += " data-key=\"" + motionKey(e.path, i) + '"';
    }
    // The menu is drawn into the element's overlays, hidden until the page shows it. It has to be
    // added before the check for a holder below, so that on an input or img it moves out with the
    // other overlays.
    if (!e.menu.empty()) {
        std::string menu = "<div class=\"ctxmenu\" role=\"menu\" hidden>";
        Renderer r(menu);
        for (const auto& item : e.menu) r.element(item, ParentAxis::column);
        menu += "</div>";
        boxes.front().overlays += menu;
    }

    // Decorations need a box that can hold children.
    if (isVoidTag(e.kind) && (!boxes.front().backgrounds.empty() || !boxes.front().overlays.empty())) {
        boxes.insertHolder();
    }
    // Hidden views keep their place in the layout. Set on the outermost box, the style is
    // inherited by everything inside it.
    if (e.hidden) boxes.back().style += "visibility:hidden;";

    // A component without a look of its own draws no box: its body sits in the parent directly.
    // A layer keeps its box, as the layer's place and stacking are set on the parent's children.
    bool transparent = e.kind == NodeKind::component && axis != ParentAxis::layered && !row && boxes.front().style.empty() &&
                       boxes.front().backgrounds.empty() && boxes.front().overlays.empty() &&
                       boxes.front().attrs.empty() && boxes.front().classes.empty();
    // Without a box of its own the component's body is laid out by whatever surrounds it: the
    // first wrapper if there is one, else the parent. The test above must come before the growth
    // styles are added, since they would make the style look used.
    ParentAxis childAxis = boxes.size() > 1 ? boxes[1].axis : axis;
    // Each box grows in its parent as the views inside it let it.
    for (std::size_t i = transparent ? 1 : 0; i < boxes.size(); ++i) {
        // Each box is styled for the box around it; the outermost is styled for the parent. Take a
        // shape with a fixed width of 100 in a column: the shape fills the frame's box both ways,
        // while that box grows in height alone, as the frame ended its growth in width.
        bool outermost = i + 1 == boxes.size();
        flexStyle(boxes[i].style, outermost ? flex : boxes[i + 1].inner, outermost ? axis : boxes[i + 1].axis);
    }

    // The element's piece of the drawing: where its html begins and ends, and its parent's.
    const std::int32_t outer = parent;
    std::size_t piece = 0;
    if (pieces_) {
        // The position is kept, not a reference, because drawing the children adds pieces and may
        // move the list. The two zeros are the end and "after", filled in once the element is
        // closed.
        piece = pieces_->size();
        pieces_->push_back({pathKey(e.path), static_cast<std::uint32_t>(out_.size()), 0, 0, outer});
        pendingKey_ = pieces_->back().key;
        parent = static_cast<std::int32_t>(piece);
    }

    // Wrappers, outermost first.
    for (std::size_t i = boxes.size(); i-- > 1;) {
        // Runs from the last box down to box 1; box 0 is the element's own tag and follows below.
        // Backgrounds go in right after the opening tag, ahead of the content, and overlays right
        // before the closing one.
        const Box& b = boxes[i];
        out_ += "<div";
        key();
        out_ += " class=\"box";
        if (!b.backgrounds.empty() || !b.overlays.empty()) out_ += " deco-host";
        out_ += b.classes;
        out_ += '"';
        if (!b.style.empty()) attr("data-style", b.style);
        out_ += b.targets;
        out_ += b.attrs;
        out_ += '>';
        out_ += b.backgrounds;
    }
    const Box& own = boxes.front();

    // The element's own tag.
    auto open = [&](const char* tag, const char* cls) {
        // Leaves the tag unfinished, so each kind can add attributes of its own before the closing
        // bracket.
        out_ += '<';
        out_ += tag;
        key();
        out_ += " class=\"";
        out_ += cls;
        if (!own.backgrounds.empty() || !own.overlays.empty()) out_ += " deco-host";
        if (!e.enabled) out_ += " off";
        out_ += own.classes;
        out_ += '"';
        if (!own.style.empty()) attr("data-style", own.style);
        out_ += own.attrs;
        if (!e.identifier.empty()) attr("data-ident", e.identifier);
        out_ += own.targets;
    };
    auto openEnd = [&] {
        // Inputs and img tags write the bracket themselves and skip this. They have no backgrounds
        // left to write, as insertHolder() moved them to a wrapper.
        out_ += '>';
        out_ += own.backgrounds;
    };
    auto close = [&](const char* tag) {
        out_ += own.overlays;
        out_ += "</";
        out_ += tag;
        out_ += '>';
    };
    // Written into a buffer kept from view to view: every stack has one.
    auto stackStyle = [&](const props::Stack& s, bool column) -> const std::string& {
        // One buffer serves every stack, so the result must be written out before the children are
        // drawn, as they fill it again.
        std::string& st = layout_;
        st = "align-items:";
        st += column ? justify(s.alignment.horizontal) : justify(s.alignment.vertical);
        st += ";gap:";
        px(st, s.spacing.value_or(8));
        st += ';';
        return st;
    };

    switch (e.kind) {
        case NodeKind::empty:
            open("div", "empty");
            openEnd();
            close("div");
            break;
        case NodeKind::vstack:
        case NodeKind::hstack: {
            bool column = e.kind == NodeKind::vstack;
            open("div", column ? "v" : "h");
            // The layout of the kind goes into data-layout and the look from the modifiers into
            // data-style, so a tag never needs the same attribute twice.
            attr("data-layout", stackStyle(node.get<props::Stack>(), column));
            if (!e.actions.rows.empty()) attr("data-rows", e.actions.rows);
            openEnd();
            children(e, column ? ParentAxis::column : ParentAxis::row);
            close("div");
            break;
        }
        case NodeKind::zstack: {
            const auto& s = node.get<props::Stack>();
            std::string st = "place-items:";
            st += place(s.alignment.vertical);
            st += ' ';
            st += place(s.alignment.horizontal);
            st += ';';
            // Layers holding a scroll view are as high as the stack, not as their content.
            if (finalFlex(e).scrolls) st += "grid-template-rows:minmax(0,1fr);";
            open("div", "z");
            attr("data-layout", st);
            openEnd();
            children(e, ParentAxis::layered);
            close("div");
            break;
        }
        case NodeKind::grid: {
            const auto& s = node.get<props::Stack>();
            // Columns share the width evenly. The lower bound of 0 keeps a wide cell from
            // stretching its column at the expense of the others.
            std::string st = "grid-template-columns:repeat(" + std::to_string(s.columns) + ",minmax(0,1fr));gap:";
            px(st, s.spacing.value_or(8));
            st += ';';
            open("div", "grid");
            attr("data-layout", st);
            openEnd();
            children(e, ParentAxis::layered);
            close("div");
            break;
        }
        case NodeKind::flow: {
            const auto& s = node.get<props::Stack>();
            std::string st = "justify-content:";
            st += justify(s.alignment.horizontal);
            st += ";align-items:";
            st += justify(s.alignment.vertical);
            st += ";gap:";
            px(st, s.spacing.value_or(8));
            st += ';';
            open("div", "flow");
            attr("data-layout", st);
            openEnd();
            children(e, ParentAxis::row);
            close("div");
            break;
        }
        case NodeKind::spacer: {
            open("div", "sp");
            if (auto min = node.get<props::Spacer>().minLength) {
                std::string st = "--min:";
                px(st, *min);
                st += ';';
                attr("data-layout", st);
            }
            openEnd();
            close("div");
            break;
        }
        case NodeKind::divider:
            // A box, not a rule: a background set on the divider is its colour.
            open("div", "div");
            attr("role", "separator");
            openEnd();
            close("div");
            break;
        case NodeKind::text:
            open("span", "t");
            openEnd();
            if (e.runs.empty())
                appendEscapedHTML(out_, e.text);
            else
                runs(e.runs);
            close("span");
            break;
        case NodeKind::image: {
            const auto& src = node.get<props::Image>().source;
            if (auto* a = std::get_if<Asset>(&src)) {
                std::string url = AssetCatalog::isValidName(a->name) ? "/images/" + a->name + ".svg" : "/placeholder.svg";
                if (node.last<mod::Foreground>()) {
                    // A colour set on the picture itself tints it: its shape filled with the colour.
                    boxes.front().style += "-webkit-mask:url(\"" + url + "\") center/contain no-repeat;mask:url(\"" + url +
                                           "\") center/contain no-repeat;";
                    // The mask was added to box 0 just before, because open() writes that box's
                    // style and nothing added afterwards would reach the page.
                    open("span", "img tint");
                    attr("role", "img");
                    out_ += "></span>";
                    break;
                }
                open("img", "img");
                attr("src", url);
                attr("alt", "");
                out_ += '>';
            } else if (auto* sym = std::get_if<Symbol>(&src)) {
                open("span", "sym");
                attr("aria-label", sym->name);
                openEnd();
                out_ += symbolSvg(sym->name);
                close("span");
            } else if (auto* blob = std::get_if<BlobImage>(&src)) {
                open("img", "img");
                // A valid path is turned into its digest address, so the path itself does not
                // appear in the page. An invalid one shows the placeholder.
                attr("src", cloud::isValidBlobPath(blob->path) ? blobImageAddress(blob->path) : "/placeholder.svg");
                attr("alt", "");
                out_ += '>';
            } else {
                const auto& data = std::get<ImageData>(src);
                open("img", "img");
                // The bytes are embedded in the page, and only under a type from the list. The
                // type becomes part of the address, so an unknown one is not passed on.
                if (allowedImageMime(data.mimeType)) {
                    std::string url = "data:" + data.mimeType + ";base64,";
                    base64(url, data.bytes);
                    attr("src", url);
                } else {
                    attr("src", "/placeholder.svg");
                }
                attr("alt", "");
                out_ += '>';
            }
            break;
        }
        case NodeKind::button:
            open("button", "btn");
            attr("type", "button");
            if (!e.actions.tap.empty()) attr("data-tap", e.actions.tap);
            // This stops the press in the page. Host::perform checks the control again and refuses
            // a disabled one, so the two have to agree on what is enabled.
            if (!e.enabled) out_ += " disabled";
            openEnd();
            children(e, ParentAxis::column);
            close("button");
            break;
        case NodeKind::textField:
        case NodeKind::secureField:
            open("input", "tf");
            attr("type", e.kind == NodeKind::secureField ? "password" : "text");
            attr("value", e.text);
            attr("placeholder", e.placeholder);
            if (e.placeholderColor) {
                std::string st = "--ph:";
                color(st, *e.placeholderColor);
                st += ';';
                attr("data-layout", st);
            }
            if (!e.actions.input.empty()) attr("data-input", e.actions.input);
            if (!e.actions.focus.empty()) attr("data-focus", e.actions.focus);
            // The focus mark is written only when there is a focus action, so a field that does
            // not report focus is not marked either.
            if (!e.actions.focus.empty() && e.focused) out_ += " data-focused";
            if (!e.actions.submit.empty()) attr("data-submit", e.actions.submit);
            if (const char* mode = inputMode(e.keyboard)) attr("inputmode", mode);
            attr("autocomplete", "off");
            if (!e.enabled) out_ += " disabled";
            out_ += '>';
            break;
        case NodeKind::textEditor:
            open("textarea", "te");
            if (!e.placeholder.empty()) attr("placeholder", e.placeholder);
            if (!e.actions.input.empty()) attr("data-input", e.actions.input);
            if (!e.actions.focus.empty()) attr("data-focus", e.actions.focus);
            if (!e.actions.focus.empty() && e.focused) out_ += " data-focused";
            if (const char* mode = inputMode(e.keyboard)) attr("inputmode", mode);
            if (!e.enabled) out_ += " disabled";
            out_ += '>';
            // A leading new line right after the tag would be dropped by the browser.
            if (!e.text.empty() && e.text.front() == '\n') out_ += '\n';
            appendEscapedHTML(out_, e.text);
            out_ += "</textarea>";
            break;
        case NodeKind::geometryReader:
            open("div", "geo");
            openEnd();
            children(e, ParentAxis::column);
            close("div");
            break;
        case NodeKind::toggle: {
            // A toggle drawn by a style is known by having a single child whose path ends in
            // "/style". It gets no checkbox; its state is carried by data-on.
            bool styled = e.children.size() == 1 && e.children.front().path.ends_with("/style");
            if (styled) {
                // Only what the style draws (its switch) takes the click; the label does nothing.
                open("div", "tg-styled");
                attr("data-on", e.isOn ? "1" : "0");
                openEnd();
                children(e, ParentAxis::layered);
                close("div");
            } else {
                open("label", "tg");
                openEnd();
                children(e, ParentAxis::row);
                // The checkbox sits inside the label, so a click on the text switches it as well.
                out_ += "<input type=\"checkbox\" role=\"switch\"";
                if (!e.actions.input.empty()) attr("data-input", e.actions.input);
                if (e.isOn) out_ += " checked";
                if (!e.enabled) out_ += " disabled";
                out_ += '>';
                close("label");
            }
            break;
        }
        case NodeKind::datePicker: {
            const auto& d = node.get<props::DatePicker>();
            open("label", "dp");
            openEnd();
            out_ += "<span class=\"t\">";
            appendEscapedHTML(out_, e.placeholder);
            out_ += "</span><input";
            attr("type", d.components == DateComponents::date            ? "date"
                         : d.components == DateComponents::hourAndMinute ? "time"
                                                                         : "datetime-local");
            // Dates are handed to the page as milliseconds since the epoch. The parameter hides
            // the picker's properties of the same name inside the lambda.
            auto epoch = [](Date d) {
                return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d.time_since_epoch()).count());
            };
            if (e.date) attr("data-epoch", epoch(*e.date));
            // The page offers no date the app cannot hold or the picker does not allow.
            attr("data-min", epoch(std::max(d.range.from.value_or(earliestDate()), earliestDate())));
            // The upper bound is the earlier of the picker's own and the latest date the app can
            // hold, just as the lower one is the later of two. A picker without a range gets the
            // app's limits.
            attr("data-max", epoch(std::min(d.range.through.value_or(latestDate()), latestDate())));
            if (!e.actions.input.empty()) attr("data-input", e.actions.input);
            if (!e.enabled) out_ += " disabled";
            out_ += '>';
            close("label");
            break;
        }
        case NodeKind::list: {
            // A list whose rows draw their own insets and no separators says so with the trait
            // ("listRows", "bare"); ("showsIndicators", "false") hides its scroll bar.
            std::string cls = "list";
            for (const auto& m : node.modifiers)
                if (const auto* t = std::get_if<mod::Trait>(&m)) {
                    if (t->name == "listRows" && t->value == "bare") cls += " bare";
                    if (t->name == "showsIndicators" && t->value == "false") cls += " noind";
                }
            open("div", cls.c_str());
            if (!e.actions.rows.empty()) attr("data-rows", e.actions.rows);
            openEnd();
            children(e, ParentAxis::column);
            close("div");
            break;
        }
        case NodeKind::scrollView:
            open("div", node.get<props::Scroll>().axis == Axis::horizontal ? "scroll sh" : "scroll sv");
            openEnd();
            children(e, node.get<props::Scroll>().axis == Axis::horizontal ? ParentAxis::row : ParentAxis::column);
            close("div");
            break;
        case NodeKind::progress: {
            const auto& p = node.get<props::Progress>();
            if (p.value) {
                open("progress", "pv");
                // A value that is not finite shows as 0, and a total that is zero, negative or not
                // finite counts as 1, so the page gets a bar it can draw.
                attr("value", std::to_string(std::isfinite(*p.value) ? *p.value : 0));
                attr("max", std::to_string(p.total > 0 && std::isfinite(p.total) ? p.total : 1));
                openEnd();
                close("progress");
            } else {
                open("span", "spinner");
                attr("role", "progressbar");
                openEnd();
                close("span");
            }
            break;
        }
        case NodeKind::shape: {
            if (bar) {
                open("svg", "bar");
                out_ += " aria-hidden=\"true\" overflow=\"visible\"";
                openEnd();
                // The fill grows up from the bottom, held to the height the bar gets.
                const double percent = std::isfinite(*bar) ? std::clamp(*bar, 0.0, 100.0) : 0.0;
                if (percent > 0) {
                    out_ += "<rect x=\"0\" y=\"";
                    // SVG measures y from the top, so a bar of 30 percent starts at 70% and is 30%
                    // high. At 0 no rectangle is written.
                    fine(out_, 100 - percent);
                    out_ += "%\" width=\"100%\" height=\"";
                    fine(out_, percent);
                    // Round corners, not elliptic ones: a radius wider than half the bar's
                    // framed width is held to it across and down alike (SVG would hold only rx).
                    double r = node.get<props::ShapeProps>().shape.radii.topLeading;
                    r = std::isfinite(r) ? std::max(0.0, r) : 0.0;
                    // With a framed width of 6 and a radius of 4, the radius is held to 3. Without
                    // a framed width the radius stays as given.
                    if (const mod::Frame* frame = node.last<mod::Frame>(); frame && frame->spec.width)
                        r = std::min(r, std::max(0.0, *frame->spec.width) / 2);
                    out_ += "%\" rx=\"";
                    fine(out_, r);
                    out_ += "\" ry=\"";
                    fine(out_, r);
                    out_ += "\" fill=\"currentColor\"/>";
                }
                close("svg");
                break;
            }
            if (outline) {
                open("svg", "outline");
                out_ += " aria-hidden=\"true\" overflow=\"visible\"";
                openEnd();
                outlineSVG(out_, node, *outline);
                close("svg");
                break;
            }
            std::string st;
            if (!isCircle(e)) radius(st, node.get<props::ShapeProps>().shape);
            // A circle is round whatever its box: drawn inscribed in it, as the platform does.
            open("div", isCircle(e) ? "shape circle" : "shape");
            if (!st.empty()) attr("data-layout", st);
            openEnd();
            close("div");
            break;
        }
        case NodeKind::color: {
            std::string st = "background-color:";
            color(st, node.get<props::ColorProps>().color);
            st += ';';
            open("div", "color");
            attr("data-layout", st);
            openEnd();
            close("div");
            break;
        }
        case NodeKind::webView: {
            const std::string& url = node.get<props::Web>().url;
            open("div", "web");
            openEnd();
            // The page is not embedded; its address is shown as a link that opens in a tab of its
            // own. Only web addresses become links, and any other text is shown as plain text.
            if (url.starts_with("https://") || url.starts_with("http://")) {
                out_ += "<a";
                attr("href", url);
                out_ += " target=\"_blank\" rel=\"noopener noreferrer\">";
                appendEscapedHTML(out_, url);
                out_ += "</a>";
            } else {
                out_ += "<span class=\"t\">";
                appendEscapedHTML(out_, url);
                out_ += "</span>";
            }
            close("div");
            break;
        }
        case NodeKind::animation: {
            const auto& a = node.get<props::Animation>();
            open("div", "anim");
            if (AssetCatalog::isValidName(a.name)) attr("data-anim", a.name);
            attr("data-loop", a.loop ? "1" : "0");
            if (!a.playing) attr("data-playing", "0");
            openEnd();
            close("div");
            break;
        }
        case NodeKind::navigationStack:
            open("div", "nav");
            openEnd();
            // On a navigation stack the tap action is the way back and the placeholder holds the
            // title. That is why ownsTap keeps a tap gesture from being placed on this kind. With
            // neither of them no bar is drawn.
            if (!e.actions.tap.empty() || !e.placeholder.empty()) {
                out_ += "<div class=\"navbar\">";
                if (!e.actions.tap.empty()) {
                    out_ += "<button type=\"button\" class=\"back\" data-ident=\"navigation.back\"";
                    attr("data-tap", e.actions.tap);
                    out_ += ">\u2039 Back</button>";
                }
                out_ += "<span class=\"navtitle\">";
                appendEscapedHTML(out_, e.placeholder);
                out_ += "</span></div>";
            }
            // Levels that are not visible are left out of the page altogether, not merely hidden.
            for (const auto& level : e.children)
                if (level.visible) element(level, ParentAxis::column);
            close("div");
            break;
        case NodeKind::tabView:
            open("div", "tabs");
            openEnd();
            for (const auto& tab : e.children)
                if (tab.visible) element(tab, ParentAxis::column);
            close("div");
            break;
        case NodeKind::component:
            open("div", transparent ? "c dc" : "c");
            openEnd();
            // When the component draws no box, its children are sized for the axis around it;
            // otherwise its own box lays them out as a column.
            children(e, transparent ? childAxis : ParentAxis::column);
            close("div");
            break;
    }

    // Closes the wrappers from the inside out, the reverse of how they were opened. Each overlay
    // comes after the content, so it lies on top.
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        out_ += boxes[i].overlays;
        out_ += "</div>";
    }
    if (pieces_) {
        // Completes the piece now that its text has ended. The pieces between this one and "after"
        // are exactly those drawn inside it, and Differ::children relies on that.
        auto& p = (*pieces_)[piece];
        p.end = static_cast<std::uint32_t>(out_.size());
        p.after = static_cast<std::uint32_t>(pieces_->size());
        parent = outer;
    }
}

void Renderer::children(const Element& e, ParentAxis axis) {
    for (const auto& c : e.children) {
        // Each row of a list or lazy stack keeps a box of its own, for the page to see it in view.
        rowBox_ = e.rows.has_value();
        // A placeholder sizes itself by what the page measured for this stack's rows, and those
        // measures are named by the rows action. Without such an action it is drawn without a
        // size.
        if (!c.built) rowsId_ = e.actions.rows;
        element(c, axis);
    }
    rowBox_ = false;
}

// Draws one layer: the window's content directly, any other kind as a backdrop and a panel holding
// the content. Each call uses its own Renderer, but all of them append to the same text and list
// of pieces, so the offsets count from the start of the whole window.
void renderLayer(std::string& out, const Layer& layer, std::size_t index, bool top,
                 std::vector<WindowDrawing::Piece>* pieces) {
    std::size_t piece = 0;
    if (pieces) {
        piece = pieces->size();
        // Layers have no view path, so their key is made from their position. The leading control
        // character sets it apart from a path of plain text. The parent is -1, as layers are the
        // outermost pieces.
        pieces->push_back({pathKey("\x01layer" + std::to_string(index)), static_cast<std::uint32_t>(out.size()), 0, 0, -1});
    }
    const char* cls = "layer window";
    switch (layer.kind) {
        case LayerKind::window: cls = "layer window"; break;
        case LayerKind::sheet: cls = "layer sheet"; break;
        case LayerKind::fullScreenCover: cls = "layer cover"; break;
        case LayerKind::alert: cls = "layer alert"; break;
        case LayerKind::confirmationDialog: cls = "layer dialog"; break;
    }
    out += "<div class=\"";
    out += cls;
    out += "\" data-layer=\"";
    out += std::to_string(index);
    out += '"';
    if (pieces) {
        out += " data-k=\"";
        appendKey(out, pieces->back().key);
        out += '"';
    }
    if (layer.kind == LayerKind::alert || layer.kind == LayerKind::confirmationDialog) out += " role=\"alertdialog\"";
    // Layers under the top one stay drawn, but inert makes the browser ignore clicks and focus in
    // them. Host::perform refuses actions on covered layers in the same way.
    if (!top) out += " inert";
    out += '>';
    Renderer r(out, pieces);
    r.parent = pieces ? static_cast<std::int32_t>(piece) : -1;
    if (layer.kind == LayerKind::window) {
        r.element(layer.content, ParentAxis::column);
    } else {
        out += "<div class=\"backdrop\"";
        // A tap beside the panel closes the layer. Without a dismiss action the backdrop carries
        // no target, so the person has to choose something in the panel.
        if (!layer.dismissAction.empty()) {
            out += " data-tap=\"";
            appendEscapedHTML(out, layer.dismissAction);
            out += '"';
        }
        out += "></div><div class=\"panel\"";
        std::string st;
        if (layer.background) {
            st += "background-color:";
            color(st, *layer.background);
            st += ';';
        }
        if (layer.cornerRadius) {
            st += "border-radius:";
            px(st, *layer.cornerRadius);
            st += ';';
        }
        if (!st.empty()) {
            out += " data-style=\"";
            appendEscapedHTML(out, st);
            out += '"';
        }
        out += '>';
        r.element(layer.content, ParentAxis::column);
        out += "</div>";
    }
    out += "</div>";
    if (pieces) {
        auto& p = (*pieces)[piece];
        p.end = static_cast<std::uint32_t>(out.size());
        p.after = static_cast<std::uint32_t>(pieces->size());
    }
}

// False when a key repeats (two views with one identity): the page could not tell which of
// them a change is for.
bool uniqueKeys(const std::vector<WindowDrawing::Piece>& pieces) {
    std::vector<std::uint64_t> keys;
    keys.reserve(pieces.size());
    for (const auto& p : pieces) keys.push_back(p.key);
    // Sorts a copy, as the order of the pieces themselves carries their nesting. Equal keys then
    // stand next to each other.
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

}  // namespace

// The window as plain text, without keys or pieces. The last layer in the tree is the top one.
std::string renderHTML(const RenderedTree& tree) {
    std::string out;
    out.reserve(64 * 1024);
    for (std::size_t i = 0; i < tree.layers.size(); ++i)
        renderLayer(out, tree.layers[i], i, i + 1 == tree.layers.size(), nullptr);
    return out;
}

// Same markup as renderHTML, with a data-k key on the outermost tag of each view, a list of
// pieces, and a note whether the keys are unique. Two of these drawings are what diffWindows
// compares.
WindowDrawing drawWindow(const RenderedTree& tree) {
    WindowDrawing d;
    d.html.reserve(96 * 1024);
    d.pieces.reserve(1024);
    for (std::size_t i = 0; i < tree.layers.size(); ++i)
        renderLayer(d.html, tree.layers[i], i, i + 1 == tree.layers.size(), &d.pieces);
    d.uniqueKeys = uniqueKeys(d.pieces);
    return d;
}

namespace {

// A view into the drawing's own text, so it is valid only as long as that drawing is alive and
// unchanged.
std::string_view pieceText(const WindowDrawing& d, std::uint32_t start, std::uint32_t end) {
    return std::string_view(d.html).substr(start, end - start);
}

// Walks two drawings in step and collects the pieces of the new one that have to be sent. It holds
// references only, so both drawings and the patch must outlive it.
struct Differ {
    const WindowDrawing& before;
    const WindowDrawing& after;
    std::vector<WindowPatch::Piece>& patch;
    std::size_t bytes = 0;

    // The pieces directly inside [first, last) of the pieces (their parent's descendants).
    static std::vector<std::uint32_t> children(const WindowDrawing& d, std::uint32_t first, std::uint32_t last) {
        std::vector<std::uint32_t> out;
        // Pieces are listed in the order they were opened, so jumping to "after" skips everything
        // nested in one. If piece 1 holds piece 2 and has after = 3, the range from 1 to 4 gives
        // the children 1 and 3.
        for (std::uint32_t i = first; i < last; i = d.pieces[i].after) out.push_back(i);
        return out;
    }
    // Same children (by key, in order) and the same html around them.
    bool sameShell(std::uint32_t bStart, std::uint32_t bEnd, const std::vector<std::uint32_t>& bKids, std::uint32_t aStart,
                   std::uint32_t aEnd, const std::vector<std::uint32_t>& aKids) const {
        // The shell is the text of a piece with its children cut out: before the first, between
        // each two and after the last. A child that was added, removed or moved makes this false,
        // so its parent is replaced as a whole.
        if (bKids.size() != aKids.size()) return false;
        std::uint32_t b = bStart, a = aStart;
        for (std::size_t i = 0; i < aKids.size(); ++i) {
            const auto& bp = before.pieces[bKids[i]];
            const auto& ap = after.pieces[aKids[i]];
            if (bp.key != ap.key || pieceText(before, b, bp.start) != pieceText(after, a, ap.start)) return false;
            b = bp.end;
            a = ap.end;
        }
        return pieceText(before, b, bEnd) == pieceText(after, a, aEnd);
    }
    // Pairs the children by position. That is sound only after sameShell() has found equal counts
    // and equal keys.
    void compareChildren(const std::vector<std::uint32_t>& bKids, const std::vector<std::uint32_t>& aKids) {
        for (std::size_t i = 0; i < aKids.size(); ++i) compare(bKids[i], aKids[i]);
    }
    // Finds the smallest pieces to replace. Equal text needs nothing. If only the children differ,
    // each is looked at in turn. If the piece's own tag or text changed, the whole piece is taken,
    // children included. A changed label in an otherwise equal window thus yields just the label's
    // piece.
    void compare(std::uint32_t b, std::uint32_t a) {
        const auto& bp = before.pieces[b];
        const auto& ap = after.pieces[a];
        if (pieceText(before, bp.start, bp.end) == pieceText(after, ap.start, ap.end)) return;
        auto bKids = children(before, b + 1, bp.after);
        auto aKids = children(after, a + 1, ap.after);
        if (sameShell(bp.start, bp.end, bKids, ap.start, ap.end, aKids)) {
            compareChildren(bKids, aKids);
            return;
        }
        patch.push_back({ap.key, pieceText(after, ap.start, ap.end)});
        bytes += ap.end - ap.start;
    }
};

}  // namespace

// Three outcomes: an empty patch means nothing changed, a filled one lists the pieces to replace,
// and no value means the whole window must be sent.
std::optional<WindowPatch> diffWindows(const WindowDrawing& before, const WindowDrawing& after) {
    WindowPatch result;
    if (before.html == after.html) return result;
    // Comes after the test for equal text, so an unchanged window gives an empty patch even when
    // keys repeat.
    if (!before.uniqueKeys || !after.uniqueKeys) return std::nullopt;
    Differ differ{before, after, result.pieces};
    // The outermost pieces are the layers. Opening or closing a sheet changes their number, so the
    // shells differ and the window is sent whole.
    auto bTop = Differ::children(before, 0, static_cast<std::uint32_t>(before.pieces.size()));
    auto aTop = Differ::children(after, 0, static_cast<std::uint32_t>(after.pieces.size()));
    if (!differ.sameShell(0, static_cast<std::uint32_t>(before.html.size()), bTop, 0,
                          static_cast<std::uint32_t>(after.html.size()), aTop))
        return std::nullopt;
    // In a window of 100,000 bytes, pieces adding up to 50,000 are still sent as a patch, and one
    // byte more sends the window.
    differ.compareChildren(bTop, aTop);
    // Pieces about as large as the window are better sent as the window.
    if (differ.bytes * 2 > after.html.size()) return std::nullopt;
    return result;
}

// Writes a fixed number of hex digits from the right, zeros in front, so every key in the page has
// the same length. Bits above those digits would be lost, which is why pathKey() cuts its result
// to the same width.
void appendKey(std::string& out, std::uint64_t key) {
    static const char* digits = "0123456789abcdef";
    char text[keyDigits];
    for (int i = keyDigits - 1; i >= 0; --i, key >>= 4) text[i] = digits[key & 15];
    out.append(text, keyDigits);
}

// Hashes the path byte by byte, so one identity gives the same key in every drawing and the page
// can find the tag again.
std::uint64_t pathKey(std::string_view path) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    // Keeps the lowest 4 bits for each digit of a key. keyDigits has to stay below 16, as a shift
    // by 64 is undefined. Different paths may share a key; uniqueKeys() notices this and
    // diffWindows then falls back to the whole window.
    return h & ((std::uint64_t{1} << (4 * keyDigits)) - 1);
}

}  // namespace platform::ui

/*
 * Maps symbol names to ready-made inline SVG strings. On first use the table is built from shared
 * outline constants and one-off paths, and a last pass wraps each drawing in the same svg element.
 * The lookup functions at the end read that one table, so a name is known exactly when it has a
 * drawing there. The views they return point into static storage that stays unchanged once built.
 */
#include "platform/ui/Symbols.h"

#include <algorithm>
#include <map>

namespace platform::ui {

namespace {

// Shapes drawn with a 2-unit round stroke in the current colour; `F` marks a solid part.
#define F " fill=\"currentColor\""

// This outline is a finished element, as are sunRays, lockShackle and micStand. The other shape
// constants stop after their last attribute with the tag still open, so that one constant serves
// both the plain and the solid form: whoever uses it must add the tag's end, with F before it for
// solid.
constexpr std::string_view eyeOutline = "<path d=\"M2 12s3.6-6.5 10-6.5S22 12 22 12s-3.6 6.5-10 6.5S2 12 2 12z\"/>";
constexpr std::string_view starOutline =
    "<path d=\"M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z\"";
constexpr std::string_view heartOutline =
    "<path d=\"M12 20s-7.6-4.6-9.1-9.5C2 7.2 4.3 4.5 7.3 4.5c2 0 3.5 1.1 4.7 2.8 1.2-1.7 2.7-2.8 4.7-2.8 3 0 5.3 2.7 4.4 6C19.6 15.4 12 20 12 20z\"";
constexpr std::string_view thumbOutline =
    "<path d=\"M7 10.5h-3v9.5h3zM7 10.5l4.2-7c1.6 0 2.6 1.2 2.2 2.8L12.7 9.5H19a2 2 0 0 1 2 2.3l-1.2 6.5a2 2 0 0 1-2 1.7H7\"";
constexpr std::string_view sunRays =
    "<path d=\"M12 2v2.5M12 19.5V22M2 12h2.5M19.5 12H22M4.9 4.9l1.8 1.8M17.3 17.3l1.8 1.8M4.9 19.1l1.8-1.8M17.3 6.7l1.8-1.8\"/>";
constexpr std::string_view playShape = "<path d=\"M7 4.5v15l12.5-7.5z\"";
constexpr std::string_view pauseBars =
    "<rect x=\"6\" y=\"4.5\" width=\"3.5\" height=\"15\" rx=\"1\"";
constexpr std::string_view pauseBar2 = "<rect x=\"14.5\" y=\"4.5\" width=\"3.5\" height=\"15\" rx=\"1\"";
constexpr std::string_view lockBody = "<rect x=\"5\" y=\"10.5\" width=\"14\" height=\"10.5\" rx=\"2\"";
constexpr std::string_view lockShackle = "<path d=\"M8 10.5V7a4 4 0 0 1 8 0v3.5\"/>";
constexpr std::string_view micBody = "<rect x=\"9\" y=\"2.5\" width=\"6\" height=\"11.5\" rx=\"3\"";
// The arc hangs from (5.5, 11) to (18.5, 11) with radius 6.5, so its lowest point is y 17.5, where
// the stem starts.
constexpr std::string_view micStand = "<path d=\"M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7\"/>";
constexpr std::string_view circleShape = "<circle cx=\"12\" cy=\"12\" r=\"9\"";

std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) out += p;
    return out;
}

// The static is filled by a lambda called on the spot, which C++ runs once even when several
// threads arrive together; afterwards the table is const. Keys are views, not copies, so names
// must be string literals or other storage that outlives the table.
const std::map<std::string_view, std::string>& drawings() {
    static const std::map<std::string_view, std::string> table = [] {
        std::map<std::string_view, std::string> t;
        // emplace keeps an entry that is already there, so adding a name a second time changes
        // nothing.
        auto add = [&t](std::string_view name, std::string body) { t.emplace(name, std::move(body)); };
        add("xmark", "<path d=\"M6 6l12 12M18 6L6 18\"/>");
        add("xmark.circle", join({circleShape, "/><path d=\"M9 9l6 6M15 9l-6 6\"/>"}));
        // F starts with a space, so it can directly follow the last attribute of circleShape. The
        // cross gets its own white stroke because in the inherited current colour it would vanish
        // against the solid disc.
        add("xmark.circle.fill", join({circleShape, F "/><path d=\"M9 9l6 6M15 9l-6 6\" stroke=\"#fff\"/>"}));
        add("plus", "<path d=\"M12 5v14M5 12h14\"/>");
        add("minus", "<path d=\"M5 12h14\"/>");
        add("checkmark", "<path d=\"M5 12.5l4.5 4.5L19 7\"/>");
        add("checkmark.circle", join({circleShape, "/><path d=\"M8 12.5l2.8 2.8L16 9.5\"/>"}));
        add("checkmark.circle.fill", join({circleShape, F "/><path d=\"M8 12.5l2.8 2.8L16 9.5\" stroke=\"#fff\"/>"}));
        add("chevron.right", "<path d=\"M9 5l7 7-7 7\"/>");
        add("chevron.left", "<path d=\"M15 5l-7 7 7 7\"/>");
        add("chevron.down", "<path d=\"M5 9l7 7 7-7\"/>");
        add("chevron.up", "<path d=\"M5 15l7-7 7 7\"/>");
        add("arrow.left", "<path d=\"M20 12H4M10 6l-6 6 6 6\"/>");
        add("arrow.right", "<path d=\"M4 12h16M14 6l6 6-6 6\"/>");
        add("arrow.up", "<path d=\"M12 20V4M6 10l6-6 6 6\"/>");
        add("arrow.down", "<path d=\"M12 4v16M6 14l6 6 6-6\"/>");
        add("arrow.turn.up.right", "<path d=\"M5 20v-5.5A5.5 5.5 0 0 1 10.5 9H20M15 4l5 5-5 5\"/>");
        add("magnifyingglass", "<circle cx=\"10.5\" cy=\"10.5\" r=\"6.5\"/><path d=\"M15.5 15.5L21 21\"/>");
        add("eye", join({eyeOutline, "<circle cx=\"12\" cy=\"12\" r=\"3\"/>"}));
        add("eye.slash", join({eyeOutline, "<circle cx=\"12\" cy=\"12\" r=\"3\"/><path d=\"M4 3.5l16 17\"/>"}));
        add("waveform", "<path d=\"M3 10.5v3M7 7v10M11 3.5v17M15 7.5v9M19 10v4M21.5 11.5v1\"/>");
        add("trash", "<path d=\"M4 7h16M9.5 7V4h5v3M6 7l1 13.5h10L18 7M10 11v6M14 11v6\"/>");
        add("star", join({starOutline, "/>"}));
        add("star.fill", join({starOutline, F "/>"}));
        add("heart", join({heartOutline, "/>"}));
        add("heart.fill", join({heartOutline, F "/>"}));
        add("hand.thumbsup", join({thumbOutline, "/>"}));
        add("hand.thumbsup.fill", join({thumbOutline, F "/>"}));
        add("square.and.arrow.up", "<path d=\"M12 3v12M8 7l4-4 4 4M8.5 10H6v11h12V10h-2.5\"/>");
        add("doc.on.doc",
            "<rect x=\"8.5\" y=\"8\" width=\"11.5\" height=\"13\" rx=\"2\"/>"
            "<path d=\"M15.5 8V5a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h2.5\"/>");
        add("shield", "<path d=\"M12 3l8 3v6c0 4.6-3.4 8-8 9.2C7.4 20 4 16.6 4 12V6z\"/>");
        add("phone",
            "<path d=\"M5 3.5h3.5l2 5-2.4 1.6a11 11 0 0 0 5.8 5.8l1.6-2.4 5 2v3.5a2 2 0 0 1-2 2A17 17 0 0 1 3 5.5a2 2 0 0 1 2-2z\"/>");
        // lockShackle comes after the end of lockBody's tag, as a sibling element. In the solid
        // form F therefore fills the body alone and the shackle remains a line.
        add("lock", join({lockBody, "/>", lockShackle}));
        add("lock.fill", join({lockBody, F "/>", lockShackle}));
        add("house", "<path d=\"M3 11l9-8 9 8M5.5 9v12h5v-6.5h3V21h5V9\"/>");
        // Turning the inherited stroke off keeps each dot at radius 1.7; the 2-unit stroke would
        // add 1 unit all round and make it 2.7.
        add("ellipsis",
            "<circle cx=\"5\" cy=\"12\" r=\"1.7\"" F " stroke=\"none\"/><circle cx=\"12\" cy=\"12\" r=\"1.7\"" F
            " stroke=\"none\"/><circle cx=\"19\" cy=\"12\" r=\"1.7\"" F " stroke=\"none\"/>");
        add("bubble.left", "<path d=\"M6 4h12a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3h-8l-5 4v-4.2A3 3 0 0 1 3 14V7a3 3 0 0 1 3-3z\"/>");
        add("bell", "<path d=\"M6 16.5V11a6 6 0 0 1 12 0v5.5l2 2H4zM10 21h4\"/>");
        add("sun.max", join({"<circle cx=\"12\" cy=\"12\" r=\"4\"/>", sunRays}));
        add("sun.max.fill", join({"<circle cx=\"12\" cy=\"12\" r=\"4\"" F "/>", sunRays}));
        // The final 0.01-unit line is the dot of the question mark: the round caps of the stroke
        // turn it into a spot about 2 units wide.
        add("questionmark.circle",
            join({circleShape, "/><path d=\"M9.5 9.5a2.5 2.5 0 1 1 3.6 2.2c-.7.4-1.1 1-1.1 1.8v.5M12 17h.01\"/>"}));
        add("info.circle", join({circleShape, "/><path d=\"M12 11v6M12 7.5h.01\"/>"}));
        add("play", join({playShape, "/>"}));
        add("play.fill", join({playShape, F "/>"}));
        add("pause", join({pauseBars, "/>", pauseBar2, "/>"}));
        add("pause.fill", join({pauseBars, F "/>", pauseBar2, F "/>"}));
        add("stop.fill", "<rect x=\"5.5\" y=\"5.5\" width=\"13\" height=\"13\" rx=\"2\"" F "/>");
        add("mic", join({micBody, "/>", micStand}));
        add("mic.fill", join({micBody, F "/>", micStand}));
        add("calendar", "<rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" rx=\"2\"/><path d=\"M3.5 10h17M8 3v4M16 3v4\"/>");
        add("gearshape",
            "<circle cx=\"12\" cy=\"12\" r=\"3\"/><circle cx=\"12\" cy=\"12\" r=\"7\"/>"
            "<path d=\"M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9L7 7M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1\"/>");
        add("person", "<circle cx=\"12\" cy=\"8\" r=\"4\"/><path d=\"M4 21a8 8 0 0 1 16 0\"/>");
        add("person.fill", "<circle cx=\"12\" cy=\"8\" r=\"4\"" F "/><path d=\"M4 21a8 8 0 0 1 16 0z\"" F "/>");
        add("envelope", "<rect x=\"3\" y=\"5\" width=\"18\" height=\"14\" rx=\"2\"/><path d=\"M3.5 7l8.5 6 8.5-6\"/>");
        add("circle", join({circleShape, "/>"}));
        add("circle.fill", join({circleShape, F "/>"}));
        add("square.and.pencil", "<path d=\"M11 4H5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h13a2 2 0 0 0 2-2v-6M18 3l3 3-9 9H9v-3z\"/>");
        add("pencil", "<path d=\"M16 3.5l4.5 4.5L8 20.5H3.5V16z\"/>");
        add("photo", "<rect x=\"3\" y=\"4.5\" width=\"18\" height=\"15\" rx=\"2\"/><circle cx=\"9\" cy=\"10\" r=\"2\"/><path d=\"M3 17l5-4.5 4 3.5 3-2.5 6 5\"/>");
        add("camera", "<path d=\"M3 8a2 2 0 0 1 2-2h2.5L9 3.5h6L16.5 6H19a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z\"/><circle cx=\"12\" cy=\"13\" r=\"3.5\"/>");
        add("speaker.wave.2", "<path d=\"M4 9.5h3.5L12 5v14l-4.5-4.5H4zM15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11\"/>");
        add("arrow.clockwise", "<path d=\"M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4v5h-5\"/>");
        add("exclamationmark.triangle", "<path d=\"M12 3.5l9.5 16.5h-19zM12 10v4.5M12 17.5h.01\"/>");
        add("link", "<path d=\"M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1 1M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1-1\"/>");
        // Runs after the last add, so each body is wrapped once; one added below this loop would
        // stay a bare fragment. The wrapper sets fill to none, which F overrides on single
        // elements, and gives no width or height, so the size has to come from outside the markup.
        for (auto& [name, body] : t)
            body = "<svg class=\"symsvg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                   "stroke-linecap=\"round\" stroke-linejoin=\"round\" aria-hidden=\"true\">" +
                   body + "</svg>";
        return t;
    }();
    return table;
}

#undef F

}  // namespace

// Uses find, so a missing name is not added to the table. The fallback is a complete element kept
// out of the table, so that isKnownSymbol and knownSymbols do not report it.
std::string_view symbolSvg(std::string_view name) {
    static const std::string unknown =
        "<svg class=\"symsvg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" "
        "aria-hidden=\"true\"><rect x=\"5\" y=\"5\" width=\"14\" height=\"14\" rx=\"3\" stroke-dasharray=\"2.5 2\" "
        "opacity=\".5\"/></svg>";
    const auto& t = drawings();
    auto it = t.find(name);
    return it == t.end() ? std::string_view(unknown) : std::string_view(it->second);
}

bool isKnownSymbol(std::string_view name) { return drawings().contains(name); }

// The order comes from the map's comparison of names, in which a prefix sorts first: star before
// star.fill. The vector is new on each call, but its views point at the names the table uses as
// keys.
std::vector<std::string_view> knownSymbols() {
    std::vector<std::string_view> out;
    for (const auto& [name, body] : drawings()) out.push_back(name);
    return out;
}

}  // namespace platform::ui

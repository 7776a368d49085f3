// The HTML renderer: hostile text renders inert, controls carry their action ids.

#include "platform/observe/Published.h"
#include "platform/ui/Bar.h"
#include "platform/ui/Driver.h"
#include "platform/ui/HtmlRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;

namespace {

// The members are built in the order they are declared, and each needs the one above it: the loop
// takes the clock and the host takes the loop. They are destroyed in the reverse order, so the
// host goes before the loop it was given.
struct Fixture {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    ui::Host host{loop};

    // Sets the view as the root, renders once and turns that tree into markup. A test may call it
    // again on the same fixture to swap the screen, and may read host.tree() afterwards to compare
    // the markup with the elements it was drawn from.
    std::string html(ui::View v) {
        host.setRoot(std::move(v));
        return ui::renderHTML(*host.render());
    }
};

TEST(EscapeHtml, MakesTextSafeForContentAndQuotedAttributes) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    // Each byte that is not part of valid UTF-8 gets its own replacement character. In a C3 ( FF,
    // C3 needs a continuation byte and ( is none, so C3 and FF are replaced and ( stays; the three
    // surrogate bytes give three replacements. The control case passes its length of 4 because a
    // plain C string would end at the NUL. Its expected text is split before the b because b is a
    // hex digit and would join the \xBD escape.
    for (const Case& c : {
             Case{"markup", "<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
             Case{"quotes", R"(a"b'c`d)", "a&quot;b&#39;c&#96;d"},
             Case{"entities stay text", "&amp; &lt;", "&amp;amp; &amp;lt;"},
             Case{"emoji and accents pass", "\xF0\x9F\x98\x8A caf\xC3\xA9", "\xF0\x9F\x98\x8A caf\xC3\xA9"},
             Case{"new lines kept", "a\nb\tc", "a\nb\tc"},
             Case{"control characters replaced", std::string("a\0b\x1b", 4), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
             Case{"broken UTF-8 replaced", "a\xC3(\xFF", "a\xEF\xBF\xBD(\xEF\xBF\xBD"},
             Case{"overlong slash replaced", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
             Case{"surrogate replaced", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
             Case{"truncated at the end", "ok\xE2\x82", "ok\xEF\xBF\xBD\xEF\xBF\xBD"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::escapeHTML(c.in), c.out);
    }
}

// Scans the markup: every tag must be one we write and every attribute one we set, each with a
// properly quoted value. Hostile text that broke out of its place would show up as a stray tag
// or attribute.
::testing::AssertionResult onlyOurMarkup(const std::string& html) {
    // Both sets are allow lists. When the renderer starts to write a new tag or attribute, add it
    // here, or the tests that call this function fail with a stray tag or a stray attribute.
    static const std::set<std::string> tags = {"div", "span", "button", "input", "textarea", "img", "label", "hr", "a", "progress",
                                                 "strong", "em", "s", "code", "svg", "path", "circle", "rect", "ellipse"};
    static const std::set<std::string> attributes = {
        "class", "data-style", "data-layout", "data-ident", "data-tap", "data-input", "data-focus", "data-drag",
        "data-long", "data-drag-min", "data-min", "data-max", "tabindex", "data-on", "data-epoch", "data-layer", "data-anim", "data-loop", "type", "value",
        "placeholder", "autocomplete", "disabled", "checked", "role", "aria-label", "aria-checked", "src", "alt",
        "href", "target", "rel", "inert", "max", "data-submit", "inputmode",
        // Extras: motion, sizes, menus, and our own symbol drawings.
        "data-anim", "data-tr", "data-key", "data-k", "data-size", "data-playing", "hidden", "viewBox", "fill", "stroke",
        "stroke-width", "stroke-linecap", "stroke-linejoin", "stroke-dasharray", "aria-hidden", "opacity", "d", "cx",
        "cy", "r", "x", "y", "width", "height", "rx",
        // Rows in view, outlines and bars.
        "data-rows", "overflow", "stroke-miterlimit", "stroke-dashoffset", "pathLength", "ry", "fill-opacity"};
    std::size_t pos = 0;
    while ((pos = html.find('<', pos)) != std::string::npos) {
        // Takes the first > even if it stands inside a quoted value, so the scan relies on values
        // having > escaped. A raw one would cut the tag short and be reported as an unterminated
        // attribute.
        std::size_t end = html.find('>', pos);
        if (end == std::string::npos) return ::testing::AssertionFailure() << "unclosed tag at " << pos;
        std::string tag = html.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        if (!tag.empty() && tag.back() == '/') tag.pop_back();  // a self-closed SVG shape
        if (!tag.empty() && tag[0] == '/') {
            if (!tags.contains(tag.substr(1))) return ::testing::AssertionFailure() << "stray closing tag " << tag;
            continue;
        }
        // A tag without attributes has no space, so i is npos, the whole tag is its name and the
        // attribute loop is skipped.
        std::size_t i = tag.find(' ');
        std::string name = tag.substr(0, i);
        if (!tags.contains(name)) return ::testing::AssertionFailure() << "stray tag <" << name << ">";
        while (i != std::string::npos && i < tag.size()) {
            while (i < tag.size() && tag[i] == ' ') ++i;
            if (i >= tag.size()) break;
            // A name ends at an equals sign, at a space, or at the end of the tag. The last two
            // are attributes without a value, such as disabled or checked, and need no quotes.
            std::size_t nameEnd = tag.find_first_of("= ", i);
            std::string attr = tag.substr(i, nameEnd == std::string::npos ? std::string::npos : nameEnd - i);
            if (!attributes.contains(attr)) return ::testing::AssertionFailure() << "stray attribute " << attr << " in <" << tag << ">";
            if (nameEnd == std::string::npos) break;
            if (tag[nameEnd] == ' ') {
                i = nameEnd;
                continue;
            }
            // In a href="x" the name ends at index 6, so the quote must be at 7, the value starts
            // at 8 and the search for the closing quote starts there. It finds index 9, and the
            // next round begins at 10, the end of the tag.
            if (nameEnd + 1 >= tag.size() || tag[nameEnd + 1] != '"')
                return ::testing::AssertionFailure() << "unquoted attribute " << attr;
            std::size_t close = tag.find('"', nameEnd + 2);
            if (close == std::string::npos) return ::testing::AssertionFailure() << "unterminated attribute " << attr;
            // Goes on right behind the closing quote, whether or not a space follows. If a value
            // ended early at a quote of its own, the rest of it is read as attribute names here
            // and checked against the list.
            i = close + 1;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(RenderHtml, TextFromOutsideRendersInertWhereverItGoes) {
    const std::string longWord(5000, 'w');
    // The entries aim at different places: element content, a double-quoted value, a single-quoted
    // value, and closing tags followed by an element with an invented action id. The emoji
    // sequence, the broken UTF-8 and the long word are there to show what happens to odd but
    // harmless text.
    const std::vector<std::string> hostile = {
        "<script>window.pwned=1</script>",
        "\"><img src=x onerror=alert(1)>",
        "' onmouseover='alert(1)",
        "</span></div><div data-tap=\"0000000000000000\">",
        "\xF0\x9F\x98\x8A\xF0\x9F\x8F\xBD\xE2\x80\x8D\xE2\x99\x80\xEF\xB8\x8F",
        "bad \xC3( utf8",
        longWord,
    };
    for (const auto& text : hostile) {
        SCOPED_TRACE(text.substr(0, 40));
        // Starts as true so that the alert is already presented in the one render made below, and
        // its title, button and message are checked too.
        auto shown = std::make_shared<observe::Published<bool>>(true);
        auto value = std::make_shared<observe::Published<std::string>>(text);
        Fixture f;
        // The same string goes in as label, identifier, prompt, field value, image and symbol
        // name, web view argument, colour name and font name, because each may be written to a
        // different spot in the markup. A new view that takes text from outside belongs in this
        // list.
        std::string html = f.html(
            ui::VStack({
                ui::Text(ui::Verbatim{text}).accessibilityIdentifier(text),
                ui::TextField(ui::Prompt(ui::Verbatim{text}), ui::Binding<std::string>::to(*value)),
                ui::TextEditor(ui::Binding<std::string>::to(*value)),
                ui::Button(ui::Verbatim{text}, [] {}),
                ui::Image(ui::Asset{text}),
                ui::Image(ui::Symbol{text}),
                ui::WebView(text),
                ui::Text("x").foreground(ui::Color::asset(text)).font(ui::Font::custom(text, 12)),
                ui::Toggle(ui::Verbatim{text}, ui::Binding<bool>::constant(true)),
                ui::DatePicker(ui::Verbatim{text}, ui::Binding<platform::Date>::constant(platform::Date{})),
            })
                .alert(ui::Verbatim{text}, ui::Binding<bool>::to(*shown), {ui::AlertButton::cancel(ui::Verbatim{text})},
                       ui::Verbatim{text}));
        EXPECT_TRUE(onlyOurMarkup(html));
        EXPECT_EQ(html.find("<script"), std::string::npos);
        EXPECT_EQ(html.find("javascript"), std::string::npos);
        // Only these two entries can be looked for unchanged. Each of the others holds at least
        // one character that escaping rewrites: an angle bracket, a quote or a broken byte. The
        // emoji entry is picked by its first byte, F0, which no other entry starts with.
        if (text == longWord || text[0] == '\xF0') {
            EXPECT_NE(html.find(text), std::string::npos);  // long words and emoji pass unchanged
        }
    }
}

// In a column, a vertical scroll view takes the height left over; a sideways strip takes only
// its content's height, so the views below it keep their room.
TEST(RenderHtml, ASidewaysStripIsAsTallAsItsContent) {
    Fixture f;
    const std::string html = f.html(ui::VStack({ui::ScrollView(ui::HStack({ui::Text("Strip")}), ui::Axis::horizontal, false),
                                                ui::ScrollView(ui::VStack({ui::Text("Panel")}))}));
    const auto strip = html.find("scroll sh");
    const auto panel = html.find("scroll sv");
    // Both positions must be found before the tags are cut out, since substr throws when it is
    // given npos as its start.
    ASSERT_NE(strip, std::string::npos);
    ASSERT_NE(panel, std::string::npos);
    // Cuts from the class value to the end of the same tag. Searching the whole page for flex:1
    // would prove nothing, because the panel is expected to have it while the strip must not.
    const std::string stripTag = html.substr(strip, html.find('>', strip) - strip);
    const std::string panelTag = html.substr(panel, html.find('>', panel) - panel);
    EXPECT_EQ(stripTag.find("flex:1"), std::string::npos) << stripTag;
    EXPECT_NE(panelTag.find("flex:1"), std::string::npos) << panelTag;
}

TEST(RenderHtml, AssetNamesNeverLeaveTheirRoutes) {
    Fixture f;
    std::string html = f.html(ui::VStack({
        ui::Image(ui::Asset{"../../etc/passwd"}),
        ui::Image(ui::Asset{"Logo"}),
        ui::Image(ui::ImageData{"image/svg+xml", "<svg onload=alert(1)>"}),
        ui::Text("a").foreground(ui::Color::asset("x);background:url(//evil.example)")),
        ui::Text("b").foreground(ui::Color::asset("Beige1").opacity(0.5)),
    }));
    EXPECT_NE(html.find("src=\"/images/Logo.svg\""), std::string::npos);
    // These look for short fragments rather than the full names, so a name that was only partly
    // stripped before being written would still fail.
    EXPECT_EQ(html.find("passwd"), std::string::npos);
    EXPECT_EQ(html.find("onload"), std::string::npos);
    EXPECT_EQ(html.find("evil"), std::string::npos);
    // An opacity of 0.5 becomes 50% of the colour mixed with transparent; the colour itself is a
    // variable with a fallback value.
    EXPECT_NE(html.find("color-mix(in srgb,var(--c-Beige1,#9A9A9A) 50%,transparent)"), std::string::npos);
}

// A list whose rows bring their own insets asks for bare rows (no inset, no separator) and may
// hide its scroll bar; any other list keeps the default rows.
TEST(RenderHtml, ListsTakeBareRowsAndHiddenIndicatorsWhenAsked) {
    Fixture f;
    std::string html = f.html(ui::VStack({ui::List({ui::Text("a")}).trait("listRows", "bare").trait("showsIndicators", "false"),
                                          ui::List({ui::Text("b")}).trait("listRows", "plain")}));
    EXPECT_NE(html.find("class=\"list bare noind\""), std::string::npos) << html;
    // The closing quote right after list matters: the first list's class goes on with bare noind
    // and cannot match, so this can only be met by the second list, whose listRows value is
    // something other than bare.
    EXPECT_NE(html.find("class=\"list\""), std::string::npos) << html;
}

TEST(RenderHtml, ControlsCarryTheirActionsAndTheirState) {
    Fixture f;
    auto shown = std::make_shared<observe::Published<bool>>(false);
    std::string html = f.html(ui::VStack({
        ui::Button("Enabled", [] {}),
        ui::Button("Off", [] {}).disabled(),
        ui::TextField("Name", ui::Binding<std::string>::constant("Ada")),
        ui::Toggle("On", ui::Binding<bool>::constant(true)),
    }));
    // The first layer's content is the stack itself, so its children follow the order of the views
    // above and index 0 is the enabled button. These references point into the tree of the last
    // render, so they are used before the next call to html renders again.
    const auto& window = f.host.tree()->layers[0].content;
    const auto& enabled = window.children[0];
    EXPECT_NE(html.find("data-tap=\"" + enabled.actions.tap + "\""), std::string::npos);
    EXPECT_NE(html.find(" disabled>"), std::string::npos);
    EXPECT_NE(html.find("value=\"Ada\""), std::string::npos);
    EXPECT_NE(html.find(" checked>"), std::string::npos);
    // The window is the only layer, so it is not inert.
    EXPECT_EQ(html.find(" inert"), std::string::npos);

    // Opening the sheet adds a second layer. The one below must then be inert, while the sheet's
    // tag has to close directly after data-layer="1", which shows that nothing, inert included,
    // follows it.
    shown->set(true);
    html = f.html(ui::Text("under").sheet(ui::Binding<bool>::to(*shown), [] { return ui::Text("over"); }));
    EXPECT_NE(html.find("data-layer=\"0\" inert"), std::string::npos);
    EXPECT_NE(html.find("class=\"layer sheet\" data-layer=\"1\">"), std::string::npos);
}

// Every action id of every element a person can see, in tree order.
void actionIds(const ui::Element& e, std::vector<std::string>& out) {
    // Returns before looking at children or decorations, so a hidden element takes its whole
    // subtree out of the list.
    if (!e.visible) return;
    // An empty id means the element has no such action. An action kind added to the elements must
    // be added here as well, or its ids are never looked for in the page.
    for (const auto* id : {&e.actions.tap, &e.actions.input, &e.actions.focus, &e.actions.drag, &e.actions.submit,
                           &e.actions.longPress})
        if (!id->empty()) out.push_back(*id);
    for (const auto& c : e.children) actionIds(c, out);
    for (const auto& d : e.decorations) actionIds(d, out);
}

TEST(RenderHtml, EveryTargetOfTheTreeReachesThePage) {
    Fixture f;
    observe::Published<bool> on{false};
    // Draws the label and a circle with its own tap, and puts no tap on the row. This makes it
    // possible to check below that a styled toggle adds one target, not two.
    ui::ToggleStyle switchStyle = [](const ui::ToggleConfiguration& c) {
        return ui::HStack({c.label, ui::Circle().fill(ui::Color::white()).onTapGesture([] {}).frame(50, 29)});
    };
    std::string html = f.html(ui::VStack({
        ui::Text("Tap me").onTapGesture([] {}),
        ui::Text("Hold me").onLongPressGesture([] {}).padding(4),
        ui::ColorView(ui::Color::clear()).gesture(ui::DragGesture{0, [](const ui::DragValue&) {}, {}}).frame(200, 20),
        ui::Text("Card").overlay(ui::Text("Badge").onTapGesture([] {})),
        ui::Toggle("Styled", ui::Binding<bool>::to(on)).toggleStyle(switchStyle),
        ui::DatePicker("Day", ui::Binding<platform::Date>::constant(platform::Date{})),
        ui::Divider().background(ui::Color::asset("Beige4")),
    }));
    std::vector<std::string> ids;
    actionIds(f.host.tree()->layers[0].content, ids);
    // Fixing the count first keeps the loop below from passing on an empty or short list. The
    // divider and the styled toggle's row add no ids.
    EXPECT_EQ(ids.size(), 6u);  // tap, long press, drag, badge, the switch, the date
    for (const auto& id : ids) EXPECT_NE(html.find("=\"" + id + "\""), std::string::npos) << id;
    EXPECT_NE(html.find("data-drag-min=\"0\""), std::string::npos);
    EXPECT_NE(html.find(" tabindex=\"0\""), std::string::npos);  // a tap target is reachable by keyboard
    // The styled toggle's row is no target of its own: only its switch is.
    EXPECT_EQ(html.find("role=\"switch\""), std::string::npos);
    EXPECT_NE(html.find("class=\"shape circle\""), std::string::npos);
    EXPECT_NE(html.find("data-min=\"-9223286400000\" data-max=\"9223286400000\""), std::string::npos);
    // A divider is a box its background colours, and every declaration ends with a semicolon.
    EXPECT_NE(html.find("class=\"div\" data-style=\"background-color:var(--c-Beige4,"), std::string::npos);
    // Visits each data- in the page and keeps the two attributes that hold declarations. The
    // lengths 11 and 12 are those of data-style= and data-layout= and must change with the names.
    // An attribute with an empty value fails too, because the character before its closing quote
    // is then the opening quote.
    for (std::size_t at = html.find("data-"); at != std::string::npos; at = html.find("data-", at + 1)) {
        if (html.compare(at, 11, "data-style=") != 0 && html.compare(at, 12, "data-layout=") != 0) continue;
        auto open = html.find('"', at), close = html.find('"', open + 1);
        EXPECT_EQ(html[close - 1], ';') << html.substr(at, close - at + 1);
    }
    // An empty decoration still counts as one: the overlay after it is drawn, and nothing throws.
    std::string bare = f.html(ui::Text("Plain").background(ui::EmptyView()).overlay(ui::Text("Over")));
    EXPECT_NE(bare.find("Plain"), std::string::npos);
    EXPECT_NE(bare.find("class=\"deco ov\""), std::string::npos);
    EXPECT_NE(bare.find("Over"), std::string::npos);
}

}  // namespace

// ---- Drawing the window again as the elements that changed ----

namespace {

// The model behind rowsScreen. Its fields are changed separately, so a test can alter one text,
// the set of rows or the number of layers and leave the rest as it was.
struct Rows {
    observe::Published<std::vector<std::string>> titles{std::vector<std::string>{"one", "two", "three", "four"}};
    observe::Published<std::string> status{"idle"};
    observe::Published<bool> sheet{false};
};

ui::View rowsScreen(const std::shared_ptr<Rows>& m) {
    std::vector<ui::View> rows;
    // A row's title is both its text and its id. Renaming a row therefore gives it a new identity,
    // and two equal titles give two rows with the same one; the tests below rely on both.
    for (const auto& t : m->titles.value())
        rows.push_back(ui::HStack({ui::Text(ui::Verbatim{t}).padding(4), ui::Spacer(), ui::Image(ui::Symbol{"chevron.right"})})
                           .background(ui::Color::asset("Beige4"))
                           .id(t));
    std::vector<ui::View> footer;  // what does not change, more of the window than the rows
    for (int i = 0; i < 40; ++i) footer.push_back(ui::Text(ui::Verbatim{"static " + std::to_string(i)}).padding(2));
    return ui::VStack({ui::Text(ui::Verbatim{m->status.value()}).accessibilityIdentifier("status"),
                       ui::ScrollView(ui::VStack(std::move(rows))),
                       ui::Button("Open", [m] { m->sheet.set(true); }), ui::VStack(std::move(footer))})
        .sheet(ui::Binding<bool>::to(m->sheet), [] { return ui::Text(ui::Verbatim{"In the sheet"}); });
}

// The page's side: each piece replaces the element with its key in the html drawn before.
std::string applied(const ui::WindowDrawing& before, const ui::WindowPatch& patch) {
    // Each edit pairs a piece of the old drawing, which gives the range to replace, with a view of
    // the new text. Neither is a copy, so before and patch must outlive the list, as they do here.
    std::vector<std::pair<const ui::WindowDrawing::Piece*, std::string_view>> edits;
    for (const auto& p : patch.pieces) {
        auto it = std::find_if(before.pieces.begin(), before.pieces.end(), [&](const auto& b) { return b.key == p.key; });
        if (it == before.pieces.end()) ADD_FAILURE() << "a piece for an element the page does not have";
        else edits.emplace_back(&*it, p.html);
    }
    // Edits run from the back to the front, because all ranges are offsets into the old html. With
    // ranges 10 to 20 and 50 to 60, putting 15 characters into the first would move the second to
    // 55; done last, it moves nothing that is still needed. The ranges must not overlap.
    std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first->start > b.first->start; });
    std::string html = before.html;
    for (const auto& [piece, text] : edits) html.replace(piece->start, piece->end - piece->start, text);
    return html;
}

}  // namespace

// A trimmed shape is its outline as inline SVG: geometry, stroke, caps, joins and the trimmed
// part in presentation attributes; the colour in the box's data-style; no inline style anywhere.
TEST(RenderHtml, ATrimmedShapeIsItsOutlineAsSvgWithPresentationAttributesOnly) {
    Fixture f;
    const ui::StrokeStyle ring{.lineWidth = 10, .lineCap = ui::LineCap::butt, .lineJoin = ui::LineJoin::miter, .miterLimit = 10};
    auto circle = [&ring](double to) {
        return ui::Circle().trim(0, to).stroke(ui::Color::asset("Purple2").opacity(0.2), ring).rotationEffect(-90).frame(40, 40);
    };
    std::string html = f.html(circle(0.25));
    EXPECT_TRUE(onlyOurMarkup(html)) << html;
    EXPECT_EQ(html.find(" style="), std::string::npos) << html;
    EXPECT_NE(html.find(R"(<svg class="outline" data-style=")"), std::string::npos) << html;
    EXPECT_NE(html.find("color:color-mix(in srgb,var(--c-Purple2"), std::string::npos) << html;
    EXPECT_NE(html.find("transform:rotate(-90deg)"), std::string::npos) << html;
    // A 40 by 40 frame gives centre 20 and radius 20. With pathLength 1 the whole outline counts
    // as 1, so the trimmed quarter is a dash of 0.25, and the gap of 2 is longer than the outline,
    // so no second dash begins.
    EXPECT_NE(html.find(R"(<circle cx="20" cy="20" r="20" fill="none" stroke="currentColor" stroke-width="10" )"
                        R"(stroke-linecap="butt" stroke-linejoin="miter" stroke-miterlimit="10" pathLength="1" )"
                        R"(stroke-dasharray="0.25 2" stroke-dashoffset="0"/>)"),
              std::string::npos)
        << html;

    struct Case {
        const char* name;
        double to;
        bool drawn, dashed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An end at or below 0, or one that is not a number, draws no circle. From 1 upwards the
    // outline is whole and needs no dashes, and even a tiny part of 0.0001 is still drawn as a
    // dash.
    for (const Case& c : {Case{"nothing", 0, false, false}, Case{"below nothing", -0.5, false, false},
                          Case{"not a number", nan, false, false}, Case{"a full turn", 1, true, false},
                          Case{"beyond a turn", 7, true, false}, Case{"a sliver", 0.0001, true, true}}) {
        SCOPED_TRACE(c.name);
        html = f.html(circle(c.to));
        EXPECT_EQ(html.find("<circle") != std::string::npos, c.drawn) << html;
        EXPECT_EQ(html.find("stroke-dasharray") != std::string::npos, c.dashed) << html;
    }

    // Without a frame the geometry follows the box; caps and joins as asked; a later part of the
    // outline starts where it is trimmed from.
    html = f.html(ui::RoundedRectangle(12).trim(0.5, 0.75).stroke(ui::Color::rgb(1, 0, 0),
                                                                 ui::StrokeStyle{.lineWidth = 3, .lineCap = ui::LineCap::round,
                                                                                 .lineJoin = ui::LineJoin::bevel}));
    EXPECT_TRUE(onlyOurMarkup(html)) << html;
    EXPECT_NE(html.find(R"(<rect x="0" y="0" width="100%" height="100%" rx="12" fill="none" stroke="currentColor" )"
                        R"(stroke-width="3" stroke-linecap="round" stroke-linejoin="bevel")"),
              std::string::npos)
        << html;
    // The dash is as long as the trimmed part, 0.75 - 0.5 = 0.25. The negative offset moves the
    // dash pattern forward along the outline, so it starts halfway round.
    EXPECT_NE(html.find(R"(stroke-dasharray="0.25 2" stroke-dashoffset="-0.5")"), std::string::npos) << html;
}

// A chart bar is inline SVG: a faint backdrop and the fill from the bottom, held to 0...100 %
// of the height; the node keeps the value given. A bar 16 points wide with a radius of 15 has
// round corners of 8 across and down alike, not elliptic ones.
TEST(RenderHtml, ABarIsItsBackdropAndItsFillHeldToItsHeight) {
    Fixture f;
    struct Case {
        const char* name;
        double percent;
        std::string fill;  // the fill's rect, empty when none is drawn
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fill stands on the bottom, so its y is 100 minus its height: 25 gives y 75% and height
    // 25%, and 150 is held to 100 and gives y 0%. Zero, negative values and NaN give no fill at
    // all.
    for (const Case& c : {Case{"a quarter", 25, R"(<rect x="0" y="75%" width="100%" height="25%" rx="8" ry="8" fill="currentColor"/>)"},
                          Case{"above the top", 150, R"(<rect x="0" y="0%" width="100%" height="100%" rx="8" ry="8" fill="currentColor"/>)"},
                          Case{"nothing", 0, ""}, Case{"below nothing", -20, ""}, Case{"not a number", nan, ""}}) {
        SCOPED_TRACE(c.name);
        ui::View bar = ui::Bar(c.percent, ui::Color::asset("insightsLowmood"), 15).frame({.width = 16});
        std::string html = f.html(bar);
        EXPECT_TRUE(onlyOurMarkup(html)) << html;
        EXPECT_EQ(html.find(" style="), std::string::npos) << html;
        EXPECT_NE(html.find(R"(<svg class="bar")"), std::string::npos) << html;
        // The fill's colour is the svg's; the backdrop (Beige6 at 2 %) its background.
        EXPECT_NE(html.find("color:var(--c-insightsLowmood"), std::string::npos) << html;
        EXPECT_NE(html.find("background-color:color-mix(in srgb,var(--c-Beige6"), std::string::npos) << html;
        // The backdrop is a background colour on the svg and not a shape, so a rect in the markup
        // can only be the fill.
        EXPECT_EQ(html.find("<rect") != std::string::npos, !c.fill.empty()) << html;
        if (!c.fill.empty()) {
            EXPECT_NE(html.find(c.fill), std::string::npos) << html;
        }
        auto percent = ui::barPercent(*f.host.tree()->layers[0].content.node);
        ASSERT_TRUE(percent);
        // NaN is not equal to itself, so that case needs its own check. For the others the node
        // must still hold the number given, such as 150 or -20, not the one held to the range.
        EXPECT_TRUE(std::isnan(c.percent) ? std::isnan(*percent) : *percent == c.percent);
    }
}

TEST(DrawWindow, SendsOnlyTheElementsThatChangedAndTheyMakeTheNewWindow) {
    struct Case {
        const char* name;
        std::function<void(Rows&)> change;
        std::size_t pieces;  // expected pieces; 0: nothing changed
    };
    // A renamed row also counts as one piece. Its new key is unknown to the page, so the piece has
    // to be an element around the row that exists in both drawings, as it is when a row is added.
    for (const Case& c : {
             Case{"nothing", [](Rows&) {}, 0},
             Case{"one text", [](Rows& m) { m.status.set("busy <b>&amp;</b>"); }, 1},
             Case{"one row's title changes its identity", [](Rows& m) { m.titles.set({"one", "2", "three", "four"}); }, 1},
             Case{"a row added: the stack goes again", [](Rows& m) { m.titles.set({"one", "two", "three", "four", "five"}); }, 1},
         }) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto m = std::make_shared<Rows>();
        // The root is a function here, so the second render builds the screen from the model as it
        // is after the change. A finished view would keep the values it was built with.
        f.host.setRoot([m] { return rowsScreen(m); });
        auto before = ui::drawWindow(*f.host.render());
        c.change(*m);
        auto after = ui::drawWindow(*f.host.render());
        EXPECT_TRUE(onlyOurMarkup(after.html));
        // Each piece adds one attribute to the plain html: a space, data-k, an equals sign and two
        // quotes make 10 characters, and the key's digits come on top. Any other difference
        // between the two ways of drawing changes the sum.
        EXPECT_EQ(ui::renderHTML(*f.host.tree()).size() + after.pieces.size() * (10 + ui::keyDigits), after.html.size())
            << "the drawing differs from the plain html by more than its keys";
        auto patch = ui::diffWindows(before, after);
        // A patch without pieces is still a patch and means that nothing changed. No patch at all
        // means that the whole window has to be sent, so the two must not be mixed up.
        ASSERT_TRUE(patch);
        EXPECT_EQ(patch->pieces.size(), c.pieces);
        EXPECT_EQ(applied(before, *patch), after.html);
        for (const auto& p : patch->pieces) {
            std::string key;
            ui::appendKey(key, p.key);
            // The new html must carry the key of the element it replaces, or the page could not
            // find that element when the next patch arrives.
            EXPECT_TRUE(p.html.find("data-k=\"" + key + "\"") != std::string_view::npos) << p.html;
        }
    }
}

TEST(DrawWindow, SendsTheWholeWindowWhenTheLayersChangeKeysRepeatOrMostOfItChanged) {
    Fixture f;
    auto m = std::make_shared<Rows>();
    f.host.setRoot([m] { return rowsScreen(m); });
    auto first = ui::drawWindow(*f.host.render());
    m->sheet.set(true);
    auto withSheet = ui::drawWindow(*f.host.render());
    EXPECT_FALSE(ui::diffWindows(first, withSheet)) << "a sheet came";
    EXPECT_FALSE(ui::diffWindows(withSheet, first)) << "a sheet went";

    // Two rows with one identity (a damaged store): the page could not tell them apart.
    m->sheet.set(false);
    m->titles.set({"one", "one", "three"});
    auto twins = ui::drawWindow(*f.host.render());
    EXPECT_FALSE(twins.uniqueKeys);
    m->titles.set({"one", "one", "four"});
    // Only the third row differs, so the change is small. The window is refused all the same,
    // because the old drawing already repeats a key.
    EXPECT_FALSE(ui::diffWindows(twins, ui::drawWindow(*f.host.render())));

    // Every row new: as large as the window.
    m->titles.set({"one"});
    auto small = ui::drawWindow(*f.host.render());
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("row " + std::to_string(i));
    m->titles.set(many);
    // The 40 new rows, each with a text, a spacer and a symbol, now outweigh the 40 plain texts of
    // the footer. The stack around them would be most of the window, so no patch is made.
    EXPECT_FALSE(ui::diffWindows(small, ui::drawWindow(*f.host.render())));
}

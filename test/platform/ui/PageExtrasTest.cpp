// What screens ask for beyond plain views: inline Markdown, symbols, gradients, placeholders,
// motion, measured sizes, context menus and the app's requests of the page.

#include "platform/observe/Published.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/HtmlRenderer.h"
#include "platform/ui/Markdown.h"
#include "platform/ui/State.h"
#include "platform/ui/Symbols.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;

namespace {

// The clock, loop, host and driver depend on each other in that order, so their declaration order
// matters. The html overloads either replace the root and render it, or render the present root
// again.
struct Fixture {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    ui::Host host{loop};
    ui::Driver driver{host};

    std::string html(ui::View v) {
        host.setRoot(std::move(v));
        return ui::renderHTML(*host.render());
    }
    // A function as root lets the host build the view again after a change, as the context menu
    // test needs when its alert appears later.
    std::string html(std::function<ui::View()> make) {
        host.setRoot(std::move(make));
        return ui::renderHTML(*host.render());
    }
    // Leaves the root in place, so views keep their identity between two renderings. Calling an
    // overload that sets the root would not test that.
    std::string html() { return ui::renderHTML(*driver.update()); }
};

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// Writes each run as [flags|text], with the flags in the fixed order B, I, C, S and then the link.
// A bold telephone link to +15551234 labelled Call gives [BL=tel:+15551234|Call]. Expected strings
// in the table must follow this order.
std::string describe(const std::vector<ui::TextRun>& runs) {
    std::string out;
    for (const auto& r : runs) {
        out += '[';
        if (r.bold) out += 'B';
        if (r.italic) out += 'I';
        if (r.code) out += 'C';
        if (r.strikethrough) out += 'S';
        if (!r.link.empty()) out += "L=" + r.link;
        out += '|' + r.text + ']';
    }
    return out;
}

TEST(InlineMarkdown, ReadsEmphasisCodeAndLinksAndLeavesTheRestAsText) {
    struct Case {
        const char* in;
        const char* runs;
    };
    // The table pins down when marks stay literal: underscores inside a word, stars with spaces
    // around them, and delimiters or links left unclosed. A link with a scheme that is not
    // accepted, a relative target or no host loses its address but keeps its label, so
    // [x](/relative) reads as a plain x.
    for (const Case& c : {
             Case{"plain text", "[|plain text]"},
             Case{"a **bold** word", "[|a ][B|bold][| word]"},
             Case{"*it* and _it_ and __b__", "[I|it][| and ][I|it][| and ][B|b]"},
             Case{"***both***", "[BI|both]"},
             Case{"*a **b** c*", "[I|a ][BI|b][I| c]"},
             Case{"snake_case_name stays", "[|snake_case_name stays]"},
             Case{"2 * 3 * 4", "[|2 * 3 * 4]"},
             Case{"**unclosed", "[|**unclosed]"},
             Case{"`*code*` ~~gone~~", "[C|*code*][| ][S|gone]"},
             Case{"\\*not\\* italic", "[|*not* italic]"},
             Case{"[Resources](https://example.org/resources) now", "[L=https://example.org/resources|Resources][| now]"},
             Case{"[**Call**](tel:+15551234)", "[BL=tel:+15551234|Call]"},
             Case{"[mail](mailto:a@b.c \"title\")", "[L=mailto:a@b.c|mail]"},
             Case{"[x](javascript:alert(1))", "[|x]"},
             Case{"[x](JavaScript:alert(1))", "[|x]"},
             Case{"[x](data:text/html,hi)", "[|x]"},
             Case{"[x](/relative)", "[|x]"},
             Case{"[x](https:)", "[|x]"},
             Case{"[no target]", "[|[no target]]"},
             Case{"[open](https://x.org", "[|[open](https://x.org]"},
         }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(describe(ui::parseInlineMarkdown(c.in)), c.runs);
    }
    // Deep nesting and delimiter floods are read without recursing without end.
    std::string deep(5000, '[');
    deep += "a";
    for (int i = 0; i < 5000; ++i) deep += "](https://x.org)";
    // The exact runs for 5000 nested links are left open. What counts is that parsing returns and
    // the innermost letter is still there.
    EXPECT_NE(ui::plainText(ui::parseInlineMarkdown(deep)).find('a'), std::string::npos);
    std::string stars;
    for (int i = 0; i < 5000; ++i) stars += "*_a";
    EXPECT_FALSE(ui::parseInlineMarkdown(stars).empty());
    // With nothing between them to emphasise, all 10000 stars must come back as text.
    EXPECT_EQ(ui::plainText(ui::parseInlineMarkdown(std::string(10000, '*'))), std::string(10000, '*'));
}

TEST(InlineMarkdown, LocalisedTextsShowItAndVerbatimTextsNever) {
    Fixture f;
    // One string mixes bold, an accepted link, a refused link and raw HTML, so the checks below
    // show that each is treated by its own rule within the same text.
    const char* severe = "Please read **this** and see [our resources](https://example.org/resources) or "
                         "[this](javascript:alert(1)) <b>now</b>";
    std::string html = f.html(ui::VStack({
        ui::Text(ui::LocalizedKey{severe}).accessibilityIdentifier("severe"),
        ui::Text(ui::Verbatim{"**as typed**"}).accessibilityIdentifier("verbatim"),
        ui::Text(ui::LocalizedKey{"[tap](https://example.org)"}).sheet(ui::Binding<bool>::constant(false), [] {
            return ui::Text("sheet");
        }),
    }));
    // A person reads the text without the marks; queries find it so.
    EXPECT_TRUE(f.driver.exists(ui::byText("Please read this and see our resources or this <b>now</b>")));
    EXPECT_EQ(f.driver.find(ui::byIdentifier("verbatim")).text(), "**as typed**");
    EXPECT_TRUE(contains(html, "<strong>this</strong>"));
    EXPECT_TRUE(contains(html, "<a class=\"md-link\" href=\"https://example.org/resources\" target=\"_blank\" "
                               "rel=\"noopener noreferrer\">our resources</a>"));
    // The refused address must not appear anywhere in the page, not even as text; only its label
    // "this" remains.
    EXPECT_FALSE(contains(html, "javascript"));
    EXPECT_TRUE(contains(html, "&lt;b&gt;now&lt;/b&gt;"));

    EXPECT_EQ(f.driver.openLink(ui::byIdentifier("severe"), "our resources"), "https://example.org/resources");
    // The word "this" is on the screen twice, once bold and once as the refused link's label, but
    // neither carries an address to open.
    EXPECT_THROW(f.driver.openLink(ui::byIdentifier("severe"), "this"), ui::ActionRefused);
    EXPECT_THROW(f.driver.openLink(ui::byIdentifier("verbatim"), "as typed"), ui::ActionRefused);
}

TEST(Symbols, EveryNameTheScreensUseIsDrawnAndUnknownOnesStayNeutral) {
    for (const char* name :
         {"xmark", "chevron.right", "chevron.left", "arrow.left", "plus", "pause.fill", "play.fill", "pause", "play",
          "magnifyingglass", "eye", "eye.slash", "waveform", "trash", "star", "square.and.arrow.up", "shield", "phone",
          "lock", "lock.fill", "house", "ellipsis", "doc.on.doc", "bubble.left", "bell", "sun.max", "sun.max.fill",
          "heart.fill", "hand.thumbsup", "hand.thumbsup.fill", "questionmark.circle", "arrow.turn.up.right"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ui::isKnownSymbol(name));
        EXPECT_TRUE(ui::symbolSvg(name).starts_with("<svg class=\"symsvg\""));
    }
    EXPECT_NE(ui::symbolSvg("eye"), ui::symbolSvg("eye.slash"));
    EXPECT_FALSE(ui::isKnownSymbol("no.such.symbol"));
    // A dashed stroke marks the neutral drawing, and the page check below relies on the same mark.
    EXPECT_TRUE(contains(std::string(ui::symbolSvg("no.such.symbol")), "stroke-dasharray"));

    Fixture f;
    // The symbol name and the first blob path are text that must not reach the page as given. The
    // name holds markup and falls back to the dashed drawing; the path climbs out with ".." and
    // becomes the placeholder image.
    std::string html = f.html(ui::VStack({
        ui::Image(ui::Symbol{"\"><script>x</script>"}).foreground(ui::Color::asset("Beige2")),
        ui::Image(ui::BlobImage{"../../etc/passwd"}),
        ui::Image(ui::BlobImage{"Profile_images/u1"}),
    }));
    EXPECT_FALSE(contains(html, "<script"));
    EXPECT_TRUE(contains(html, "stroke-dasharray"));
    EXPECT_FALSE(contains(html, "passwd"));
    EXPECT_TRUE(contains(html, "src=\"/placeholder.svg\""));
    // The expected address is built with blobImageAddress, so this checks that the renderer uses
    // that function and not how the address is spelled.
    EXPECT_TRUE(contains(html, "src=\"" + ui::blobImageAddress("Profile_images/u1") + "\""));
}

TEST(Gradients, LinearAndRadialFillsAndTextForegroundsBecomeCss) {
    Fixture f;
    // The second colour has opacity 0.2, which must come out as a 20% mix with transparent while
    // the asset stays a CSS variable.
    auto a = ui::Color::asset("GradientStartColor"), b = ui::Color::asset("Beige4").opacity(0.2);
    std::string html = f.html(ui::VStack({
        ui::GradientView(ui::Gradient::linear({a, b}, ui::UnitPoint::top(), ui::UnitPoint::bottom())),
        ui::Rectangle().fill(ui::Gradient::linear({ui::Color::black(), ui::Color::white()}, ui::UnitPoint::leading(),
                                                  ui::UnitPoint::trailing())),
        // Unit points inside the view put the stops inside the CSS line.
        ui::Rectangle().fill(ui::Gradient::linear({ui::Color::black(), ui::Color::white()}, {0.5, 0.25}, {0.5, 0.75})),
        ui::Circle().fill(ui::Gradient::radial({ui::Color::white(), ui::Color::clear()}, ui::UnitPoint::center(), 10, 110)),
        ui::Text("Welcome").foreground(ui::Gradient::linear({ui::Color::asset("linearGradient1"),
                                                             ui::Color::asset("linearGradient2")},
                                                            ui::UnitPoint::top(), ui::UnitPoint::bottom())),
    }));
    EXPECT_TRUE(contains(html, "background-image:linear-gradient(180deg,var(--c-GradientStartColor,#9A9A9A) 0%,"
                               "color-mix(in srgb,var(--c-Beige4,#9A9A9A) 20%,transparent) 100%);background-color:transparent;"));
    // Leading to trailing runs left to right, which CSS calls 90deg; top to bottom is 180deg.
    EXPECT_TRUE(contains(html, "linear-gradient(90deg,rgba(0,0,0,1) 0%,rgba(255,255,255,1) 100%)"));
    // The line still points down, but it starts at y 0.25 and ends at 0.75. CSS draws its line
    // across the whole box, so the stops move to 25% and 75%.
    EXPECT_TRUE(contains(html, "linear-gradient(180deg,rgba(0,0,0,1) 25%,rgba(255,255,255,1) 75%)"));
    // Radial stops are absolute: the radii 10 and 110 become pixel positions, not percentages.
    EXPECT_TRUE(contains(html, "radial-gradient(circle at 50% 50%,rgba(255,255,255,1) 10px,rgba(0,0,0,0) 110px)"));
    // Text has no gradient colour in CSS. The gradient is painted as a background, clipped to the
    // letters, and shows only because the text colour is transparent.
    EXPECT_TRUE(contains(html, "-webkit-background-clip:text;background-clip:text;color:transparent;"));
}

TEST(Placeholders, RedactedAndShimmeringViewsHideTheirContentWhileActive) {
    Fixture f;
    std::string html = f.html(ui::VStack({
        ui::Text(ui::Verbatim{""}).frame({.width = 120, .height = 14}).shimmering().accessibilityIdentifier("bar"),
        ui::Text(ui::Verbatim{"secret"}).redacted(),
        ui::Text(ui::Verbatim{"shown"}).redacted(false),
    }));
    EXPECT_TRUE(contains(html, "class=\"box ph shimmer\""));
    EXPECT_TRUE(contains(html, "--ph-period:1.5s;border-radius:9999px;"));
    EXPECT_TRUE(contains(html, "class=\"t ph\""));
    EXPECT_EQ(html.find(" ph\"", html.find("shown") - 80), html.find(" ph\"", html.find("secret") - 80));
}

// Reading the flag in body is what ties the view to it: setting it changes both the scale and the
// playing state at the next rendering.
struct Pulse {
    std::shared_ptr<observe::Published<bool>> on;
    ui::View body() const {
        return ui::VStack({
            ui::Circle()
                .scaleEffect(on->value() ? 1 : 0.5)
                .animation(ui::Animation::easeInOut(1).repeatCount(3, true))
                .accessibilityIdentifier("pulse"),
            ui::Text("toast").transition(ui::Transition::moveBottom).opacity(0.5),
            ui::Circle().offset(4, 0).animation(ui::Animation::linear(2).repeatForever().paused()),
            ui::AnimationView("welcome", false, on->value()),
        });
    }
};

TEST(Motion, AnimationsAndTransitionsReachThePageKeyedByIdentity) {
    Fixture f;
    auto on = std::make_shared<observe::Published<bool>>(false);
    std::string before = f.html(Pulse{on});
    // One second becomes 1000 and the repeat count 3 is passed on. In the next line the endless
    // repeat is written as a count of 0, and the last field is 0 because that animation is paused.
    EXPECT_TRUE(contains(before, "data-anim=\"1000;0;3;alternate;ease-in-out;1\""));
    EXPECT_TRUE(contains(before, "data-anim=\"2000;0;0;alternate;linear;0\""));
    EXPECT_TRUE(contains(before, "data-tr=\"bottom\""));
    // This attribute is written only while the animation is stopped. Once the flag is true it is
    // absent, which the check on the second page relies on.
    EXPECT_TRUE(contains(before, "data-playing=\"0\""));
    // Returns the nth key in page order, counting from 0. The 10 is the length of the text
    // searched for, so each round continues right behind the opening quote. The page must hold at
    // least nth + 1 keys.
    auto key = [](const std::string& html, std::size_t nth) {
        std::size_t at = 0;
        for (std::size_t i = 0; i <= nth; ++i) at = html.find("data-key=\"", at) + 10;
        return html.substr(at, html.find('"', at) - at);
    };
    on->set(true);
    std::string after = f.html();
    EXPECT_FALSE(contains(after, "data-playing"));
    EXPECT_TRUE(contains(before, "transform:scale(0.5)"));
    EXPECT_TRUE(contains(after, "transform:scale(1)"));
    // The same views keep their keys, so the page eases from the old look to the new one.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(key(before, i), key(after, i));
}

// The binding counts its writes because the value alone cannot show a repeated write of the same
// size. The sheet is bound to a constant true, so the card is covered for the whole test.
struct Measured {
    std::shared_ptr<observe::Published<ui::Size>> size;
    std::shared_ptr<int> writes;
    ui::View body() const {
        auto s = size;
        auto w = writes;
        ui::Binding<ui::Size> counted(
            [s] { return s->value(); }, [s, w](ui::Size v) {
                ++*w;
                s->set(v);
            });
        return ui::Text(ui::Verbatim{"card"})
            .readSize(counted)
            .accessibilityIdentifier("card")
            .sheet(ui::Binding<bool>::constant(true), [] { return ui::Text("over the card"); });
    }
};

TEST(ReadSize, TheMeasuredSizeReachesTheBindingOnlyWhenItChanges) {
    Fixture f;
    auto size = std::make_shared<observe::Published<ui::Size>>();
    auto writes = std::make_shared<int>(0);
    std::string html = f.html(Measured{size, writes});
    // The action's id is kept so that the host can be called directly further down, with input the
    // driver's reportSize does not send.
    const auto id = f.driver.find(ui::byIdentifier("card"))->actions.size;
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(contains(html, "data-size=\"" + id + "\""));
    // A measurement is no person's act: a sheet over the card does not stop it.
    f.driver.reportSize(ui::byIdentifier("card"), {320, 48});
    EXPECT_EQ(size->value(), (ui::Size{320, 48}));
    // The same size again is dropped before it reaches the binding, so the count stays at 1.
    // Without this, a size that feeds back into layout could cause endless updates.
    f.driver.reportSize(ui::byIdentifier("card"), {320, 48});
    EXPECT_EQ(*writes, 1);
    // A change in one dimension is enough: the height goes from 48 to 96.5 and the count to 2.
    f.driver.reportSize(ui::byIdentifier("card"), {320, 96.5});
    EXPECT_EQ(*writes, 2);
    // A negative width and, below, a tap sent to a size action are both turned down as bad input,
    // and neither reaches the binding.
    EXPECT_EQ(f.host.perform(id, ui::SizeInput{{-1, 4}}), ui::ActionResult::badInput);
    EXPECT_EQ(f.host.perform(id, ui::TapInput{}), ui::ActionResult::badInput);
    EXPECT_EQ(*writes, 2);
}

TEST(ContextMenu, ChoicesAreButtonsDrawnHiddenUntilOpened) {
    Fixture f;
    ui::Application app;
    auto transcript = std::make_shared<std::string>("I walked by the sea.");
    auto covered = std::make_shared<observe::Published<bool>>(false);
    // The root is given as a function so that the alert can appear once covered is set, without
    // setting the root again.
    std::string html = f.html([&app, transcript, covered] {
        return ui::Text(ui::Verbatim{*transcript})
            .contextMenu({ui::MenuItem{"Copy", ui::Symbol{"doc.on.doc"}, [&app, transcript] {
                              app.copyToPasteboard(*transcript);
                          }}})
            .accessibilityIdentifier("transcript")
            .alert("Busy", ui::Binding<bool>::to(*covered), {});
    });
    EXPECT_TRUE(contains(html, "<div class=\"ctxmenu\" role=\"menu\" hidden>"));
    // The menu is already in the page's HTML, marked hidden, yet queries treat it as not there.
    // chooseMenuItem therefore works on the view that owns the menu.
    EXPECT_FALSE(f.driver.exists(ui::byText("Copy")));  // not shown until opened

    f.driver.chooseMenuItem(ui::byIdentifier("transcript"), "Copy");
    EXPECT_EQ(app.pasteboard(), "I walked by the sea.");
    ASSERT_EQ(app.requests().size(), 1u);
    EXPECT_EQ(app.requests().back().kind, ui::PageRequest::Kind::copy);
    // The two failures differ: a label the menu lacks is a DriverError, while an existing item
    // under an alert is an ActionRefused.
    EXPECT_THROW(f.driver.chooseMenuItem(ui::byIdentifier("transcript"), "Paste"), ui::DriverError);

    covered->set(true);
    EXPECT_THROW(f.driver.chooseMenuItem(ui::byIdentifier("transcript"), "Copy"), ui::ActionRefused);
}

TEST(ApplicationRequests, ListenersHearEachRequestInOrderUntilCancelled) {
    ui::Application app;
    std::vector<ui::PageRequest> heard;
    // The returned handle is kept because cancelling goes through it.
    auto watch = app.onRequest([&heard](const ui::PageRequest& r) { heard.push_back(r); });
    app.scrollTo("textField");
    app.endEditing();
    watch.cancel();
    app.copyToPasteboard("later");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], (ui::PageRequest{ui::PageRequest::Kind::scrollTo, "textField", 1}));
    EXPECT_EQ(heard[1].kind, ui::PageRequest::Kind::endEditing);
    // The copy made after the cancel is missing from heard but is still recorded by the
    // application, hence 3 here against 2 above.
    EXPECT_EQ(app.requests().size(), 3u);
    // With the three before, 103 requests have now been made, well past the limit checked next.
    for (int i = 0; i < 100; ++i) app.endEditing();
    EXPECT_LE(app.requests().size(), 64u);  // a page long away gets the latest, not a flood
}

}  // namespace

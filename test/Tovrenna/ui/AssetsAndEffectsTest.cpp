// The asset catalogue behind every colour and image name, the confetti emitter's cells, the web
// view's navigation decisions and the share sheet.

#include "Tovrenna/model/Bundle.h"
#include "Tovrenna/ui/ActivityViewController.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/ConfettiViewRepresentable.h"
#include "Tovrenna/ui/ImageResource.h"
#include "Tovrenna/ui/WebView.h"
#include "UiFixture.h"
#include "platform/json/Parser.h"
#include "platform/ui/Application.h"
#include "platform/ui/AssetCatalog.h"
#include "platform/ui/PageMedia.h"
#include "platform/ui/PageShare.h"

#include <gtest/gtest.h>

#include <set>

using namespace uitest;
using namespace tovrenna;

namespace {
// The app package the app itself reads.
std::filesystem::path resources() { return Bundle::main().folder(); }
}  // namespace

// Both tables are checked against the catalogue loaded from the app's own package, so a name that
// was renamed or dropped there fails here under its own trace.
TEST(AssetNames, EveryNameResolvesInOurCatalogue) {
    auto catalog = ui::AssetCatalog::load(resources());
    EXPECT_TRUE(catalog.problems().empty());

    // The set counts distinct names: two entries sharing a name count once. Adding a colour under
    // a new name means raising the 34 below, and the 39 for images works the same way.
    std::set<std::string_view> colorNames;
    for (const auto& c : colors::all) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_TRUE(catalog.color(c.name));
        colorNames.insert(c.name);
    }
    EXPECT_EQ(colorNames.size(), 34u);
    // The local set does not hide the scope of the same name, because lookup before :: considers
    // only namespaces, types and templates. The loop over imageNames::all below relies on this
    // too.
    EXPECT_TRUE(catalog.color(colorNames::switchOffColor));

    std::set<std::string_view> imageNames;
    for (const auto& i : images::all) {
        SCOPED_TRACE(std::string(i.name));
        EXPECT_TRUE(catalog.imageSvg(i.name));
        imageNames.insert(i.name);
    }
    EXPECT_EQ(imageNames.size(), 39u);
    for (const char* name : imageNames::all) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(catalog.imageSvg(name));
    }
    // Names are case-sensitive and kept as spelled.
    EXPECT_FALSE(catalog.color("googleButtonForeground"));
    EXPECT_FALSE(catalog.imageSvg("entitiesTabItem"));
}

// A resource carries its name over when it becomes an Asset or a Color, so a view built from the
// constant compares equal to one built from the string.
TEST(AssetNames, ImagesAreEqualByNameAndTurnIntoAssets) {
    EXPECT_EQ(images::pen, (ImageResource{"pen"}));
    EXPECT_NE(images::pen, images::play);
    EXPECT_EQ(ui::Asset(images::iconDailyJournaling), ui::Asset{"icon-daily-journaling"});
    EXPECT_EQ(ui::Color(colors::appPurple), ui::Color::asset("appPurple"));
}

TEST(SwiftConfettiView, CellsFollowTheIntensityAndTheBirthRateOverride) {
    auto view = SwiftConfettiView::create({300, 600});
    view->startEmitting();
    ASSERT_TRUE(view->isEmitting());
    // With a 300 by 600 view the emitter sits at half the width, 150, and 50 beyond the height,
    // 650.
    const auto& layer = *view->emitter();
    EXPECT_EQ(layer.x, 150);
    EXPECT_EQ(layer.y, 650);
    ASSERT_EQ(layer.cells.size(), 5u);  // one per default colour
    const auto& cell = layer.cells[0];
    // EXPECT_EQ compares floating-point numbers exactly, without a tolerance, so merely reordering
    // the arithmetic that yields a value such as -0.05 can break these checks.
    EXPECT_EQ(cell.birthRate, 3);
    EXPECT_EQ(cell.lifetime, 7);
    EXPECT_EQ(cell.velocity, 175);
    EXPECT_EQ(cell.velocityRange, 40);
    EXPECT_EQ(cell.spin, 1.75);
    EXPECT_EQ(cell.scaleSpeed, -0.05);
    EXPECT_EQ(cell.contents.assetName, "confetti");

    // Two settings change before the second start, the rate and the contents, so the velocity of
    // 125 below belongs to the combination and is not pinned to either one.
    view->cellBirthRate = 2;
    view->images = std::vector<ParticleImage>{{"star", {}}};
    view->startEmitting();
    // The emitter is fetched again because a second start makes a new layer; the references taken
    // above still mean the first one.
    ASSERT_EQ(view->emitter()->cells.size(), 1u);  // images replace the colours entirely
    EXPECT_EQ(view->emitter()->cells[0].birthRate, 2);
    EXPECT_EQ(view->emitter()->cells[0].velocity, 125);
    EXPECT_FALSE(view->emitter()->cells[0].color);

    // The front layer is the first emission, while emitter() gives the latest. Stopping silences
    // the latest by setting its rate to 0 and leaves it readable, which is why it can still be
    // dereferenced.
    auto earlier = view->layers().front();
    view->stopEmitting();
    EXPECT_FALSE(view->isEmitting());
    EXPECT_EQ(view->emitter()->birthRate, 0);
    EXPECT_EQ(earlier->birthRate, 1);  // an earlier emission keeps going as it was
}

TEST(ConfettiViewRepresentable, UpdatesStartStopAndEmitTheFirstThreeCharacters) {
    struct Case {
        const char* name;
        ConfettiType type;
        bool emitting;
        std::vector<std::string> glyphs;
    };
    // Characters here are what a reader sees, not code points. The thumb is two code points, a
    // hand and a skin tone, so cutting after three code points would give a face, a bare hand and
    // a loose tone, and lose the party popper.
    for (const Case& c : {Case{"four emojis: the first three", ConfettiType::emoji("😀👍🏽🎉🌟"), true, {"😀", "👍🏽", "🎉"}},
                          Case{"no text: an emitter without cells", ConfettiType::emoji(""), true, {}},
                          Case{"stop", ConfettiType::stop(), false, {}}}) {
        SCOPED_TRACE(c.name);
        auto view = ConfettiViewRepresentable{{}, ConfettiType::normal()}.makeView();
        // Each case is applied on top of a normal update, so it has to replace what was there: for
        // empty text, default colour cells left behind would show up as extra glyphs.
        ConfettiViewRepresentable::update(*view, ConfettiType::normal());
        ConfettiViewRepresentable::update(*view, c.type);
        EXPECT_EQ(view->isEmitting(), c.emitting);
        // A stopped view keeps its emitter at rate 0. Its cells are not compared, so the glyph
        // list of the stop case plays no part.
        if (!c.emitting) {
            EXPECT_EQ(view->emitter()->birthRate, 0);
            continue;
        }
        std::vector<std::string> glyphs;
        for (const auto& cell : view->emitter()->cells) glyphs.push_back(cell.contents.glyph);
        EXPECT_EQ(glyphs, c.glyphs);
    }
}

TEST(ConfettiView, DrawsRandomShapesAtTheGivenBirthRate) {
    Fixture f;
    f.host.setRoot(ConfettiView{2});
    auto images = f.driver.findAll(ui::byKind(ui::NodeKind::image));
    ASSERT_EQ(images.size(), 5u * 3);  // five colour cells, three pieces of each out at this rate
    // The shape is drawn at random, so only membership in the four names can be checked, never
    // which piece gets which shape.
    for (const auto& image : images) {
        auto name = std::get<ui::Asset>(image.element().node->get<ui::props::Image>().source).name;
        EXPECT_TRUE(name == "confetti" || name == "triangle" || name == "star" || name == "diamond") << name;
        EXPECT_NE(image.element().node->last<ui::mod::Foreground>(), nullptr) << "a piece without its colour";
    }
    // The callback has set the override by the time startEmitting builds the cells; cells take
    // their rate when they are built.
    auto view = ConfettiViewRepresentable{[](SwiftConfettiView& v) { v.cellBirthRate = 2; }, ConfettiType::normal()}.makeView();
    view->startEmitting();
    for (const auto& cell : view->emitter()->cells) EXPECT_EQ(cell.birthRate, 2);
}

namespace {
// Answers cancel, the opposite of the outcome expected when no provider is consulted, so the
// decision itself reveals who made it. It answers before returning, which lets the test read the
// result straight after the call.
struct Provider : WebViewNavigationProvider {
    std::vector<std::string> asked;
    void decidePolicy(const std::string& url, std::function<void(NavigationPolicy)> handler) override {
        asked.push_back(url);
        handler(NavigationPolicy::cancel);
    }
};
}  // namespace

TEST(WebViewCoordinator, ProviderDecidesOnlyForNavigationsWithAnAddress) {
    auto provider = std::make_shared<Provider>();
    struct Case {
        const char* name;
        std::shared_ptr<WebViewNavigationProvider> provider;
        std::optional<std::string> url;
        NavigationPolicy expected;
    };
    for (const Case& c : {Case{"no provider", nullptr, "https://a.example", NavigationPolicy::allow},
                          Case{"no address", provider, std::nullopt, NavigationPolicy::allow},
                          Case{"provider decides", provider, "https://b.example", NavigationPolicy::cancel}}) {
        SCOPED_TRACE(c.name);
        std::vector<NavigationPolicy> decisions;
        // The coordinator is a temporary that is gone after this statement. Collecting decisions
        // in a vector also proves the handler ran exactly once, since a second call would add an
        // element.
        WebView::Coordinator{WebView{"https://start.example", c.provider}}.decidePolicy(
            c.url, [&](NavigationPolicy p) { decisions.push_back(p); });
        EXPECT_EQ(decisions, std::vector<NavigationPolicy>{c.expected});
    }
    // The provider is shared between the cases, so this single entry shows that the navigation
    // without an address never reached it.
    EXPECT_EQ(provider->asked, std::vector<std::string>{"https://b.example"});
}

// Each item as it stands with its copy button (links open too), a file as a download at its
// media address, empty items left out; the items go to the page's own sharing first, and the
// sheet closes once the browser has shared them, not when it cannot.
TEST(ActivityViewController, OffersTheBrowsersSharingThenItsOwnPanel) {
    // The table holds a translation for "Hello" on purpose: if the panel looked its text up, the
    // row would read "Translated".
    Fixture f(ui::Device::phone(), ui::StringTable({{"Hello", "Translated"}}));
    const auto folder = std::filesystem::temp_directory_path();
    auto media = ui::PageMedia::create(f.loop);
    auto share = ui::PageShare::create(f.loop, media);
    auto sharing = std::make_shared<Flag>();
    // Rows are numbered after the empty items are dropped: the three texts take 1 to 3, the empty
    // string takes no number, and the file becomes 4, hence shareDownload4.
    const std::vector<ActivityItem> items{"Hello", "<script>alert(1)</script>", "https://example.org/entry", "",
                                          folder / "entry.wav", std::filesystem::path()};
    f.host.setRoot([sharing, items, share] {
        return ui::Button("Share", [sharing] { sharing->value.set(true); })
            .sheet(ui::bind(sharing, &Flag::value), [items] { return ui::View(ActivityViewController{items}); })
            .environmentObject(share);
    });
    // Searches from the back because the request list belongs to the shared application and also
    // holds other services' requests. ASSERT_NE cannot be used in a lambda that returns a value,
    // so a miss is recorded and an empty object returned.
    auto lastShare = [] {
        const auto& requests = ui::Application::shared().requests();
        auto it = std::find_if(requests.rbegin(), requests.rend(), [](const ui::PageRequest& r) { return r.service == "share"; });
        EXPECT_NE(it, requests.rend());
        return it == requests.rend() ? platform::json::Object{} : platform::json::parseObject(it->value);
    };

    f.driver.tap(ui::byText("Share"));
    EXPECT_TRUE(f.driver.exists(ui::byText("Hello")));  // shared text is never looked up
    EXPECT_TRUE(f.driver.exists(ui::byText("<script>alert(1)</script>")));
    EXPECT_TRUE(f.driver.exists(ui::byText("entry.wav")));
    for (const char* copy : {"shareCopy1", "shareCopy2", "shareCopy3"}) EXPECT_TRUE(f.driver.exists(ui::byIdentifier(copy)));
    EXPECT_FALSE(f.driver.exists(ui::byIdentifier("shareCopy4")));  // the file's row has a download instead
    f.driver.tap(ui::byIdentifier("shareCopy2"));
    EXPECT_EQ(ui::Application::shared().pasteboard(), "<script>alert(1)</script>");
    f.driver.tap(ui::byText("https://example.org/entry"));
    f.driver.tap(ui::byIdentifier("shareDownload4"));
    ASSERT_EQ(f.host.openedURLs().size(), 2u);
    EXPECT_EQ(f.host.openedURLs()[0], "https://example.org/entry");
    const std::string download = f.host.openedURLs()[1];
    // Seven characters of prefix, then a 32-character key that the media store is asked for. The
    // assertion also guards substr(7), which throws on a string shorter than seven.
    ASSERT_EQ(download.size(), 7u + 32u);
    EXPECT_EQ(media->find(download.substr(7))->file, folder / "entry.wav");
    EXPECT_EQ(media->find(download.substr(7))->downloadName, "entry.wav");

    // The page was asked to share the four items; it cannot here, so the panel stays.
    auto asked = lastShare();
    // This refers into the parsed object, so that object has to stay in a named variable while the
    // items are read.
    const auto& sent = asked.find("items")->asArray();
    ASSERT_EQ(sent.size(), 4u);
    // The page is sent the same address that the download row opened.
    EXPECT_EQ(sent[3].asObject().find("href")->asString(), download);
    const std::string id = asked.find("id")->asString();
    EXPECT_EQ(share->handlePagePost("{\"id\":\"" + id + "\",\"outcome\":\"unavailable\"}").first, 200);
    f.loop.runUntilIdle();
    EXPECT_EQ(f.driver.presentations().size(), 1u);
    EXPECT_EQ(share->handlePagePost("{\"id\":\"" + id + "\",\"outcome\":\"shared\"}").first, 404);  // answered once
    // Not JSON, no outcome, and an unknown outcome. The sheet's request is already answered, so
    // 400 instead of 404 shows that the body is judged before the id.
    for (const char* bad : {"nope", "{\"id\":\"1\"}", "{\"id\":\"1\",\"outcome\":\"maybe\"}"})
        EXPECT_EQ(share->handlePagePost(bad).first, 400) << bad;

    // Shown again, and this time the browser shares: the sheet closes.
    f.driver.dismissSheet();
    f.driver.tap(ui::byText("Share"));
    const std::string again = lastShare().find("id")->asString();
    // A fresh id per showing keeps a late answer to the first sheet from closing the second.
    EXPECT_NE(again, id);
    EXPECT_EQ(share->handlePagePost("{\"id\":\"" + again + "\",\"outcome\":\"shared\"}").first, 200);
    // The outcome is delivered on the loop, so it has to run before the update and the look at the
    // presentations.
    f.loop.runUntilIdle();
    f.driver.update();
    EXPECT_TRUE(f.driver.presentations().empty());
}

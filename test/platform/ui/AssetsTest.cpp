// Our asset catalogue and string table: missing or malformed entries degrade, never fail.

#include "platform/ui/AssetCatalog.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/StringTable.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace ui = platform::ui;
namespace fs = std::filesystem;

namespace {

// Loads catalogues and string tables from small hand-made inputs and checks what survives and what
// is reported. Files go into a scratch folder named after the process id and the running test, so
// parallel runs keep apart; its constructor makes the images subfolder and its destructor removes
// the whole tree. It asks the test framework for the current test, so it has to be created inside
// a running test body.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("ui-assets-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path / "images"); }
    ~TempDir() { fs::remove_all(path); }
    void write(const fs::path& file, const std::string& text) const { std::ofstream(path / file) << text; }
};

TEST(AssetCatalog, KeepsWellFormedColoursAndListsTheRest) {
    TempDir dir;
    dir.write("colors.json", R"j({"Beige1":"#F4EEE6","appPurple":"#5b3fa8ff","Short":"#abc",
        "Script":"red;}body{background:url(//evil)","Number":12,"bad name":"#000000","../up":"#000000"})j");
    auto catalog = ui::AssetCatalog::load(dir.path);
    EXPECT_EQ(catalog.color("Beige1"), "#F4EEE6");
    EXPECT_EQ(catalog.color("Short"), "#abc");
    EXPECT_FALSE(catalog.color("Script"));
    EXPECT_FALSE(catalog.color("Number"));
    // Four entries are listed: Script, Number, bad name and ../up. A bad entry costs itself alone;
    // the three good colours stay.
    EXPECT_EQ(catalog.problems().size(), 4u);
    // The order is by byte value, not file order: capitals sort before small letters, so Short
    // comes ahead of appPurple.
    EXPECT_EQ(catalog.paletteCss(), ":root{--c-Beige1:#F4EEE6;--c-Short:#abc;--c-appPurple:#5b3fa8ff;}\n");
}

TEST(AssetCatalog, AMissingOrBrokenPaletteLeavesAnEmptyOne) {
    for (const char* text : {"", "{not json", "[\"#fff\"]"}) {
        SCOPED_TRACE(text);
        TempDir dir;
        // The empty text writes no file, which makes it the missing-palette case.
        if (*text) dir.write("colors.json", text);
        auto catalog = ui::AssetCatalog::load(dir.path);
        EXPECT_EQ(catalog.paletteCss(), ":root{}\n");
        EXPECT_EQ(catalog.problems().size(), 1u);
    }
}

TEST(AssetCatalog, ReadsImagesOnlyByCheckedNames) {
    TempDir dir;
    dir.write("images/Logo.svg", "<svg/>");
    // Sits one level above images, where ../secret would lead if the name were joined to the
    // folder unchecked.
    dir.write("secret.svg", "secret");
    auto catalog = ui::AssetCatalog::load(dir.path);
    EXPECT_EQ(catalog.imageSvg("Logo"), "<svg/>");
    for (const char* name : {"../secret", "..", "", ".hidden", "a/b", "Logo\n", "NoSuch"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(catalog.imageSvg(name));
    }
}

TEST(StringTable, ReadsJsonAndFallsBackToTheKey) {
    auto table = ui::StringTable::fromJson(R"({"Ok":"OK","Loading...":"Chargement..."})");
    EXPECT_EQ(table.lookup("Loading..."), "Chargement...");
    EXPECT_EQ(table.lookup("Not there"), "Not there");
    // The last input is cut off before its closing brace.
    for (const char* bad : {"", "[]", R"({"Ok":1})", "{\"Ok\":\"x\""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ui::StringTable::fromJson(bad), std::runtime_error);
    }
    EXPECT_THROW(ui::StringTable::load("/nonexistent/strings.json"), std::runtime_error);
}

TEST(BrowserHostOptions, ParsesOnlyRealPorts) {
    EXPECT_EQ(ui::BrowserHostOptions::parsePort("8080"), 8080);
    EXPECT_EQ(ui::BrowserHostOptions::parsePort("65535"), 65535);
    for (const char* bad : {"", "0", "65536", "-1", "80a", " 80", "99999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ui::BrowserHostOptions::parsePort(bad));
    }
}

}  // namespace

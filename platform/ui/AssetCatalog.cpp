/*
 * Loads a colour palette once and answers lookups of colours, images and animations by name.
 * load() keeps the well-formed palette entries and notes each bad one in problems_. Images and
 * animations are instead read from disk at each call, so nothing of them is held in memory. Names
 * are checked on both paths, because a name becomes part of a CSS property or of a file path.
 */
#include "platform/ui/AssetCatalog.h"

#include "platform/json/Parser.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace platform::ui {

namespace {

// An empty file gives an empty string; none means that the file could not be opened.
std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only hex colours: they cannot smuggle anything into a style sheet.
bool isHexColor(std::string_view v) {
    // The lengths count the '#': 4 is #rgb, 7 is #rrggbb and 9 is #rrggbbaa, so a four-digit #rgba
    // is refused.
    if (v.size() != 4 && v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    for (char c : v.substr(1))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

bool AssetCatalog::isValidName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char c : name) {
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    // Two dots in a row are refused anywhere: "a.b" passes, "a..b" does not.
    return name.find("..") == std::string_view::npos;
}

AssetCatalog AssetCatalog::load(const std::filesystem::path& resourcesDir) {
    AssetCatalog catalog;
    // Set before the palette is read, so images and animations can still be found when colors.json
    // is missing or malformed.
    catalog.dir_ = resourcesDir;
    auto file = resourcesDir / "colors.json";
    auto text = readFile(file);
    if (!text) {
        catalog.problems_.push_back("no colour palette at " + file.string());
        return catalog;
    }
    json::Object object;
    try {
        object = json::parseObject(*text);
    } catch (const json::ParseError& e) {
        catalog.problems_.push_back(file.string() + " is not a JSON object: " + e.what());
        return catalog;
    }
    for (const auto& [name, value] : object) {
        if (!isValidName(name)) {
            catalog.problems_.push_back("colour name \"" + name + "\" is not a valid asset name");
        } else if (!value.isString() || !isHexColor(value.asString())) {
            catalog.problems_.push_back("colour \"" + name + "\" is not a #rgb, #rrggbb or #rrggbbaa string");
        } else {
            catalog.colors_.emplace(name, value.asString());
        }
    }
    return catalog;
}

std::optional<std::string> AssetCatalog::color(std::string_view name) const {
    auto it = colors_.find(name);
    if (it == colors_.end()) return std::nullopt;
    return it->second;
}

std::string AssetCatalog::paletteCss() const {
    std::string css = ":root{";
    for (const auto& [name, value] : colors_) {
        css += "--c-";
        // A bare dot would end the property name in CSS, so "text.dark" becomes --c-text_dark.
        // Whatever refers to the property must make the same replacement.
        for (char c : name) css += c == '.' ? '_' : c;
        css += ':';
        css += value;
        css += ';';
    }
    css += "}\n";
    return css;
}

std::optional<std::string> AssetCatalog::imageSvg(std::string_view name) const {
    // A default-constructed catalogue has no folder; without the second check the path would be
    // relative to the working directory.
    if (!isValidName(name) || dir_.empty()) return std::nullopt;
    return readFile(dir_ / "images" / (std::string(name) + ".svg"));
}

std::optional<std::string> AssetCatalog::animationJson(std::string_view name) const {
    if (!isValidName(name) || dir_.empty()) return std::nullopt;
    return readFile(dir_ / "animations" / (std::string(name) + ".json"));
}

const std::string& AssetCatalog::placeholderSvg() {
    static const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
        "<rect x=\"1\" y=\"1\" width=\"22\" height=\"22\" rx=\"3\" fill=\"#E4E4E4\" stroke=\"#9A9A9A\"/>"
        "<path d=\"M1 1L23 23M23 1L1 23\" stroke=\"#9A9A9A\" stroke-width=\"1\"/></svg>";
    return svg;
}

}  // namespace platform::ui

#pragma once
// Our own catalogue of colour and image assets, read from the resources folder:
//
//   resources/colors.json        {"Beige1": "#F4EEE6", "appPurple": "#5B3FA8", ...}
//                                 values: #rgb, #rrggbb, #rrggbbaa
//   resources/images/<name>.svg  one SVG per image name
//   resources/animations/<name>.json  vector animations (optional)
//
// An unknown or malformed colour draws as a neutral grey placeholder and an unknown image as a
// placeholder picture: a missing asset is visible, never a failure. Names are checked before any
// file is touched (letters, digits, '_', '-', '.', no leading '.'), so a name never leaves its
// folder.
//
// Loaded once at start; immutable afterwards and safe to share between threads.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class AssetCatalog {
public:
    AssetCatalog() = default;

    // Never throws: a missing or malformed palette file gives an empty palette, and what went
    // wrong is listed in problems().
    static AssetCatalog load(const std::filesystem::path& resourcesDir);

    // The CSS colour of a palette name, if the palette has a well-formed one.
    std::optional<std::string> color(std::string_view name) const;
    // CSS custom properties for the whole palette: `:root{--c-Beige1:#F4EEE6;...}`.
    std::string paletteCss() const;
    // The SVG text of an image asset, or none.
    std::optional<std::string> imageSvg(std::string_view name) const;
    std::optional<std::string> animationJson(std::string_view name) const;
    const std::vector<std::string>& problems() const { return problems_; }

    static bool isValidName(std::string_view name);
    static const std::string& placeholderSvg();
    static constexpr std::string_view placeholderColor = "#9A9A9A";

private:
    std::filesystem::path dir_;
    std::map<std::string, std::string, std::less<>> colors_;
    std::vector<std::string> problems_;
};

}  // namespace platform::ui

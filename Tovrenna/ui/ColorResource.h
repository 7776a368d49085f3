#pragma once
// The app's named colours. Code never spells a colour value: it names an asset of the palette
// (resources/colors.json), through these constants or, in the few places listed below, by name.
//
//   .foreground(colors::beige1)          // a ColorResource converts to ui::Color
//   ui::Color::asset(colorNames::switchOffColor)
//
// Names are case-sensitive and spelled as the palette spells them ("googleButtonForground",
// "insightsLowmood"). Constants are compile-time values: safe from any thread.

#include "platform/ui/Style.h"

#include <array>
#include <string>
#include <string_view>

namespace tovrenna {

struct ColorResource {
    std::string_view name;

    platform::ui::Color color() const { return platform::ui::Color::asset(std::string(name)); }
    operator platform::ui::Color() const { return color(); }  // NOLINT: a named colour is a colour
    platform::ui::Color opacity(double factor) const { return color().opacity(factor); }
    bool operator==(const ColorResource&) const = default;
};

namespace colors {
inline constexpr ColorResource beige1{"Beige1"};
inline constexpr ColorResource beige2{"Beige2"};
inline constexpr ColorResource beige3{"Beige3"};
inline constexpr ColorResource beige4{"Beige4"};
inline constexpr ColorResource beige6{"Beige6"};
inline constexpr ColorResource gradientStartColor{"GradientStartColor"};
inline constexpr ColorResource navigationButtonBackground{"NavigationButtonBackground"};
inline constexpr ColorResource purple1{"Purple1"};
inline constexpr ColorResource purple2{"Purple2"};
inline constexpr ColorResource textFieldPlaceHolder{"TextFieldPlaceHolder"};
inline constexpr ColorResource appBlack{"appBlack"};
inline constexpr ColorResource appBlue{"appBlue"};
inline constexpr ColorResource appPurple{"appPurple"};
inline constexpr ColorResource appRed{"appRed"};
inline constexpr ColorResource appWhite{"appWhite"};
inline constexpr ColorResource buttonStrokeColor{"buttonStrokeColor"};
inline constexpr ColorResource entryDetailsLowMoodColor{"entryDetailsLowMoodColor"};
inline constexpr ColorResource entryDetailsStressColor{"entryDetailsStressColor"};
inline constexpr ColorResource entryListShadow{"entryListShadow"};
inline constexpr ColorResource googleButtonBackground{"googleButtonBackground"};
inline constexpr ColorResource googleButtonForground{"googleButtonForground"};
inline constexpr ColorResource insightsCommunityCardSubtitle{"insightsCommunityCardSubtitle"};
inline constexpr ColorResource insightsEntryDepression{"insightsEntryDepression"};
inline constexpr ColorResource insightsLowmood{"insightsLowmood"};
inline constexpr ColorResource insightsSmallCard{"insightsSmallCard"};
inline constexpr ColorResource insightsStressed{"insightsStressed"};
inline constexpr ColorResource linearGradient1{"linearGradient1"};
inline constexpr ColorResource linearGradient2{"linearGradient2"};
inline constexpr ColorResource shareDetailsColor{"shareDetailsColor"};
inline constexpr ColorResource splashBackground{"splashBackground"};
inline constexpr ColorResource suicidePromptSubTitleColor{"suicidePromptSubTitleColor"};
inline constexpr ColorResource toastBottomShadowColor{"toastBottomShadowColor"};
inline constexpr ColorResource toastBottomShadowColor2{"toastBottomShadowColor2"};
inline constexpr ColorResource toastShadow{"toastShadow"};

// Every colour constant above, in that order.
inline constexpr std::array all{
    beige1, beige2, beige3, beige4, beige6, gradientStartColor, navigationButtonBackground, purple1, purple2,
    textFieldPlaceHolder, appBlack, appBlue, appPurple, appRed, appWhite, buttonStrokeColor,
    entryDetailsLowMoodColor, entryDetailsStressColor, entryListShadow, googleButtonBackground,
    googleButtonForground, insightsCommunityCardSubtitle, insightsEntryDepression, insightsLowmood,
    insightsSmallCard, insightsStressed, linearGradient1, linearGradient2, shareDetailsColor, splashBackground,
    suicidePromptSubTitleColor, toastBottomShadowColor, toastBottomShadowColor2, toastShadow};
}  // namespace colors

// Colours looked up by name string rather than through a constant.
namespace colorNames {
inline constexpr const char* switchOffColor = "SwitchOffColor";
}  // namespace colorNames

}  // namespace tovrenna

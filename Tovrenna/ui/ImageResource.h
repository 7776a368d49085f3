/*
 * Wraps each image name in a small value that can be compared and that becomes a platform asset
 * only when a view needs one. The constants hold nothing but a view of a string literal, so they
 * cost nothing at start-up; the string copy is made at conversion. A second namespace keeps plain
 * C strings for code that passes names around as text. Both namespaces end in an array named all,
 * written out by hand, so a new name must be added there as well as declared.
 */
#pragma once
// The app's named images (resources/images/<name>.svg), through these constants or, in the few
// places listed below, by name. Two constants are equal when they name the same image, which
// is how the exercise catalogue compares its rows' pictures.
//
//   ui::Image(images::microphone)        // an ImageResource converts to ui::Asset
//
// Names are case-sensitive ("entitieswTabItem", "todayTovrennaComunity"). Compile-time values:
// safe from any thread.

#include "platform/ui/View.h"

#include <array>
#include <string>
#include <string_view>

namespace tovrenna {

// Does not own its characters. The constants below view string literals, which live as long as the
// program; a value built from a temporary std::string would be left dangling.
struct ImageResource {
    std::string_view name;

    // Copies the name into a new std::string for the asset, so the view's lifetime does not matter
    // to the string handed over.
    platform::ui::Asset asset() const { return platform::ui::Asset{std::string(name)}; }
    // Left implicit on purpose: a constant can then be passed straight to a parameter of type
    // Asset, without calling asset().
    operator platform::ui::Asset() const { return asset(); }  // NOLINT: a named image is an asset
    // Compares the characters of the names, not their addresses, and case counts: "Record" and
    // "record" would be different images.
    bool operator==(const ImageResource&) const = default;
};

namespace images {
// The string, not the constant's spelling, is what becomes the asset name: here it starts with a
// capital while the identifier does not.
inline constexpr ImageResource apple{"Apple"};
inline constexpr ImageResource google{"Google"};
inline constexpr ImageResource record{"Record"};
inline constexpr ImageResource microphone{"microphone"};
inline constexpr ImageResource pause{"pause"};
inline constexpr ImageResource play{"play"};
inline constexpr ImageResource playerBack{"playerBack"};
inline constexpr ImageResource negativeLight2{"negativeLight2"};
inline constexpr ImageResource positiveLight1{"positiveLight1"};
inline constexpr ImageResource positiveLight3{"positiveLight3"};
inline constexpr ImageResource positiveLight4{"positiveLight4"};
inline constexpr ImageResource todayTabItem{"todayTabItem"};
// The string has to keep this exact spelling to go on matching the image's file name.
inline constexpr ImageResource entitieswTabItem{"entitieswTabItem"};
inline constexpr ImageResource insightsTabItem{"insightsTabItem"};
inline constexpr ImageResource communityTabItem{"communityTabItem"};
inline constexpr ImageResource accountTabItem{"accountTabItem"};
inline constexpr ImageResource mindfulBreathing{"mindfulBreathing"};
inline constexpr ImageResource iamDepressed{"iamDepressed"};
inline constexpr ImageResource amIAnxious{"amIAnxious"};
inline constexpr ImageResource waysOfRelax{"waysOfRelax"};
inline constexpr ImageResource thoughtDistortion{"thoughtDistortion"};
inline constexpr ImageResource alternativeThoughts{"alternativeThoughts"};
inline constexpr ImageResource calendar{"calendar"};
inline constexpr ImageResource emptyEntry{"emptyEntry"};
inline constexpr ImageResource communityShareEntryDetail{"communityShareEntryDetail"};
inline constexpr ImageResource pen{"pen"};
inline constexpr ImageResource emptyVoiceAnalysis{"emptyVoiceAnalysis"};
inline constexpr ImageResource communityEntryPlaceholder{"communityEntryPlaceholder"};
inline constexpr ImageResource dailyJournaling{"dailyJournaling"};
inline constexpr ImageResource inspiringExercises{"inspiringExercises"};
// Hyphens cannot appear in a C++ identifier, so the constant's name and the string differ here.
inline constexpr ImageResource iconDailyJournaling{"icon-daily-journaling"};
inline constexpr ImageResource sunOnboarding1{"sun_onboarding1"};
inline constexpr ImageResource iconbell{"iconbell"};
inline constexpr ImageResource splashLogo{"splashLogo"};
inline constexpr ImageResource profilePlaceholder{"profilePlaceholder"};
inline constexpr ImageResource emptyContacts{"emptyContacts"};
inline constexpr ImageResource icVoiceAnalysis{"ic_voiceAnalysis"};
inline constexpr ImageResource trustedContacts{"trustedContacts"};
inline constexpr ImageResource imgFounders{"img-founders"};

// Every image constant above, in that order.
inline constexpr std::array all{
    apple, google, record, microphone, pause, play, playerBack, negativeLight2, positiveLight1, positiveLight3,
    positiveLight4, todayTabItem, entitieswTabItem, insightsTabItem, communityTabItem, accountTabItem,
    mindfulBreathing, iamDepressed, amIAnxious, waysOfRelax, thoughtDistortion, alternativeThoughts, calendar,
    emptyEntry, communityShareEntryDetail, pen, emptyVoiceAnalysis, communityEntryPlaceholder, dailyJournaling,
    inspiringExercises, iconDailyJournaling, sunOnboarding1, iconbell, splashLogo, profilePlaceholder,
    emptyContacts, icVoiceAnalysis, trustedContacts, imgFounders};
}  // namespace images

// Images looked up by name string rather than through a constant.
namespace imageNames {
// The same string as images::pen, but of type const char*. Comparing two of these with == compares
// pointers, so compare them as std::string or std::string_view.
inline constexpr const char* pen = "pen";
inline constexpr const char* chatBubble = "chatBubble";
inline constexpr const char* contactMail = "contactMail";
inline constexpr const char* successCheckmark = "successCheckmark";
inline constexpr const char* wellnessCheckIn = "wellnessCheckIn";
inline constexpr const char* leafBothSide = "leafBothSide";
inline constexpr const char* todayTovrennaComunity = "todayTovrennaComunity";
// Confetti particles.
inline constexpr const char* confetti = "confetti";
// SwiftConfettiView::particleImage picks this name, its neighbours or confetti according to the
// kind of particle.
inline constexpr const char* triangle = "triangle";
inline constexpr const char* star = "star";
inline constexpr const char* diamond = "diamond";

// The element type and the length are deduced from the list, so adding a name needs no size
// change.
inline constexpr std::array all{pen, chatBubble, contactMail, successCheckmark, wellnessCheckIn, leafBothSide,
                                todayTovrennaComunity, confetti, triangle, star, diamond};
}  // namespace imageNames

}  // namespace tovrenna

#pragma once
// The two pages of the maker's web site that the app shows in a sheet: the terms of service and
// the privacy policy. The site's address is the setting websiteURL; a page is that address
// followed by "/terms" or "/privacy".
//
//     auto type = sheetLinkType("privacyLink");            // SheetLinkType::privacyLink
//     content.sheet<SheetLinkType>(presentSheet, [](SheetLinkType t) -> ui::View { return SheetLinkPage{t}; });
//
// Without a usable address (unset, or not http or https) the sheet says which setting is
// missing instead of loading a broken page. Plain values.

#include "platform/ui/View.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovrenna {

enum class SheetLinkType { termsLink, privacyLink };

// "termsLink" or "privacyLink": the raw value, also the sheet's identity.
std::string_view rawValue(SheetLinkType type);
inline std::string_view presentationIdentity(SheetLinkType type) { return rawValue(type); }
// The case whose raw value is exactly `raw`; none for any other text.
std::optional<SheetLinkType> sheetLinkType(std::string_view raw);

// The page's address from the installed settings; none when websiteURL is unset or is not an
// http or https address.
std::optional<std::string> sheetLinkURL(SheetLinkType type);

// What the sheet shows: the page, or the line that names the missing setting.
struct SheetLinkPage {
    SheetLinkType type;

    platform::ui::View body() const;
};

}  // namespace tovrenna

/*
 * Maps the two link types to and from their raw text, derives each page's address from the web
 * site setting, and shows either that page or a line naming the setting to fill in.
 */
#include "Tovrenna/onboarding/SheetLinkType.h"

#include "Tovrenna/services/ServiceConfig.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/WebView.h"
#include "platform/net/URLEncoding.h"

namespace tovrenna {

namespace ui = platform::ui;

std::string_view rawValue(SheetLinkType type) {
    // Everything but termsLink falls to "privacyLink" here, while sheetLinkURL falls back to
    // "/terms". A new enum case has to be added in both places and in sheetLinkType.
    return type == SheetLinkType::termsLink ? "termsLink" : "privacyLink";
}

// The inverse of rawValue. The match is exact, so "TermsLink" or text with a stray space gives
// none.
std::optional<SheetLinkType> sheetLinkType(std::string_view raw) {
    if (raw == "termsLink") return SheetLinkType::termsLink;
    if (raw == "privacyLink") return SheetLinkType::privacyLink;
    return std::nullopt;
}

std::optional<std::string> sheetLinkURL(SheetLinkType type) {
    auto site = ServiceConfig::current()->value(ServiceSetting::websiteURL);
    // The address is tested before joining, so a value that is not an http or https address never
    // reaches the web view.
    if (!site || !platform::net::isHTTPAddress(*site)) return std::nullopt;
    return platform::net::joinURL(*site, type == SheetLinkType::privacyLink ? "/privacy" : "/terms");
}

// The address is worked out on each evaluation, so the choice between page and message follows the
// settings installed at that time.
ui::View SheetLinkPage::body() const {
    if (auto url = sheetLinkURL(type)) return ui::View(WebView{*url, nullptr}).accessibilityIdentifier("sheetLink.page");
    // The page cannot be had: say which setting would give it, never a value.
    const std::string line = "This page is not available: the setting " +
                             std::string(ServiceConfig::fileKey(ServiceSetting::websiteURL)) + " (" +
                             std::string(ServiceConfig::environmentName(ServiceSetting::websiteURL)) +
                             ") needs the web site's http or https address.";
    return ui::VStack({ui::Text(ui::Verbatim{line})
                           .font(graphik(17))
                           .foreground(colors::beige1)
                           .multilineTextAlignment(ui::TextAlignment::center)
                           .lineLimit(std::nullopt)
                           .accessibilityIdentifier("sheetLink.missingSetting"),
                       ui::Spacer()},
                      ui::HorizontalAlignment::center)
        .padding(24);
}

}  // namespace tovrenna

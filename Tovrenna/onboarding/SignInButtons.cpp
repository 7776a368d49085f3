/*
 * Draws the provider sign-in buttons and the "Or" divider between ways of signing in. The Google
 * and Apple views differ only in the look, title and action they pass to signInButton, which does
 * the layout and adapts it to the device. The views start no sign-in themselves; a tap runs the
 * function the owner supplied.
 */
#include "Tovrenna/onboarding/SignInButtons.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/ImageResource.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {

// What sets one provider's button apart. Without an outline no border is drawn: Google's white
// card has one, Apple's black card does not.
struct ButtonLook {
    const char* image;
    ui::Color fill;
    std::optional<ui::Color> outline;
    ui::Color foreground;
    const char* identifier;
};

ui::View signInButton(const std::string& title, const std::function<void()>& action, const ButtonLook& look) {
    const ui::Device& device = ui::device();
    // A width of exactly 320 still counts as narrow: the side padding is then 10 instead of 23 and
    // the balancing spacer below is left out, which leaves the title more room.
    const bool wide = device.screen.width > 320;
    std::vector<ui::View> row{
        ui::Image(ui::Asset{look.image}).frame(40, 44),
        ui::Spacer(),
        ui::Text(ui::LocalizedKey{title})
            .font(ui::Font::custom("SFProDisplay", 19, ui::FontWeight::medium))
            .lineLimit(1)
            .trait("minimumScaleFactor", "0.4"),
        ui::Spacer(),
    };
    // Matches the 40-wide image at the other end, so the title sits centred in the whole row and
    // not just in the space beside the image.
    if (wide) row.push_back(ui::Spacer().frame({.width = 40}));
    ui::View card = ui::RoundedRectangle(16).fill(look.fill);
    if (look.outline) card = ui::ZStack({card, ui::RoundedRectangle(16).stroke(*look.outline, 1)});
    return ui::Button(ui::HStack(std::move(row), ui::VerticalAlignment::center, 0)
                          .padding(ui::Edges::horizontal, wide ? 23 : 10)
                          .frame({.height = device.isTablet() ? 64.0 : 56.0, .maxWidth = ui::infinity})
                          .background(card)
                          .foreground(look.foreground),
                      [action] {
                          // The action is captured by copy, since the parameter is a reference
                          // that may be gone by the time of a tap; an empty one is skipped, not
                          // called.
                          if (action) action();
                      })
        .accessibilityIdentifier(look.identifier);
}

}  // namespace

ui::View GoogleSignInButtonView::body() const {
    return signInButton(title, signUpWithGoogle,
                        {"Google", ui::Color::white(), ui::Color(colors::googleButtonBackground),
                         colors::googleButtonForground, "signIn.google"});
}

ui::View AppleSignInButtonView::body() const {
    return signInButton(title, signUpWithApple, {"Apple", ui::Color::black(), std::nullopt, ui::Color::white(), "signIn.apple"});
}

// The text comes after the line in the stack and so covers it; its beige6 background, padded by 6
// on each side, makes the gap in the line. It has to match the colour of the screen behind.
ui::View ORView::body() const {
    return ui::ZStack({
        ui::Rectangle()
            .fill(colors::beige4)
            .frame({.height = 2, .maxWidth = ui::infinity})
            .clipShape(ui::Shape::roundedRectangle(1)),
        ui::Text("Or")
            .font(graphik(13, ui::FontWeight::regular))
            .foreground(colors::beige1)
            .padding(ui::Edges::horizontal, 6)
            .background(colors::beige6),
    });
}

}  // namespace tovrenna

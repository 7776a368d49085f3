/*
 * Draws one centred column that fills the space it is given, from the current user that body()
 * reads in the store at each call; the struct keeps no copy of the user, and store must be set
 * before the call.
 */
#include "app/StartScreen.h"

namespace tovrenna::app {

namespace ui = platform::ui;

ui::View StartScreen::body() const {
    const auto& user = store->currentUser.value();
    // Stays empty with no user, or with a first name that is absent or empty, and that emptiness
    // hides the second text below.
    std::string signedIn;
    if (user && user->firstName && !user->firstName->empty()) signedIn = "Signed in as " + *user->firstName;
    return ui::VStack(
               {
                   ui::Spacer(),
                   ui::Image(ui::Asset{"splashLogo"}).frame({.width = 120, .height = 120}),
                   ui::Text(ui::Verbatim{"Tovrenna"})
                       .font(ui::Font::custom("Recoleta", 34, ui::FontWeight::semibold))
                       .foreground(ui::Color::asset("Beige1")),
                   ui::Text(ui::Verbatim{signedIn})
                       .font(ui::Font::custom("Graphik", 15, ui::FontWeight::regular))
                       .foreground(ui::Color::asset("Beige2"))
                       .hidden(signedIn.empty())
                       .accessibilityIdentifier("signedInUser"),
                   ui::Spacer(),
               },
               ui::HorizontalAlignment::center, 16)
        .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
        .background(ui::Color::asset("Beige6"));
}

}  // namespace tovrenna::app

#pragma once
// Our own drawings of the symbol names screens ask for (`ui::Image(ui::Symbol{"eye.slash"})`):
// simple line icons on a 24-unit grid, drawn in the text colour and sized to the font, so a
// symbol sits in a line of text as a glyph would. ".fill" names are the solid forms.
//
// An unknown name draws a neutral dashed square, never an error: a screen naming a symbol we
// have not drawn still shows where it is.

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// The inline <svg> element for a symbol name (the neutral square for unknown names). The markup
// is ours alone: the name never reaches it.
std::string_view symbolSvg(std::string_view name);
bool isKnownSymbol(std::string_view name);
// Every name we draw, in alphabetical order.
std::vector<std::string_view> knownSymbols();

}  // namespace platform::ui

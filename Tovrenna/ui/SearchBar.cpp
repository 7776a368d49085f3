/*
 * Lays out the search row and writes edits straight through the caller's binding. Focus is local
 * state that the field reports and the clear button resets, and it decides how many background
 * layers are drawn.
 */
#include "Tovrenna/ui/SearchBar.h"

#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View SearchBar::body() const {
    auto isFocus = ui::state<bool>(false);
    std::vector<ui::View> background{ui::RoundedRectangle(16).fill(colors::beige4)};
    // Added after the base card, so the stack draws this translucent tint on top of it.
    if (isFocus.value()) background.push_back(ui::RoundedRectangle(16).fill(colors::beige1.opacity(0.2)));

    return ui::HStack({ui::Image(ui::Symbol{"magnifyingglass"}).font(ui::Font::system(22)).foreground(colors::beige3),
                       ui::TextField("Search", searchText).focused(isFocus.binding()),
                       ui::Button(ui::Image(ui::Symbol{"xmark"}).font(ui::Font::system(22)).foreground(colors::beige3),
                                  [searchText = searchText, isFocus] {
                                      // The lambda holds copies of the binding and the focus
                                      // state, not this, so it can run after this SearchBar value
                                      // is gone.
                                      searchText.set("");
                                      isFocus.set(false);
                                  })
                           .accessibilityIdentifier("clearSearch")},
                      ui::VerticalAlignment::center, 10)
        .frame(ui::FrameSpec{.height = 48})
        .padding(ui::Edges::horizontal, 22)
        .background(ui::ZStack(std::move(background)));
}

}  // namespace tovrenna

/*
 * Lays out one chip as a row of emoji, name and share. emojiPicture() returns a view of the same
 * fixed size with or without an emoji, so the names line up from chip to chip.
 */
#include "Tovrenna/insights/LongTagView.h"

#include "Tovrenna/model/StringUtilities.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {
// Both the width and the height of the picture, and of the gap that replaces it.
constexpr double emojiSide = 28;

// The emoji drawn as text in its picture's square, at 0.8 times the height; nothing for none.
ui::View emojiPicture(const std::string& emoji) {
    std::optional<TextImage> image = textImage(emoji, emojiSide, emojiSide);
    // An empty square still holds the place, so the name does not shift left.
    if (!image) return ui::View().frame(emojiSide, emojiSide);
    return ui::Text(ui::Verbatim{image->text}).font(ui::Font::system(image->fontPointSize)).lineLimit(1).frame(emojiSide, emojiSide);
}
}  // namespace

ui::View LongTagView::body() const {
    return ui::HStack({emojiPicture(model.emoji),
                       ui::Text(ui::Verbatim{model.title}).font(graphik(17, ui::FontWeight::medium)).foreground(colors::beige1),
                       ui::Spacer(),
                       ui::Text(ui::Verbatim{model.subtitle}).font(graphik(17)).foreground(colors::beige2)},
                      ui::VerticalAlignment::center, 12)
        .padding(17)
        .background(ui::RoundedRectangle(16).fill(colors::appWhite));
}

}  // namespace tovrenna

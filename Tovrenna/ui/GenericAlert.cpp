/*
 * Connects alerts held in optional properties to the platform's alert, which is driven by a
 * boolean binding. The alert is attached whether or not a value is held; the flag derived from the
 * holder decides if it shows, and closing it empties the holder.
 */
#include "Tovrenna/ui/GenericAlert.h"

#include "Tovrenna/ui/UUID.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {
// True while `item` holds a value; closing the presentation clears it. (Our own rather than
// ui::presence, whose inlined nullopt write trips GCC's maybe-uninitialized under the sanitizers.)
template <class T>
ui::Binding<bool> shownWhileHeld(ui::Binding<std::optional<T>> item) {
    return ui::Binding<bool>([item] { return item.value().has_value(); },
                             [item](bool shown) {
                                 // Writing true is ignored, because there is no value to put in
                                 // the holder.
                                 if (shown) return;
                                 std::optional<T> none;
                                 item.set(std::move(none));
                             });
}
}  // namespace

GenericAlert::GenericAlert(std::string title, std::optional<std::string> message, ActionBuilder actionBuilder)
    : id(makeUUIDString()), title(std::move(title)), message(std::move(message)), actionBuilder(std::move(actionBuilder)) {}

// Each constructed alert gets its own id, so two alerts built from the same texts differ, while an
// unmodified copy equals its source.
bool GenericAlert::operator==(const GenericAlert& other) const {
    return id == other.id && title == other.title && message == other.message;
}

std::vector<ui::AlertButton> defaultAlertActions() {
    return {ui::AlertButton::cancel("Ok")};
}

ui::AlertButton okCancelAlertButton(ui::Action action) {
    return ui::AlertButton::cancel("Ok", std::move(action));
}

ui::TextContent alertMessageText(std::string message) {
    return ui::Verbatim{std::move(message)};
}

ui::View genericAlert(ui::View content, ui::Binding<std::optional<GenericAlert>> alert) {
    std::string title;
    std::vector<ui::AlertButton> buttons;
    std::optional<ui::TextContent> message;
    // The local copy keeps the title, message and builder alive and consistent even if the builder
    // changes the holder while it runs.
    if (const std::optional<GenericAlert> held = alert.value(); held.has_value()) {
        const GenericAlert& shown = *held;
        title = shown.title;
        // Without a builder the button list is passed on empty.
        if (shown.actionBuilder) buttons = shown.actionBuilder();
        if (shown.message.has_value()) message.emplace(ui::LocalizedKey{*shown.message});
    }
    return content.alert(ui::Verbatim{std::move(title)}, shownWhileHeld(alert), std::move(buttons), std::move(message));
}

ui::View errorAlert(ui::View content, ui::Binding<std::optional<std::string>> error) {
    std::string text;
    if (const std::optional<std::string> held = error.value(); held.has_value()) text = *held;
    // The error text is shown verbatim, whereas `genericAlert` passes its message as a
    // localisation key.
    return content.alert("Error", shownWhileHeld(error), defaultAlertActions(), alertMessageText(std::move(text)));
}

}  // namespace tovrenna

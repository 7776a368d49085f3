#pragma once
// An alert: title, optional message and buttons, held by a view model in an optional property
// and shown while the property is set. Pressing any button closes the alert, which clears the
// property, and then runs the button's own action.
//
//   model->alert.set(GenericAlert("Error", error.what(), defaultAlertActions));
//   return genericAlert(content, ui::bind(model, &Model::alert));          // in a body()
//
// The title is shown as it stands (alert titles may carry user data); the message and the button
// labels are localisation keys. Records are plain values; main loop only.

#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

struct GenericAlert {
    using ActionBuilder = std::function<std::vector<platform::ui::AlertButton>()>;

    // Gives the alert a fresh UUID as its id.
    GenericAlert(std::string title, std::optional<std::string> message, ActionBuilder actionBuilder);

    std::string id;
    std::string title;
    std::optional<std::string> message;
    ActionBuilder actionBuilder;  // builds the buttons each time the alert is drawn

    // Compares everything but the builder, which has no equality of its own.
    bool operator==(const GenericAlert& other) const;
};

// One "Ok" button with the cancel role that only closes the alert.
std::vector<platform::ui::AlertButton> defaultAlertActions();

// A cancel-role "Ok" button that runs `action` when pressed.
platform::ui::AlertButton okCancelAlertButton(platform::ui::Action action);

// An alert message shown as it stands.
platform::ui::TextContent alertMessageText(std::string message);

// Attaches the alert held in `alert` to `content`.
platform::ui::View genericAlert(platform::ui::View content, platform::ui::Binding<std::optional<GenericAlert>> alert);

// The standard "Error" alert for screens that keep their error as an optional text: shown while
// the text is present (also when it is empty), the text as its message, one "Ok".
platform::ui::View errorAlert(platform::ui::View content, platform::ui::Binding<std::optional<std::string>> error);

}  // namespace tovrenna

#pragma once
// The evaluated window: every screen's body expanded, texts looked up, the environment applied
// (enabled and hidden states are final here) and each actionable element given an action id.
// The HTML renderer draws it, the driver searches it and the browser host posts actions back
// by id. A tree is immutable once made; the host makes a new one on every render.
//
// The renderer gives the page a target for every action id an element holds, and the driver
// acts on exactly those targets, so what cannot be reached in the page cannot be in tests.

#include "platform/runtime/Clock.h"
#include "platform/ui/Device.h"
#include "platform/ui/Markdown.h"
#include "platform/ui/Node.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// Ids of the actions an element offers; empty when it offers none of that kind. Ids derive from
// the element's identity, so they stay the same across renders while the element does.
struct ElementActions {
    std::string tap;    // buttons, tap gestures, alert buttons, a stack's back control
    std::string input;  // text and secure fields (text), toggles (bool), date pickers (date)
    std::string focus;  // fields with a focus binding
    std::string drag;   // drag gestures
    std::string submit; // fields with an onSubmit: Return pressed (a tap input)
    std::string longPress;  // long-press gestures (a LongPressInput)
    std::string size;   // views with readSize: the page reports the laid-out size (a size input)
    std::string rows;   // lists and lazy stacks: the page reports the rows in view (a rows input)
    bool any() const {
        return !tap.empty() || !input.empty() || !focus.empty() || !drag.empty() || !submit.empty() ||
               !longPress.empty() || !size.empty() || !rows.empty();
    }
};

struct Element {
    NodeKind kind = NodeKind::empty;
    std::string path;                   // identity
    std::shared_ptr<const Node> node;   // what the screen asked for (props and modifiers)
    std::string text;                   // texts: the shown text; fields: the current value
    std::vector<TextRun> runs;          // texts with inline Markdown: `text` in styled pieces
    std::string placeholder;            // fields: the prompt; pickers and toggles: the title
    std::optional<Color> placeholderColor;
    KeyboardType keyboard = KeyboardType::standard;  // fields
    bool isOn = false;                  // toggles
    bool focused = false;               // fields with a focus binding: the binding is true
    std::optional<Date> date;           // date pickers
    bool enabled = true;                // false when this or an enclosing view is disabled
    bool hidden = false;                // true when this or an enclosing view is hidden
    bool visible = true;                // false under a pushed screen or in an unselected tab
    std::string identifier;             // accessibilityIdentifier
    std::optional<Font> font;           // in effect here (set here or inherited)
    std::optional<Color> foreground;    // in effect here (set here or inherited)
    const std::type_info* screenType = nullptr;  // components: the screen's type
    ElementActions actions;
    std::vector<Element> children;
    // The contents of .background and .overlay modifiers, in the order of node->modifiers.
    std::vector<Element> decorations;
    // A context menu's choices (buttons), shown on a right click or a long press.
    std::vector<Element> menu;
    // Lists and lazy stacks: the rows [first, first + count) are in view. A lazy stack's child
    // that is not built holds the places of a run of rows (heldRows), so rows and children are
    // counted alike only while every row is built (see rowOfChild).
    struct RowsInView {
        std::size_t first = 0, count = 0;
        bool contains(std::size_t row) const { return row >= first && row - first < count; }
    };
    std::optional<RowsInView> rows;
    // False for rows of a lazy stack too far from view to be built: one element holds the places
    // of a run of them, heldRows rows from the one whose path (and key) it takes.
    bool built = true;
    std::size_t heldRows = 1;

    bool isScreen(const std::type_info& t) const { return screenType && *screenType == t; }
    // Lists and lazy stacks: the row the child `child` starts at, and how many rows there are.
    std::size_t rowOfChild(std::size_t child) const;
    std::size_t rowCount() const { return rowOfChild(children.size()); }
    // Every visible text inside, in tree order, joined by single spaces.
    std::string allText() const;
};

enum class LayerKind { window, sheet, fullScreenCover, alert, confirmationDialog };

// The window and each presentation on top of it, bottom first. Only the top layer takes input.
struct Layer {
    LayerKind kind = LayerKind::window;
    std::string key;          // the presentation's identity (presenter path and item)
    Element content;          // alerts and dialogs: title, message and one button per choice
    std::string title;        // alerts and dialogs, resolved
    std::optional<std::string> message;
    std::string dismissAction;  // sheets that a person may swipe away; empty otherwise
    std::optional<Color> background;
    std::optional<double> cornerRadius;
    std::vector<PresentationDetent> detents;
};

struct RenderedTree {
    std::vector<Layer> layers;
    Device device;
    // Which window this is: every render makes a new one. Actions name the window they were
    // chosen in, and the host refuses them once another has been rendered.
    std::uint64_t generation = 0;
};

}  // namespace platform::ui

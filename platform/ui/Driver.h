#pragma once
// Drives a Host the way a person would, for tests: find views by text, identifier or kind, tap,
// type, toggle, drag, answer alerts, dismiss sheets and move the manual clock.
//
//   ui::Driver driver{host};
//   driver.type(ui::byIdentifier("title"), "Morning walk");
//   driver.tap(ui::byText("Save"));                // throws ActionRefused when disabled
//   EXPECT_FALSE(driver.tryTap(ui::byText("Save")));
//   driver.pressAlertButton("Ok");
//   driver.advance(3s);                            // ManualClock: timers fire, then it renders
//   EXPECT_TRUE(driver.topScreen().isScreen(typeid(EntryDetailsView)));
//
// Every look and every action first runs the loop until idle (renders are scheduled there when
// something the window read changes, as for the browser page), so what the driver sees is what a
// person would see now. Searches cover the visible views of every layer, top layer first.
//
// The driver takes the page's road: it acts only on the targets the page is given (the action
// ids of the rendered tree: a tap lands on the nearest view with a tap target around what was
// found, as a click does), and posts through Host::perform with the window it looked at, so the
// host's checks (covered, under a pushed screen, in another tab, hidden, disabled, stale) decide.
// A control that is dead in the page is dead here.
// A screen body that threw during the render makes the driver throw DriverError.
//
// Rows in view: the driver has no page to scroll, so each list and lazy stack shows its first
// Device::rowsInView rows until scrollTo moves them (see View.h); taps still reach any built row.
//
// Thread rule: main loop thread only (the test's thread).

#include "platform/ui/Host.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::ui {

struct DriverError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The view is there but a person could not use it now (disabled, hidden or covered).
struct ActionRefused : DriverError {
    using DriverError::DriverError;
};

class Query {
public:
    // A view whose own text (a text, a field's value or prompt) is exactly `text`.
    static Query text(std::string text);
    static Query textContaining(std::string part);
    static Query identifier(std::string identifier);
    static Query kind(NodeKind kind);
    // Narrows this query: both must hold for the same view.
    Query withText(std::string text) const;
    Query withIdentifier(std::string identifier) const;
    Query ofKind(NodeKind kind) const;

    bool matches(const Element& e) const;
    std::string description() const;

private:
    std::optional<std::string> text_, part_, identifier_;
    std::optional<NodeKind> kind_;
};
inline Query byText(std::string text) { return Query::text(std::move(text)); }
inline Query byTextContaining(std::string part) { return Query::textContaining(std::move(part)); }
inline Query byIdentifier(std::string identifier) { return Query::identifier(std::move(identifier)); }
inline Query byKind(NodeKind kind) { return Query::kind(kind); }

// A view found in a rendered tree. Keeps that tree alive; it does not follow later renders.
class NodeRef {
public:
    NodeRef(std::shared_ptr<const RenderedTree> tree, const Element* element, std::size_t layer,
            std::vector<const Element*> ancestors);

    const Element& element() const { return *element_; }
    const Element* operator->() const { return element_; }
    NodeKind kind() const { return element_->kind; }
    const std::string& text() const { return element_->text; }
    std::string allText() const { return element_->allText(); }
    bool isEnabled() const { return element_->enabled; }
    bool isHidden() const { return element_->hidden; }
    bool isScreen(const std::type_info& t) const { return element_->isScreen(t); }
    std::size_t layer() const { return layer_; }
    // Nearest enclosing element (or itself) matching `q`.
    std::optional<NodeRef> closest(const Query& q) const;
    // Searches inside this view.
    std::optional<NodeRef> find(const Query& q) const;

private:
    friend class Driver;
    std::shared_ptr<const RenderedTree> tree_;
    const Element* element_;
    std::size_t layer_;
    std::vector<const Element*> ancestors_;  // root first
};

struct PresentationInfo {
    LayerKind kind;
    std::string key;
    std::string title;                    // alerts and dialogs
    std::optional<std::string> message;   // alerts and dialogs
    std::vector<std::string> buttons;     // alerts and dialogs: button labels
};

class Driver {
public:
    explicit Driver(Host& host);

    // Runs the loop until idle and renders. Every other call does this first.
    std::shared_ptr<const RenderedTree> update();

    NodeRef find(const Query& q);  // throws DriverError listing the visible texts
    std::optional<NodeRef> tryFind(const Query& q);
    std::vector<NodeRef> findAll(const Query& q);
    bool exists(const Query& q) { return tryFind(q).has_value(); }

    // Taps the view: the nearest view around it (or itself) with a tap target takes the tap, as a
    // click in the page does; a text inside a button taps the button.
    void tap(const Query& q);
    bool tryTap(const Query& q);  // false when refused
    // Replaces a field's text, as typing does (focusing it first when it has a focus binding).
    void type(const Query& q, std::string text);
    // Presses Return in a field (runs its onSubmit).
    void submit(const Query& q);
    // Flips a toggle as a person does: a plain toggle by its switch; a styled one by the tap
    // target its style draws (its switch), never by its label.
    void toggle(const Query& q);
    // Holds a press on the nearest view with a long-press target.
    void longPress(const Query& q);
    void pickDate(const Query& q, Date date);
    // Drags by the given translation: one change event per step, then the end.
    void drag(const Query& q, double translationX, double translationY, int steps = 1);
    // The same from a start location in the dragged view's own coordinates.
    void drag(const Query& q, double startX, double startY, double translationX, double translationY, int steps);
    // Presses and releases at a location in the view's own coordinates without moving (a click on
    // a drag target, such as a slider's track).
    void press(const Query& q, double x, double y);

    void pressAlertButton(const std::string& label);  // on the top alert or dialog
    void dismissSheet();   // swipes the top sheet away
    void dismissCover();   // closes the top full-screen cover as its dismiss action would
    void back();           // the back control of the visible navigation stack

    // ManualClock loops only: moves time (firing timers) and renders.
    void advance(Duration by);

    // The visible screen on top of the innermost visible navigation stack of the top layer
    // (its root screen when nothing is pushed); the top layer's content when it has no stack.
    NodeRef topScreen();
    std::vector<PresentationInfo> presentations();

    // -- What the page does beside a person's acts --
    // The address a click on the link `label` inside the text opens (the page opens http, https,
    // mailto and tel links itself). Throws ActionRefused when that label is no live link or the
    // text is covered.
    std::string openLink(const Query& q, const std::string& label);
    // Chooses `label` from the context menu of the view (a right click or long press in the page).
    void chooseMenuItem(const Query& q, const std::string& label);
    // Reports the view's laid-out size as the page does for readSize.
    void reportSize(const Query& q, Size size);
    // Scrolls the lists and lazy stacks around the view until its row is in view, as a person
    // scrolls: the rows in view keep their number (Device::rowsInView at first) and move just far
    // enough; rows scrolled in appear, rows scrolled out disappear. A view not built yet (far down
    // a lazy stack) is sought by scrolling on a window at a time. Throws DriverError when no row
    // holds it.
    void scrollTo(const Query& q);

    // -- Month calendars (MonthCalendar.h), found by `q` --
    // Swipes the grid by `by` months: leftwards (the next month) for positive, rightwards back.
    void swipeMonthCalendar(const Query& q, int by);
    // Taps the day `year-month-day` of the grid shown; false when that day takes no tap (the
    // calendar lets it not be selected). Throws DriverError when the grid does not show it.
    bool tapMonthCalendarDay(const Query& q, int year, int month, int day);

private:
    void perform(const NodeRef& target, const std::string& id, const ActionInput& input);
    Host& host_;
};

}  // namespace platform::ui

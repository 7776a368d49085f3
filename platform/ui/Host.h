#pragma once
// The host holds the window: it evaluates the root view into a RenderedTree, keeps view state by
// identity between evaluations, runs the hooks (appear, disappear, change, task), holds the
// presentations and performs actions as a person would.
//
//   runtime::MainLoop loop{clock};
//   ui::Host host{loop, ui::Device::phone(), strings};
//   host.setRoot(ContentView{store});
//   host.render();                        // evaluate + hooks, repeated until nothing changes
//   host.perform(id, ui::TapInput{});     // what the driver and the browser host call
//
// When does it render? After setRoot, after each action, and when something the last evaluation
// read changes: view state, and every observe::Published (or CurrentValueSubject) whose value()
// a body read. A change posts one render to the loop, however many values changed. Values that
// are not observable (a plain member changed by a timer) are seen at the next render only.
//
// Actions: `perform` is the one entry point, for the browser page and the test driver alike. It
// is given the window the action was chosen in (the tree's generation) and accepts it only when
// that is still the window shown, and the control is one a person can reach now: on the top
// layer (no sheet, cover, alert or dialog over it), on the top screen of its stack and in the
// selected tab, neither hidden nor disabled. Reports of the page are not a person's acts: a
// measured size holds whatever was drawn since; the rows in view are checked against the window
// (their keys name rows of that window) but taken on any layer.
//
// Thread rule: main loop only. Lifetime: the host must outlive nothing it lends out; tasks it
// started are cancelled when it is destroyed.

#include "platform/runtime/MainLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/RenderedTree.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform::ui {

struct TapInput {};
struct TextInput {
    std::string text;
};
struct ToggleInput {
    bool isOn;
};
struct DateInput {
    Date date;
};
struct DragInput {
    enum class Phase { changed, ended } phase;
    DragValue value;
};
struct FocusInput {
    bool focused;
};
// A press held for the gesture's minimum duration, delivered on a long-press target.
struct LongPressInput {};
// The size the page laid a view out at (for readSize).
struct SizeInput {
    Size size;
};
// The rows of a list or lazy stack in view in the page: the keys (pathKey of the row's
// identity, HtmlRenderer.h) of the first and the last; none when no row is. A key of a
// placeholder holding a run of rows not built comes with the count of rows into the run (into).
struct RowsInput {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> shown;
    std::pair<std::size_t, std::size_t> into{0, 0};
};
using ActionInput = std::variant<TapInput, TextInput, ToggleInput, DateInput, DragInput, FocusInput, LongPressInput,
                                 SizeInput, RowsInput>;

enum class ActionResult {
    done,
    unknownAction,  // no such id in the current window (it may have gone)
    refused,        // disabled, hidden, covered, under a pushed screen or in an unselected tab
    badInput,       // the input does not fit the action (text for a button, say)
    stale,          // chosen in a window that is no longer shown; nothing was done
};
std::string_view describe(ActionResult r);

class Host {
public:
    Host(runtime::MainLoop& loop, Device device = {}, StringTable strings = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The root is evaluated again on every render; a plain view built once stays as it was built,
    // so pass a screen (`setRoot(ContentView{store})`) or a function that builds the window.
    void setRoot(View root);
    void setRoot(std::function<View()> makeRoot);
    void setDevice(Device device);
    const Device& device() const;
    runtime::MainLoop& loop();

    // Evaluates the window and runs the hooks that fall due, repeating until an evaluation runs
    // no hooks (at most a few rounds). Returns the tree of the last evaluation.
    std::shared_ptr<const RenderedTree> render();
    // The last rendered tree (empty before the first render).
    std::shared_ptr<const RenderedTree> tree() const;
    // Schedules one render on the loop (several calls make one render).
    void setNeedsRender();

    // Performs an action chosen in the window of generation `window` (RenderedTree::generation),
    // then renders. Refused as stale when another window has been rendered since; see the
    // header comment for what else is refused. Exceptions thrown by the action reach the caller.
    ActionResult perform(const std::string& actionId, const ActionInput& input, std::uint64_t window);
    // The same, on the window shown now (tests that act on the tree they just rendered).
    ActionResult perform(const std::string& actionId, const ActionInput& input);

    // Closes the top sheet or cover as its own dismiss action would; false when none is shown.
    bool closeTopPresentation();

    // Called after every render with the new tree (the browser host listens here).
    void setRenderObserver(std::function<void(const std::shared_ptr<const RenderedTree>&)> observer);

    // Web addresses the screens asked to open (see ui::openURL), oldest first.
    const std::vector<std::string>& openedURLs() const;
    // Failures of bodies and hooks since the last call (each is also written to stderr). A body
    // that throws is drawn as a short error text in its place.
    std::vector<std::string> takeErrors();

    struct Impl;  // internal

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::ui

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
// When does it render? After setRoot, after each action and whenever view state is written (a
// render is posted to the loop). A view model's published values change without the host
// knowing: the driver renders before every look, and the browser host renders after each loop
// turn that ran work.
//
// Thread rule: main loop only. Lifetime: the host must outlive nothing it lends out; tasks it
// started are cancelled when it is destroyed.

#include "platform/runtime/MainLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/RenderedTree.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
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
using ActionInput = std::variant<TapInput, TextInput, ToggleInput, DateInput, DragInput, FocusInput>;

enum class ActionResult {
    done,
    unknownAction,  // no such id in the current window (it may have gone)
    refused,        // disabled, hidden or covered by a presentation
    badInput,       // the input does not fit the action (text for a button, say)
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

    // Performs an action of the current tree, then renders. Exceptions thrown by the screen's
    // action reach the caller.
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

/*
 * Evaluates a tree of View descriptions into RenderedTrees and feeds input back into the closures
 * those views supplied. A change calls setNeedsRender, which posts one render; render repeats
 * evaluateWindow and runHooks until a round changes nothing. During a round eval walks the views
 * and fills a Pass with layers, actions, hooks and change values, which then replace those of the
 * round before. Host::perform finds an action by its id, checks it against the current tree, runs
 * it and renders again. State, hooks, row windows and action ids are keyed by view path, so a view
 * keeps them while its path stays the same.
 */
#include "platform/ui/Host.h"

#include "platform/observe/Cancellable.h"
#include "platform/observe/detail/SubscriberList.h"
#include "platform/ui/Environment.h"
#include "platform/ui/HtmlRenderer.h"
#include "platform/ui/Markdown.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/State.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace platform::ui {

// ---- Scope plumbing shared by every body evaluation ----

namespace detail {
namespace {
// Scope sets this for the length of one body call and puts the former value back. It is
// thread-local, so a body running on one thread is not seen from another.
thread_local EvaluationScope* currentScope = nullptr;
}
EvaluationScope* EvaluationScope::current() { return currentScope; }
// Outside a body there is no scope, so the free functions below throw std::logic_error here
// instead of following a null pointer.
EvaluationScope& EvaluationScope::require() {
    if (!currentScope) throw std::logic_error("ui environment and state can only be read inside a view body");
    return *currentScope;
}
void EvaluationScope::setCurrent(EvaluationScope* scope) { currentScope = scope; }

// Gives "file:line:column", such as "Screen.cpp:12:5". The column keeps two state declarations on
// one line apart. A call site that runs twice in one body yields the same key twice, and
// Scope::stateSlot then numbers the repeats.
std::string callSiteKey(const CallSite& where) {
    return std::string(where.file) + ":" + std::to_string(where.line) + ":" + std::to_string(where.column);
}
}  // namespace detail

bool isEnabled() { return detail::EvaluationScope::require().isEnabled(); }
const Device& device() { return detail::EvaluationScope::require().device(); }
Action dismiss() { return detail::EvaluationScope::require().dismissAction(); }
Action openURL(std::string url) { return detail::EvaluationScope::require().openURLAction(std::move(url)); }
std::string localized(std::string_view key) { return detail::EvaluationScope::require().localized(key); }

std::string_view describe(ActionResult r) {
    switch (r) {
        case ActionResult::done: return "done";
        case ActionResult::unknownAction: return "unknown action";
        case ActionResult::refused: return "refused";
        case ActionResult::badInput: return "bad input";
        case ActionResult::stale: return "stale window";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when one is added.
    return "?";
}

// Walks depth first, children before decorations, and joins the non-empty texts with single
// spaces. An element that is not visible cuts off its whole subtree, so covered screens and
// unselected tabs add nothing. The hidden flag is not tested, and neither placeholders nor menu
// items are included.
std::string Element::allText() const {
    std::string out;
    auto visit = [&out](const Element& e, auto& self) -> void {
        if (!e.visible) return;
        if ((e.kind == NodeKind::text || e.kind == NodeKind::textField || e.kind == NodeKind::secureField ||
             e.kind == NodeKind::textEditor) &&
            !e.text.empty()) {
            if (!out.empty()) out += ' ';
            out += e.text;
        }
        for (const auto& c : e.children) self(c, self);
        for (const auto& d : e.decorations) self(d, self);
    };
    visit(*this, visit);
    return out;
}

// Turns an index into `children` into a row number, counting an unbuilt placeholder as the rows it
// holds. With a placeholder of 20 rows followed by built rows, child 0 starts at row 0, child 1 at
// row 20 and child 2 at row 21. An index past the end gives the total number of rows.
std::size_t Element::rowOfChild(std::size_t child) const {
    std::size_t row = 0;
    for (std::size_t i = 0; i < child && i < children.size(); ++i) row += children[i].built ? 1 : children[i].heldRows;
    return row;
}

namespace {

// Fills the string from the right, four bits at a time, and keeps leading zeros, so the result is
// 16 characters long for every value: 255 becomes "00000000000000ff". typeTag relies on that fixed
// length when it cuts the string.
std::string hex64(std::uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 15];
    return s;
}

// Passing an earlier result as `h` continues that hash, so hashing "ab" and then "c" equals
// hashing "abc". Bytes are read as unsigned char, so text beyond ASCII hashes alike whether plain
// char is signed or not, and the multiplication wraps as unsigned arithmetic does.
std::uint64_t fnv1a(std::string_view text, std::uint64_t h = 1469598103934665603ULL) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// The id depends on the path and the kind letter alone, so a view that keeps its path keeps its
// action ids from render to render. Actions of one element need different letters, as a field has
// with 'i', 's' and 'f'; a repeated letter would give the same id and overwrite the entry.
std::string actionId(const std::string& path, char kind) {
    std::uint64_t h = fnv1a(path);
    h = fnv1a(std::string_view(&kind, 1), h);
    return hex64(h);
}

// Environment values and objects set above the view being evaluated (innermost first).
struct EnvNode {
    std::type_index key;
    std::shared_ptr<const void> value;
    std::shared_ptr<void> object;
    // A value's key type and an object's own type share one chain, so this flag stops a lookup for
    // one from finding the other.
    bool isObject = false;
    // A view puts its node in front of the chain it inherited and leaves that chain untouched, so
    // siblings sharing the parent do not see the addition.
    std::shared_ptr<const EnvNode> parent;
};

// Facts collected for a navigation level or a presentation while its content is evaluated.
struct LevelInfo {
    bool backButtonHidden = false;
    // The first title met is kept. A view's modifiers are read before its content, so a title on
    // an outer view wins over one further in.
    std::optional<TextContent> title;
};
// presentLayer owns one of these while it evaluates a sheet or cover, and eval writes into it from
// the views inside. A detents, corner radius or background value met later replaces an earlier
// one, while interactiveDismissDisabled stays true once set.
struct PresentationInfoSink {
    std::vector<PresentationDetent> detents;
    std::optional<double> cornerRadius;
    std::optional<Color> background;
    bool interactiveDismissDisabled = false;
};

// What a view inherits from the views around it. Each view works on its own copy, so changes flow
// inwards and do not reach siblings or parents. The exceptions are `level` and `presentation`,
// which point to shared records through which inner views report outwards.
struct Ctx {
    std::shared_ptr<const EnvNode> env;
    bool enabled = true;
    bool hidden = false;
    bool visible = true;
    std::optional<Font> font;
    std::optional<Color> foreground;
    // These pointers, like `focus` and `onSubmit`, lead into modifiers of enclosing nodes and hold
    // good while the content of those nodes is evaluated. An action outlives the evaluation, so it
    // must copy what they point to, as the field's submit and focus actions do.
    const ButtonStyle* buttonStyle = nullptr;
    const ToggleStyle* toggleStyle = nullptr;
    const TextFieldStyle* textFieldStyle = nullptr;
    const Binding<bool>* focus = nullptr;
    const Action* onSubmit = nullptr;
    KeyboardType keyboard = KeyboardType::standard;
    Size proposed;  // what a geometry reader inside is told
    bool rowInView = true;  // false inside a row of a list or lazy stack that is out of view

    // Null or an empty action means there is nothing to close, and Scope::dismissAction tests for
    // both.
    std::shared_ptr<const Action> dismiss;
    // Index into Pass::layers. Host::perform compares it with the last layer to tell whether
    // something covers the view.
    std::size_t layer = 0;
    // Path of the enclosing component (state owner); shared, as every view inside copies the context.
    std::shared_ptr<const std::string> component = std::make_shared<const std::string>();
    LevelInfo* level = nullptr;
    PresentationInfoSink* presentation = nullptr;
};

enum class ActionKindTag { tap, text, toggle, date, drag, focus };

// One action offered by the current tree, with the state its view had when it was rendered.
// Host::perform tests these flags before it calls `run`, so the closures themselves need not check
// whether the view is enabled or covered.
struct ActionEntry {
    std::size_t layer = 0;
    bool enabled = true;
    bool hidden = false;
    bool visible = true;  // on the top screen of its stack and in the selected tab
    std::function<ActionResult(const ActionInput&)> run;
    // Reports of the page (a measured size) rather than a person's acts: taken wherever the view is.
    bool passive = false;
    // Reports of what the page shows (the rows in view): checked against the window, taken on any layer.
    bool report = false;
};

// Made from one modifier, so one of the three functions is filled and the others stay empty. The
// key is the view's path, "@" and the modifier's index, which lets runHooks tell a hook that
// stayed from one that came or went.
struct HookEntry {
    std::string key;
    Action onAppear;
    Action onDisappear;
    std::function<runtime::Task<void>()> task;
};

struct ChangeEntry {
    std::string key;
    ChangeValue value;
    std::function<void(const ChangeValue&, const ChangeValue&)> fn;
};

// The key ends in the identity of the item shown, so showing another item in the same place counts
// as one presentation ending and another beginning.
struct PresentedEntry {
    std::string key;
    Action onDismiss;
};

// What a render made that the next one replaced.
struct Previous {
    std::vector<std::shared_ptr<const RenderedTree>> trees;
    std::vector<std::unordered_map<std::string, ActionEntry>> actions;
};

// Lets go of views a few dozen at a time, outermost first, each part a turn of the loop of its
// own: a view hands the views inside it to a later part before it goes, so a part never takes a
// whole subtree with it, and an action posted meanwhile waits for one part at most.
using ViewLists = std::vector<std::vector<Element>>;
void letGoViews(runtime::MainLoop& loop, const std::shared_ptr<ViewLists>& rest) {
    constexpr std::size_t viewsPerTurn = 64;
    // The inner lists wait here because pushing them straight onto `rest` could move its storage
    // while `views` and `e` still refer into it.
    ViewLists inside;
    for (std::size_t n = 0; n < viewsPerTurn && !rest->empty(); ++n) {
        auto& views = rest->back();
        Element& e = views.back();
        for (auto* list : {&e.children, &e.decorations, &e.menu})
            if (!list->empty()) inside.push_back(std::move(*list));
        views.pop_back();  // this view alone
        // An emptied list must go before the inner ones are pushed on top of it, because the next
        // step takes views.back() and needs a list with at least one view. Only non-empty lists
        // are pushed, which keeps that true.
        if (views.empty()) rest->pop_back();
        for (auto& list : inside) rest->push_back(std::move(list));
        inside.clear();
    }
    // The next part shares ownership of `rest`. For a root with 100 plain children, the first turn
    // drops the root and 63 children, and the 37 left over go in the next turn.
    if (!rest->empty()) loop.post([&loop, rest] { letGoViews(loop, rest); });
}

void letGo(runtime::MainLoop& loop, Previous& previous) {
    previous.actions.clear();
    auto rest = std::make_shared<ViewLists>();
    for (auto& tree : previous.trees) {
        // A tree someone still holds goes when they let go of it; one only this render held is
        // taken apart here.
        if (tree.use_count() == 1) {
            std::vector<Element> contents;
            // Trees are created as non-const objects and the count of one says nobody else can be
            // reading this one, so its contents may be moved out despite the pointer to const.
            for (auto& layer : const_cast<RenderedTree&>(*tree).layers) contents.push_back(std::move(layer.content));
            if (!contents.empty()) rest->push_back(std::move(contents));
        }
        tree.reset();
    }
    letGoViews(loop, rest);
}

}  // namespace

// Lives in a shared_ptr so that posted renders, subscriptions, state slots and actions can hold
// weak pointers to it and do nothing once it is gone. As the ReadObserver it is told through
// observedRead which observables a body reads.
struct Host::Impl final : std::enable_shared_from_this<Impl>, observe::detail::ReadObserver {
    Impl(runtime::MainLoop& l, Device d, StringTable s) : loop(l), device(d), strings(std::move(s)) {}

    runtime::MainLoop& loop;
    Device device;
    StringTable strings;
    std::optional<View> root;
    // Starts as an empty tree rather than null, so callers can read its generation and layers
    // before the first render.
    std::shared_ptr<const RenderedTree> tree = std::make_shared<RenderedTree>();
    // Goes up by one for each evaluation, so a render that takes three rounds raises it by three.
    // perform compares it with the window the caller looked at.
    std::uint64_t generation = 0;
    bool renderPosted = false;
    // Which posted render is the one due; a render made meanwhile (an action's) settles it.
    std::uint64_t renderTicket = 0;
    // True while bodies are evaluated and hooks run. A change made in that time sets
    // `renderAgain`, which asks for one more round instead of posting another render.
    bool rendering = false;
    bool renderAgain = false;

    // View state by component path, then by slot key.
    std::unordered_map<std::string, std::unordered_map<std::string, std::shared_ptr<detail::StateSlot>>> states;
    struct Appeared {
        Action onDisappear;
        runtime::TaskHandle task;
    };
    std::unordered_map<std::string, Appeared> appeared;
    // The value each onChange modifier had in the last evaluation, by hook key. A missing entry
    // means the view is new and has nothing to compare with.
    std::unordered_map<std::string, ChangeValue> changeValues;
    // The rows in view of each list and lazy stack, by its path.
    std::unordered_map<std::string, Element::RowsInView> rowWindows;
    std::unordered_map<std::string, Action> presented;  // key -> onDismiss
    std::unordered_map<std::string, ActionEntry> actions;
    // Parallel to the layers of `tree`; entry 0 belongs to the window and is empty.
    std::vector<Action> layerDismiss;
    // Ids of drags that have passed their minimum distance and not yet ended. It is kept here
    // because every action is followed by a render that replaces the drag closures, so they cannot
    // remember it themselves.
    std::unordered_set<std::string> activeDrags;
    std::vector<std::string> opened;
    std::vector<std::string> errors;
    std::unordered_set<std::string> logged;
    std::function<void(const std::shared_ptr<const RenderedTree>&)> observer;

    // The observables the last evaluation read, each with the subscription that schedules a
    // render when it changes.
    struct Observed {
        // Weak, so watching an observable does not keep it alive, and so observedRead can tell
        // whether a list at a known address is still the one it subscribed to.
        std::weak_ptr<observe::detail::SubscriberList> list;
        observe::Cancellable subscription;
    };
    std::unordered_map<const observe::detail::SubscriberList*, Observed> observed;
    std::unordered_set<const observe::detail::SubscriberList*> readThisPass;

    // A pushed level's identity: its position and its destination value. Equal values keep their
    // number from render to render; another value gets a new one, so its screen starts afresh.
    struct LevelIdentity {
        AnyDestination destination;
        std::uint64_t number;
    };
    std::unordered_map<std::string, LevelIdentity> levelIdentities;
    std::unordered_set<std::string> levelsSeen;
    std::uint64_t nextLevelNumber = 0;

    // What one evaluation collects.
    struct Pass {
        // Paths of the components evaluated in this pass. runHooks drops the view state of
        // components that are not named here, and does the same for row windows with
        // `rowContainers`.
        std::unordered_set<std::string> components;
        std::unordered_set<std::string> rowContainers;
        std::vector<HookEntry> hooks;
        std::vector<ChangeEntry> changes;
        std::vector<PresentedEntry> presentations;
        std::unordered_map<std::string, ActionEntry> actions;
        std::vector<Layer> layers;
        std::vector<Action> layerDismiss;  // parallel to layers
    };
    // Set while evaluateWindow runs and null otherwise, so addAction, eval and presentLayer may be
    // called only from within it.
    Pass* pass = nullptr;

    void observedRead(observe::detail::SubscriberList& list) override {
        // A body may read the same observable many times; the first read in a pass settles the
        // matter and the rest return here.
        if (!readThisPass.insert(&list).second) return;
        auto it = observed.find(&list);
        // The map is keyed by address, and a new list can be given the address of a destroyed one.
        // The subscription is kept only if the weak pointer still leads to this very list;
        // otherwise a new one replaces it below.
        if (it != observed.end() && it->second.list.lock().get() == &list) return;
        Observed o{list.weak_from_this(), list.add([weak = weak_from_this()](const void*) {
                       if (auto self = weak.lock()) self->setNeedsRender();
                   }, nullptr)};
        observed.insert_or_assign(&list, std::move(o));
    }
    // Keeps the subscriptions of what this evaluation read, ends the others.
    void keepObservedReads() {
        std::erase_if(observed, [this](const auto& entry) { return !readThisPass.contains(entry.first); });
        readThisPass.clear();
    }
    // Example: a stack at "/w" shows A at level 1 and gets "s1:1". While level 1 still equals A
    // the segment stays "s1:1". Replacing it with B gives "s1:2", and going back to A gives
    // "s1:3". Paths below the level change with the number, so state and hooks begin anew.
    std::string levelSegment(const std::string& stackPath, std::size_t level, const AnyDestination& d) {
        std::string key = stackPath + "/s" + std::to_string(level);
        levelsSeen.insert(key);
        auto it = levelIdentities.find(key);
        if (it == levelIdentities.end() || !(it->second.destination == d)) {
            it = levelIdentities.insert_or_assign(key, LevelIdentity{d, ++nextLevelNumber}).first;
        }
        return "s" + std::to_string(level) + ":" + std::to_string(it->second.number);
    }

    // How often each state call site ran in each component during this evaluation.
    std::unordered_map<std::string, std::unordered_map<std::string, int>> occurrences;

    // Any number of changes before the loop's next turn lead to one posted render. During a render
    // nothing is posted, since the running loop of rounds picks the change up.
    void setNeedsRender() {
        if (rendering) {
            renderAgain = true;
            return;
        }
        if (renderPosted) return;
        renderPosted = true;
        loop.post([weak = weak_from_this(), ticket = ++renderTicket] {
            // Suppose ticket 1 is posted, then an action renders, which clears renderPosted and
            // moves the ticket to 2. If a further change posts ticket 3, the first callback finds
            // 3 instead of 1 and leaves the work to the later one.
            if (auto self = weak.lock(); self && self->renderPosted && self->renderTicket == ticket) {
                self->renderPosted = false;
                self->render();
            }
        });
    }

    // Each distinct failure is written to stderr once (a window is evaluated many times), and
    // kept for takeErrors once per render.
    void reportError(std::string message) {
        if (logged.insert(message).second) std::cerr << "ui: " << message << "\n";
        if (std::find(errors.begin(), errors.end(), message) == errors.end()) errors.push_back(std::move(message));
    }

    std::shared_ptr<const RenderedTree> render();
    bool runHooks(Pass& p);
    void evaluateWindow(Pass& p);
    // One element per .background or .overlay, so the n-th decoration answers the n-th such modifier
    // even when its content is a bare EmptyView (which eval leaves out).
    void evalDecoration(const View& v, const std::string& parentPath, const std::string& segment, const Ctx& ctx,
                        std::vector<Element>& out) {
        const auto before = out.size();
        eval(v, parentPath, segment, ctx, out);
        if (out.size() != before) return;
        Element blank;
        blank.path = parentPath + '/' + segment;
        blank.node = v.nodePtr();
        out.push_back(std::move(blank));
    }
    void eval(const View& v, const std::string& parentPath, const std::string& segment, const Ctx& ctx,
              std::vector<Element>& out);
    void addAction(Element& e, std::string& slot, char tag, const Ctx& ctx, std::function<ActionResult(const ActionInput&)> run);
    void evalRows(Element& e, const Node& node, const std::string& path, const Ctx& ctx, bool lazy);
    View callWithScope(const Ctx& ctx, const std::string& componentPath, const std::function<View()>& fn,
                       const std::string& what);
    void presentLayer(const mod::Present& p, const std::string& key, const Ctx& ctx);
};

namespace {

// The scope a body (or a callback that builds views) runs in.
class Scope final : public detail::EvaluationScope {
public:
    // Keeps `ctx` by reference, so the context must outlive the scope. The destructor restores the
    // previous scope even when the body throws.
    Scope(Host::Impl& impl, const Ctx& ctx, std::string component)
        : impl_(impl), ctx_(ctx), component_(std::move(component)), previous_(current()) {
        setCurrent(this);
    }
    ~Scope() { setCurrent(previous_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    std::shared_ptr<const void> environmentValue(std::type_index key) const override {
        // Walks outwards and stops at the first match, so the nearest setting wins. Null tells
        // ui::environment to use the key's default value.
        for (auto n = ctx_.env.get(); n; n = n->parent.get())
            if (!n->isObject && n->key == key) return n->value;
        return nullptr;
    }
    std::shared_ptr<void> environmentObject(std::type_index type) const override {
        for (auto n = ctx_.env.get(); n; n = n->parent.get())
            if (n->isObject && n->key == type) return n->object;
        return nullptr;
    }
    bool isEnabled() const override { return ctx_.enabled; }
    const Device& device() const override { return impl_.device; }
    // Copies the shared action out of the context, so the returned closure can be kept after the
    // evaluation ends. The root window carries an empty action, and calling the result there does
    // nothing.
    Action dismissAction() const override {
        auto action = ctx_.dismiss;
        auto weak = impl_.weak_from_this();
        return [action, weak] {
            if (!action || !*action) return;
            (*action)();
            if (auto impl = weak.lock()) impl->setNeedsRender();
        };
    }
    Action openURLAction(std::string url) const override {
        auto weak = impl_.weak_from_this();
        return [url, weak] {
            bool allowed = url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:") ||
                           url == "message://" || url.starts_with("/media/");
            auto impl = weak.lock();
            if (!impl) return;
            if (!allowed) {
                impl->reportError("refused to open an address that is not http, https or mailto: " + url);
                return;
            }
            impl->opened.push_back(url);
            impl->setNeedsRender();
        };
    }
    std::string localized(std::string_view key) const override { return impl_.strings.lookup(key); }
    std::shared_ptr<detail::StateSlot> stateSlot(const std::string& key,
                                                 const std::function<std::shared_ptr<detail::StateSlot>()>& make) override {
        // Counts how often this call site has run in the component during the current pass. A
        // declaration reached three times in a loop uses the slots key, key#1 and key#2. Slots are
        // therefore matched by order, and a body that skips one repeat shifts the later ones onto
        // its slot.
        int n = impl_.occurrences[component_][key]++;
        std::string fullKey = n == 0 ? key : key + "#" + std::to_string(n);
        auto& slots = impl_.states[component_];
        auto it = slots.find(fullKey);
        if (it != slots.end()) return it->second;
        auto slot = make();
        // Connects the new slot to the host, so a change of its value schedules a render. The weak
        // pointer lets a slot outlive the host without harm.
        slot->changed = [weak = impl_.weak_from_this()] {
            if (auto impl = weak.lock()) impl->setNeedsRender();
        };
        slots.emplace(fullKey, slot);
        return slot;
    }

private:
    Host::Impl& impl_;
    const Ctx& ctx_;
    std::string component_;
    EvaluationScope* previous_;
};

std::string resolveText(const Host::Impl& impl, const TextContent& t) {
    return t.isLocalized() ? impl.strings.lookup(t.raw()) : t.raw();
}

// The last 8 of the 16 hex digits. hash_code is stable within one run of the program but may
// differ in the next, so paths holding this tag must not be stored across runs.
std::string typeTag(const std::type_info& t) { return hex64(t.hash_code()).substr(8); }

}  // namespace

View Host::Impl::callWithScope(const Ctx& ctx, const std::string& componentPath, const std::function<View()>& fn,
                               const std::string& what) {
    // The scope ends inside the try block, so it is already restored when the failure is reported.
    // A body that throws is replaced by the error text below, while the views around it render as
    // usual. `fn` merely builds the view; the bodies inside it run later, when eval reaches them.
    try {
        Scope scope(*this, ctx, componentPath);
        return fn();
    } catch (const std::exception& e) {
        reportError(what + " failed: " + e.what());
    } catch (...) {
        reportError(what + " failed");
    }
    return Text(Verbatim{"\u26A0 " + what + " could not be shown"}).accessibilityIdentifier("ui.error");
}

void Host::Impl::addAction(Element& e, std::string& slot, char tag, const Ctx& ctx,
                           std::function<ActionResult(const ActionInput&)> run) {
    // Writes the id into the element for the page and files the closure under it, together with
    // the view's state at this moment. `passive` and `report` start false, so callers that need
    // them set them on the entry afterwards.
    slot = actionId(e.path, tag);
    pass->actions[slot] = ActionEntry{ctx.layer, ctx.enabled, ctx.hidden, ctx.visible, std::move(run)};
}

// Adds one element for `v` to `out`, nothing for a bare empty view, or the styled view's elements
// for a text field with a style. The order matters: first the path, then the context from the
// modifiers, then the content, and last the modifiers that hold views, hooks and gestures, because
// those need the finished path and must see which actions the content already took.
void Host::Impl::eval(const View& v, const std::string& parentPath, const std::string& segment, const Ctx& parentCtx,
                      std::vector<Element>& out) {
    const auto& nodePtr = v.nodePtr();
    const Node& node = *nodePtr;
    if (node.kind == NodeKind::empty && node.modifiers.empty()) return;

    // An explicit id takes the place of the position in the path: under "/w", the first child is
    // "/w/0", but with the id "a" it is "/w/#a". It then keeps its state when its siblings are
    // reordered. Ids must differ among siblings, or their paths coincide.
    const mod::Identity* identity = node.last<mod::Identity>();
    // The element is made in its place in `out` (what is inside goes into its own lists, so it
    // stays put), and its identity in place in it: what is inside is evaluated with it as parent.
    Element& e = out.emplace_back();
    std::string& path = e.path;
    path.reserve(parentPath.size() + 24);
    path = parentPath;
    path += '/';
    if (identity) {
        path += '#';
        path += identity->value;
    } else {
        path += segment;
    }

    // The context inside this view: the first (innermost) look modifier wins, as with the
    // platform this mimics; disabled and hidden accumulate.
    Ctx ctx = parentCtx;
    // `ctx` already holds what the parent set, so it cannot show whether this view has set a look
    // of its own; these flags do.
    bool ownFont = false, ownForeground = false, ownButtonStyle = false, ownToggleStyle = false, ownFieldStyle = false,
         ownFocus = false;
    for (const auto& m : node.modifiers) {
        if (auto* f = std::get_if<mod::Font>(&m); f && !ownFont) {
            ctx.font = f->font;
            ownFont = true;
        } else if (auto* c = std::get_if<mod::Foreground>(&m); c && !ownForeground) {
            ctx.foreground = c->color;
            ownForeground = true;
        } else if (auto* d = std::get_if<mod::Disabled>(&m)) {
            // A view inside a disabled one stays disabled even if it says `.disabled(false)`
            // itself; hidden works the same way.
            ctx.enabled = ctx.enabled && !d->value;
        } else if (auto* h = std::get_if<mod::Hidden>(&m)) {
            ctx.hidden = ctx.hidden || h->value;
        } else if (auto* ev = std::get_if<mod::EnvironmentValue>(&m)) {
            ctx.env = std::make_shared<const EnvNode>(EnvNode{ev->key, ev->value, nullptr, false, ctx.env});
        } else if (auto* eo = std::get_if<mod::EnvironmentObject>(&m)) {
            ctx.env = std::make_shared<const EnvNode>(EnvNode{eo->type, nullptr, eo->object, true, ctx.env});
        } else if (auto* bs = std::get_if<mod::ButtonStyleMod>(&m); bs && !ownButtonStyle) {
            ctx.buttonStyle = &bs->style;
            ownButtonStyle = true;
        } else if (auto* ts = std::get_if<mod::ToggleStyleMod>(&m); ts && !ownToggleStyle) {
            ctx.toggleStyle = &ts->style;
            ownToggleStyle = true;
        } else if (auto* fs = std::get_if<mod::TextFieldStyleMod>(&m); fs && !ownFieldStyle) {
            ctx.textFieldStyle = &fs->style;
            ownFieldStyle = true;
        } else if (auto* fo = std::get_if<mod::Focused>(&m); fo && !ownFocus) {
            ctx.focus = &fo->isFocused;
            ownFocus = true;
        } else if (auto* kb = std::get_if<mod::Keyboard>(&m)) {
            ctx.keyboard = kb->type;
        } else if (auto* os = std::get_if<mod::OnSubmit>(&m)) {
            // A pointer that still equals the parent's means this view has not set one yet, so the
            // comparison does the work of an `own` flag and the first onSubmit in the list wins.
            if (!ctx.onSubmit || ctx.onSubmit == parentCtx.onSubmit) ctx.onSubmit = &os->fn;
        } else if (auto* a = std::get_if<mod::AccessibilityId>(&m)) {
            if (e.identifier.empty()) e.identifier = a->value;
        } else if (auto* bh = std::get_if<mod::BackButtonHidden>(&m)) {
            // `level` is null outside a navigation stack, and the modifier then has no effect.
            if (ctx.level && bh->value) ctx.level->backButtonHidden = true;
        } else if (auto* nt = std::get_if<mod::NavigationTitle>(&m)) {
            if (ctx.level && !ctx.level->title) ctx.level->title = nt->title;
        } else if (ctx.presentation) {
            if (auto* pd = std::get_if<mod::PresentationDetents>(&m)) ctx.presentation->detents = pd->detents;
            if (auto* pr = std::get_if<mod::PresentationCornerRadius>(&m)) ctx.presentation->cornerRadius = pr->value;
            if (auto* pb = std::get_if<mod::PresentationBackground>(&m)) ctx.presentation->background = pb->color;
            if (auto* di = std::get_if<mod::InteractiveDismissDisabled>(&m))
                ctx.presentation->interactiveDismissDisabled = ctx.presentation->interactiveDismissDisabled || di->value;
        }
    }

    // The space offered to the content: frames fix it, padding takes from it (outermost first).
    for (auto it = node.modifiers.rbegin(); it != node.modifiers.rend(); ++it) {
        // Modifiers are listed innermost first, hence the reverse walk. With 400 on offer, padding
        // of 10 on both sides and then a frame of width 200 give 200 and then 180 for the content.
        // With the frame applied first and the padding around it, the content gets 380 and then
        // 200.
        if (auto* fr = std::get_if<mod::Frame>(&*it)) {
            const FrameSpec& spec = fr->spec;
            if (spec.width) ctx.proposed.width = *spec.width;
            // An infinite maximum means "as wide as there is room", so it leaves the offer as it
            // is.
            if (spec.maxWidth && std::isfinite(*spec.maxWidth)) ctx.proposed.width = std::min(ctx.proposed.width, *spec.maxWidth);
            if (spec.height) ctx.proposed.height = *spec.height;
            if (spec.maxHeight && std::isfinite(*spec.maxHeight))
                ctx.proposed.height = std::min(ctx.proposed.height, *spec.maxHeight);
        } else if (auto* pd = std::get_if<mod::Padding>(&*it)) {
            // Stops at zero, so padding wider than the offer does not produce a negative size.
            ctx.proposed.width = std::max(0.0, ctx.proposed.width - pd->insets.leading - pd->insets.trailing);
            ctx.proposed.height = std::max(0.0, ctx.proposed.height - pd->insets.top - pd->insets.bottom);
        }
    }

    e.kind = node.kind;
    e.node = nodePtr;
    e.enabled = ctx.enabled;
    e.hidden = ctx.hidden;
    e.visible = ctx.visible;
    e.font = ctx.font;
    e.foreground = ctx.foreground;

    auto evalChildren = [&](const std::vector<View>& children, const Ctx& c) {
        e.children.reserve(children.size());
        // The segment is the index in the view list, not in the resulting elements. For A, an
        // empty view and B, the children are "/0" and "/2", so B keeps its path and its state when
        // the empty view in the middle later becomes a real one.
        for (std::size_t i = 0; i < children.size(); ++i) eval(children[i], path, std::to_string(i), c, e.children);
    };

    switch (node.kind) {
        case NodeKind::empty:
        case NodeKind::spacer:
        case NodeKind::divider:
        case NodeKind::image:
        case NodeKind::progress:
        case NodeKind::shape:
        case NodeKind::color:
        case NodeKind::webView:
        case NodeKind::animation:
            break;
        case NodeKind::vstack:
        case NodeKind::hstack:
            if (node.get<props::Stack>().lazy) {
                evalRows(e, node, path, ctx, true);
                break;
            }
            evalChildren(node.children, ctx);
            break;
        case NodeKind::list:
            evalRows(e, node, path, ctx, false);
            break;
        case NodeKind::zstack:
        case NodeKind::grid:
        case NodeKind::flow:
        case NodeKind::scrollView:
            evalChildren(node.children, ctx);
            break;
        case NodeKind::text: {
            const TextContent& t = node.get<props::Text>().text;
            e.text = resolveText(*this, t);
            // Localised texts may carry inline Markdown; verbatim ones are shown as they stand.
            if (t.isLocalized() && e.text.find_first_of("*_`[~\\") != std::string::npos) {
                // The search for marker characters above spares plain texts the parser. The text
                // is stored without its markers, so searches match what is shown, and the runs are
                // kept only when some of them carry a style.
                auto runs = parseInlineMarkdown(e.text);
                e.text = plainText(runs);
                if (hasStyle(runs)) e.runs = std::move(runs);
            }
            break;
        }
        case NodeKind::button: {
            const auto& b = node.get<props::Button>();
            Ctx inner = ctx;
            if (ctx.buttonStyle) {
                // Buttons inside the styled label do not inherit the style. A style that draws a
                // button of its own would otherwise be applied to its own output again and again.
                inner.buttonStyle = nullptr;
                const ButtonStyle& style = *ctx.buttonStyle;
                ButtonConfiguration config{b.label, false, ctx.enabled, b.role};
                // Runs under the enclosing component's path, so state and counters used by the
                // style belong to the component that contains the button.
                View styled = callWithScope(ctx, *ctx.component, [&] { return style(config); }, "a button style");
                eval(styled, path, "label", inner, e.children);
            } else {
                eval(b.label, path, "label", inner, e.children);
            }
            auto action = b.action;
            // Registered before the modifiers are handled, so an onTap on the same button finds
            // the slot taken and is left out. A button without an action still answers `done`.
            addAction(e, e.actions.tap, 't', ctx, [action](const ActionInput& in) {
                if (!std::holds_alternative<TapInput>(in)) return ActionResult::badInput;
                if (action) action();
                return ActionResult::done;
            });
            break;
        }
        case NodeKind::geometryReader: {
            const auto& g = node.get<props::Geometry>();
            // The size is the offer worked out from the frames and padding around the reader, not
            // a measured one.
            GeometryProxy proxy{ctx.proposed, device.safeArea};
            View content = callWithScope(ctx, *ctx.component, [&] { return g.content(proxy); }, "a geometry reader");
            eval(content, path, "content", ctx, e.children);
            break;
        }
        case NodeKind::textField:
        case NodeKind::secureField:
        case NodeKind::textEditor: {
            const auto& f = node.get<props::Field>();
            if (ctx.textFieldStyle && node.kind != NodeKind::textEditor) {
                // The style wraps the bare field; the field inside is drawn without the style.
                const TextFieldStyle& style = *ctx.textFieldStyle;
                Ctx inner = ctx;
                inner.textFieldStyle = nullptr;
                // The field handed to the style no longer carries a style of its own, or the style
                // would be applied to its own output without end.
                auto stripped = std::make_shared<Node>(node);
                std::erase_if(stripped->modifiers,
                              [](const Modifier& m) { return std::holds_alternative<mod::TextFieldStyleMod>(m); });
                View bare(std::move(stripped));
                View styled = callWithScope(ctx, *ctx.component, [&] { return style(bare); }, "a text field style");
                // Evaluate the styled view in this element's place.
                std::vector<Element> produced;
                eval(styled, parentPath, segment + "~", inner, produced);
                // Destroys `e`, and `path` with it, so neither may be used from here on.
                out.pop_back();  // this element: the styled view takes its place
                for (auto& p : produced) out.push_back(std::move(p));
                // Returning skips the modifier loop below. `stripped` still has the other
                // modifiers, and they are handled when the bare field is evaluated inside the
                // styled view; going on would register them twice.
                return;
            }
            e.text = f.text.value();
            e.placeholder = resolveText(*this, f.prompt.text);
            e.placeholderColor = f.prompt.color;
            e.keyboard = ctx.keyboard;
            auto binding = f.text;
            addAction(e, e.actions.input, 'i', ctx, [binding](const ActionInput& in) {
                auto* t = std::get_if<TextInput>(&in);
                if (!t) return ActionResult::badInput;
                binding.set(t->text);
                return ActionResult::done;
            });
            // Return is offered to the page only when there is something to run. The action is
            // copied because the pointer in the context is good for this evaluation alone.
            if (ctx.onSubmit && *ctx.onSubmit) {
                auto submit = *ctx.onSubmit;
                addAction(e, e.actions.submit, 's', ctx, [submit](const ActionInput& in) {
                    if (!std::holds_alternative<TapInput>(in)) return ActionResult::badInput;
                    submit();
                    return ActionResult::done;
                });
            }
            if (ctx.focus) {
                auto focus = *ctx.focus;
                e.focused = focus.value();
                addAction(e, e.actions.focus, 'f', ctx, [focus](const ActionInput& in) {
                    auto* f = std::get_if<FocusInput>(&in);
                    if (!f) return ActionResult::badInput;
                    // The page may report a focus that the binding already has; setting it only on
                    // a difference avoids needless change notices.
                    if (focus.value() != f->focused) focus.set(f->focused);
                    return ActionResult::done;
                });
            }
            break;
        }
        case NodeKind::toggle: {
            const auto& t = node.get<props::Toggle>();
            e.isOn = t.isOn.value();
            Ctx inner = ctx;
            if (ctx.toggleStyle) {
                inner.toggleStyle = nullptr;
                const ToggleStyle& style = *ctx.toggleStyle;
                ToggleConfiguration config{t.label, t.isOn, ctx.enabled};
                View styled = callWithScope(ctx, *ctx.component, [&] { return style(config); }, "a toggle style");
                eval(styled, path, "style", inner, e.children);
            } else {
                eval(t.label, path, "label", inner, e.children);
            }
            // A styled toggle is operated only through what its style draws (a switch with a tap
            // gesture, say): the label and the rest of the row do nothing.
            if (!ctx.toggleStyle) {
                auto binding = t.isOn;
                addAction(e, e.actions.input, 'i', ctx, [binding](const ActionInput& in) {
                    auto* t = std::get_if<ToggleInput>(&in);
                    if (!t) return ActionResult::badInput;
                    // The input names the wanted state instead of asking for a flip, so sending it
                    // twice has the same result as sending it once.
                    binding.set(t->isOn);
                    return ActionResult::done;
                });
            }
            break;
        }
        case NodeKind::datePicker: {
            const auto& d = node.get<props::DatePicker>();
            e.date = d.selection.value();
            e.placeholder = resolveText(*this, d.title);
            auto binding = d.selection;
            auto range = d.range;
            addAction(e, e.actions.input, 'i', ctx, [binding, range](const ActionInput& in) {
                auto* di = std::get_if<DateInput>(&in);
                if (!di) return ActionResult::badInput;
                Date date = di->date;
                // A date outside the range is moved to the nearest end and not refused: with a
                // range from the 5th through the 10th, the 12th is stored as the 10th. Either end
                // may be missing.
                if (range.from && date < *range.from) date = *range.from;
                if (range.through && date > *range.through) date = *range.through;
                binding.set(date);
                return ActionResult::done;
            });
            break;
        }
        case NodeKind::navigationStack: {
            const auto& s = node.get<props::NavigationStack>();
            NavigationPath stackPath = s.path ? s.path->value() : NavigationPath{};
            std::size_t top = stackPath.size();
            // Sized once, since the contexts below hold pointers to its elements and growing it
            // would leave them dangling.
            std::vector<LevelInfo> levels(top + 1);
            // Every level is evaluated, but only the top one counts as visible. Covered screens
            // thus keep their state, while their appear hooks drop out of the pass, which makes
            // runHooks treat them as having disappeared.
            for (std::size_t l = 0; l <= top; ++l) {
                Ctx level = ctx;
                level.visible = ctx.visible && l == top;
                level.level = &levels[l];
                View screen;
                std::string seg = "s" + std::to_string(l);
                if (l == 0) {
                    // The root screen keeps the dismiss action it inherited, so in a stack inside
                    // a sheet it closes the sheet.
                    screen = s.root;
                } else {
                    const AnyDestination& d = stackPath[l - 1];
                    seg = levelSegment(path, l, d) + ":" + typeTag(d.type());
                    auto binding = *s.path;
                    level.dismiss = std::make_shared<const Action>([binding, l] {
                        auto p = binding.value();
                        // Removes this level and those above it: at level 2 with the path A, B, C,
                        // only A is left. The path is read at the time of the call, so when the
                        // level has already been popped nothing is changed.
                        if (p.size() >= l) {
                            p.erase(p.begin() + static_cast<std::ptrdiff_t>(l - 1), p.end());
                            binding.set(std::move(p));
                        }
                    });
                    screen = callWithScope(level, *ctx.component, [&]() -> View {
                        auto r = s.destinations->resolve(d);
                        if (r) return *r;
                        return VStack({Text(Verbatim{"Unknown destination: " + d.typeName()})})
                            .accessibilityIdentifier("ui.unknownDestination");
                    }, "a navigation destination");
                }
                eval(screen, path, seg, level, e.children);
            }
            if (top > 0 && !levels[top].backButtonHidden && s.path) {
                auto binding = *s.path;
                // Uses the letter 'b' but fills the tap slot, so the page's back control works
                // like a tap on the stack. It is missing at the root and when the top screen hides
                // its back button.
                addAction(e, e.actions.tap, 'b', ctx, [binding](const ActionInput& in) {
                    if (!std::holds_alternative<TapInput>(in)) return ActionResult::badInput;
                    auto p = binding.value();
                    if (!p.empty()) {
                        p.pop_back();
                        binding.set(std::move(p));
                    }
                    return ActionResult::done;
                });
            }
            if (levels[top].title) e.placeholder = resolveText(*this, *levels[top].title);
            break;
        }
        case NodeKind::tabView: {
            const auto& t = node.get<props::TabView>();
            int selected = t.selection.value();
            e.children.reserve(node.children.size());
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                Ctx tab = ctx;
                // Unselected tabs are evaluated too and keep their state, but their hooks and
                // presentations wait and perform refuses their taps. A selection that matches no
                // index leaves every tab invisible.
                tab.visible = ctx.visible && static_cast<int>(i) == selected;
                eval(node.children[i], path, "t" + std::to_string(i), tab, e.children);
            }
            break;
        }
        case NodeKind::component: {
            const auto& c = node.get<props::Component>();
            // The type becomes part of the path, so a different component in the same position
            // starts with fresh state. This has to come before the body and the modifiers, because
            // their paths and keys are built from it.
            path += '$';
            path += typeTag(*c.type);
            e.screenType = c.type;
            pass->components.insert(path);
            Ctx inner = ctx;
            // From here inwards this component owns the state slots, until another component takes
            // over.
            inner.component = std::make_shared<const std::string>(path);
            View body = callWithScope(inner, path, [&] { return c.body(c.screen.get()); },
                                      demangledTypeName(*c.type));
            eval(body, path, "body", inner, e.children);
            break;
        }
    }

    // Modifiers that hold views, hooks, gestures and presentations, in order.
    for (std::size_t i = 0; i < node.modifiers.size(); ++i) {
        const auto& m = node.modifiers[i];
        // Hooks and presentations are kept by the modifier's place in its view.
        auto key = [&] { return path + "@" + std::to_string(i); };
        if (auto* bg = std::get_if<mod::Background>(&m)) {
            evalDecoration(bg->content, path, "bg" + std::to_string(i), ctx, e.decorations);
        } else if (auto* ov = std::get_if<mod::Overlay>(&m)) {
            evalDecoration(ov->content, path, "ov" + std::to_string(i), ctx, e.decorations);
        } else if (auto* a = std::get_if<mod::OnAppear>(&m)) {
            // Being absent from a pass is what makes a hook disappear: when the view is covered,
            // its tab is left or its row scrolls away, no entry is added and runHooks ends the
            // earlier one.
            if (ctx.visible && ctx.rowInView) pass->hooks.push_back({key(), a->fn, {}, {}});
        } else if (auto* d = std::get_if<mod::OnDisappear>(&m)) {
            if (ctx.visible && ctx.rowInView) pass->hooks.push_back({key(), {}, d->fn, {}});
        } else if (auto* t = std::get_if<mod::TaskMod>(&m)) {
            if (ctx.visible && ctx.rowInView) pass->hooks.push_back({key(), {}, {}, t->fn});
        } else if (auto* c = std::get_if<mod::OnChange>(&m)) {
            // Added even when the view is covered or out of view, so changes made meanwhile are
            // still noticed.
            pass->changes.push_back({key(), c->value, c->fn});
        } else if (auto* tap = std::get_if<mod::OnTap>(&m)) {
            // The slot may already belong to a button, a navigation stack's back control or an
            // earlier tap modifier on this view; the first one stays.
            if (e.actions.tap.empty()) {
                auto fn = tap->fn;
                addAction(e, e.actions.tap, 't', ctx, [fn](const ActionInput& in) {
                    if (!std::holds_alternative<TapInput>(in)) return ActionResult::badInput;
                    if (fn) fn();
                    return ActionResult::done;
                });
            }
        } else if (auto* lp = std::get_if<mod::OnLongPress>(&m)) {
            if (e.actions.longPress.empty()) {
                auto fn = lp->fn;
                addAction(e, e.actions.longPress, 'l', ctx, [fn](const ActionInput& in) {
                    if (!std::holds_alternative<LongPressInput>(in)) return ActionResult::badInput;
                    if (fn) fn();
                    return ActionResult::done;
                });
            }
        } else if (auto* drag = std::get_if<mod::Drag>(&m)) {
            if (e.actions.drag.empty()) {
                auto gesture = drag->gesture;
                std::string id = actionId(path, 'd');
                addAction(e, e.actions.drag, 'd', ctx, [gesture, id, weak = weak_from_this()](const ActionInput& in) {
                    auto* di = std::get_if<DragInput>(&in);
                    auto impl = weak.lock();
                    if (!di || !impl) return ActionResult::badInput;
                    double dx = di->value.translationX, dy = di->value.translationY;
                    const bool wasStarted = impl->activeDrags.contains(id);
                    // Squares are compared, which saves the square root. With a minimum distance
                    // of 10, a move of (6, 8) gives 100 and starts the drag, while (6, 7) gives 85
                    // and does not. Once started, a drag stays started even if the pointer comes
                    // back near its origin.
                    const bool started =
                        wasStarted || dx * dx + dy * dy >= gesture.minimumDistance * gesture.minimumDistance;
                    if (di->phase == DragInput::Phase::changed) {
                        if (!started) return ActionResult::done;
                        impl->activeDrags.insert(id);
                        if (gesture.onChanged) gesture.onChanged(di->value);
                    } else {
                        // Forgotten before the callbacks run, so the next press on this view
                        // begins as a new gesture.
                        impl->activeDrags.erase(id);
                        if (!started) return ActionResult::done;
                        // A press released where it began (a click) still changes before it ends
                        // when the gesture needs no distance.
                        if (!wasStarted && gesture.onChanged) gesture.onChanged(di->value);
                        if (gesture.onEnded) gesture.onEnded(di->value);
                    }
                    return ActionResult::done;
                });
            }
        } else if (auto* rs = std::get_if<mod::ReadSize>(&m)) {
            if (e.actions.size.empty()) {
                auto binding = rs->size;
                addAction(e, e.actions.size, 'z', ctx, [binding](const ActionInput& in) {
                    auto* si = std::get_if<SizeInput>(&in);
                    // Refuses sizes that are infinite, not a number or negative, so they do not
                    // reach the binding.
                    if (!si || !std::isfinite(si->size.width) || !std::isfinite(si->size.height) || si->size.width < 0 ||
                        si->size.height < 0)
                        return ActionResult::badInput;
                    // The page reports again after drawing. Storing an equal size each time would
                    // count as a change and could keep the window rendering.
                    if (!(binding.value() == si->size)) binding.set(si->size);
                    return ActionResult::done;
                });
                pass->actions[e.actions.size].passive = true;
            }
        } else if (auto* cm = std::get_if<mod::ContextMenu>(&m)) {
            for (std::size_t k = 0; k < cm->items.size(); ++k) {
                const MenuItem& item = cm->items[k];
                std::vector<View> label{Text(item.label)};
                if (item.icon) label.push_back(Spacer(8));
                if (item.icon) label.push_back(Image(*item.icon));
                // Each item is evaluated as an ordinary button into the element's own menu list,
                // so choosing it goes through the same tap action and the same checks as other
                // buttons.
                eval(Button(HStack(std::move(label)), item.action, item.role), path, "menu" + std::to_string(k), ctx, e.menu);
            }
        } else if (auto* p = std::get_if<mod::Present>(&m)) {
            // A covered screen or an unselected tab shows no presentation, even when its binding
            // asks for one.
            if (!ctx.visible) continue;
            std::optional<std::string> shown;
            try {
                shown = p->identity ? p->identity() : std::nullopt;
            } catch (const std::exception& ex) {
                reportError(std::string("a presentation binding failed: ") + ex.what());
            }
            // The identity completes the key, so another item gets another path below it and with
            // that fresh state. A binding that threw leaves `shown` empty and counts as not
            // presented.
            if (shown) presentLayer(*p, key() + "=" + *shown, ctx);
        }
    }
}

// A list or lazy stack: each child is a row, in view or not (Element::rows). Rows out of view are
// built (a list's all, a lazy stack's those within one window's length of view) but their hooks
// wait; each run of a lazy stack's farther rows is one placeholder that holds their places. The
// page reports the rows it shows: by a row's key, or a placeholder's and a count of rows into it.
void Host::Impl::evalRows(Element& e, const Node& node, const std::string& path, const Ctx& ctx, bool lazy) {
    pass->rowContainers.insert(path);
    // The window of rows outlives the render. A list seen for the first time starts at row 0 with
    // the device's number of rows, and a negative number counts as 0.
    auto [at, fresh] = rowWindows.try_emplace(path);
    if (fresh) at->second = {0, static_cast<std::size_t>(std::max(0, device.rowsInView))};
    const Element::RowsInView shown = at->second;
    e.rows = shown;
    // With 10 rows on the device, rows 30 to 39 shown and 100 in total, the margin is 10 and a
    // lazy stack builds rows 20 to 49. Placeholders hold 0 to 19 and 50 to 99. The margin is at
    // least 1 even when no rows are shown.
    const std::size_t margin = std::max<std::size_t>(shown.count, static_cast<std::size_t>(std::max(1, device.rowsInView)));
    const std::size_t builtFrom = shown.first > margin ? shown.first - margin : 0;
    // One past the last row to build; it may lie beyond the end, and the loop below stops at
    // `count`.
    const std::size_t builtTo = shown.first + shown.count + margin;
    // The rows: the node's children, or made on demand (LazyRows) for those built.
    const LazyRows* made = nullptr;
    if (node.kind == NodeKind::vstack || node.kind == NodeKind::hstack) made = node.get<props::Stack>().rows.get();
    const auto& rows = node.children;
    const std::size_t count = made ? made->count : rows.size();
    // Where each child starts among the rows and how many it holds, for reading the page's reports.
    struct Place {
        std::uint64_t key;
        std::size_t row, held;
    };
    std::vector<Place> places;
    auto placeholder = [&](std::size_t from, std::size_t to) {
        Element place;
        std::string id;
        if (made) {
            if (made->id) id = made->id(from);
        } else if (const mod::Identity* identity = rows[from].node().last<mod::Identity>()) {
            id = identity->value;
        }
        // Takes the path the first held row would have, by id or by position, so the page can name
        // a placeholder in the same way as a row.
        place.path = path + (id.empty() ? "/" + std::to_string(from) : "/#" + id);
        place.node = made ? EmptyView().nodePtr() : rows[from].nodePtr();
        place.built = false;
        place.heldRows = to - from;
        place.visible = ctx.visible;
        places.push_back({pathKey(place.path), from, to - from});
        e.children.push_back(std::move(place));
    };
    e.children.reserve(lazy ? std::min(count, builtTo - builtFrom + 2) : count);
    if (lazy && builtFrom > 0) placeholder(0, std::min(builtFrom, count));
    for (std::size_t i = lazy ? builtFrom : 0; i < count && (!lazy || i < builtTo); ++i) {
        const std::size_t before = e.children.size();
        Ctx row = ctx;
        // A list inside a row that is out of view has no rows in view either, so hooks wait at
        // every depth.
        row.rowInView = ctx.rowInView && shown.contains(i);
        if (made) {
            View v = made->row ? made->row(i) : EmptyView();
            // With an id the row's path follows the data and not the position, so its state moves
            // along when rows are inserted or reordered. An empty id leaves the position in the
            // path.
            if (std::string id = made->id ? made->id(i) : std::string(); !id.empty()) v = std::move(v).id(std::move(id));
            eval(v, path, std::to_string(i), row, e.children);
        } else {
            eval(rows[i], path, std::to_string(i), row, e.children);
        }
        // One element per row (an empty row too), so rows are counted alike here and in reports.
        if (e.children.size() == before) {
            Element blank;
            blank.path = path + "/" + std::to_string(i);
            blank.node = made ? EmptyView().nodePtr() : rows[i].nodePtr();
            e.children.push_back(std::move(blank));
        }
        places.push_back({pathKey(e.children.back().path), i, 1});
    }
    if (lazy && builtTo < count) placeholder(builtTo, count);
    // The closure carries the places of this very render, so a report is read against the rows the
    // page had been given. perform turns away reports from an older window before they get here.
    addAction(e, e.actions.rows, 'r', ctx, [weak = weak_from_this(), path, places = std::move(places)](const ActionInput& in) {
        auto* r = std::get_if<RowsInput>(&in);
        auto impl = weak.lock();
        if (!r || !impl) return ActionResult::badInput;
        auto it = impl->rowWindows.find(path);
        if (it == impl->rowWindows.end()) return ActionResult::unknownAction;
        // The page shows no row at all. The first row is kept, so the rows around that position
        // stay built, but none counts as in view.
        if (!r->shown) {
            it->second.count = 0;
            return ActionResult::done;
        }
        auto rowOf = [&places](std::uint64_t key, std::size_t into) -> std::optional<std::size_t> {
            auto p = std::find_if(places.begin(), places.end(), [key](const Place& p) { return p.key == key; });
            // `into` counts rows within a place and must stay below the number held. A placeholder
            // starting at row 50 with 50 rows turns 7 into row 57; for a built row only 0 is
            // accepted.
            if (p == places.end() || into >= p->held) return std::nullopt;
            return p->row + into;
        };
        auto first = rowOf(r->shown->first, r->into.first);
        auto last = rowOf(r->shown->second, r->into.second);
        if (!first || !last || *last < *first) return ActionResult::badInput;
        // Both ends are included, so rows 57 to 66 are stored as first 57 and count 10.
        it->second = {*first, *last - *first + 1};
        return ActionResult::done;
    });
    // Lets the report through for a disabled, covered or hidden list, whereas the check for the
    // current window still applies.
    pass->actions[e.actions.rows].report = true;
}

void Host::Impl::presentLayer(const mod::Present& p, const std::string& key, const Ctx& presenter) {
    pass->presentations.push_back({key, p.onDismiss});
    // The place is taken before the content is evaluated, because presentations inside it add
    // their layers behind this one. The finished layer is stored by index at the end, since the
    // vector may have moved by then.
    std::size_t index = pass->layers.size();
    pass->layers.emplace_back();
    pass->layerDismiss.push_back(p.dismiss);
    Layer layer;
    layer.key = key;

    Ctx ctx = presenter;
    ctx.proposed = device.screen;
    ctx.enabled = true;  // a presentation is a window of its own
    ctx.hidden = false;
    ctx.layer = index;
    // Titles and back-button settings inside the presentation must not reach the navigation level
    // that presents it.
    ctx.level = nullptr;
    auto dismissFn = p.dismiss;
    ctx.dismiss = std::make_shared<const Action>(dismissFn);

    std::vector<Element> produced;
    if (p.kind == PresentationKind::sheet || p.kind == PresentationKind::fullScreenCover) {
        layer.kind = p.kind == PresentationKind::sheet ? LayerKind::sheet : LayerKind::fullScreenCover;
        PresentationInfoSink sink;
        ctx.presentation = &sink;
        View content = callWithScope(ctx, *ctx.component, p.content, "a presentation");
        eval(content, key, "content", ctx, produced);
        // The sink is filled while the content is evaluated, so it can be read only after eval
        // returns.
        layer.detents = sink.detents;
        layer.cornerRadius = sink.cornerRadius;
        layer.background = sink.background;
        // Only a sheet gets a swipe action, and only if nothing in its content disabled it. The
        // entry carries this layer's index, so the swipe is refused while another layer lies on
        // top.
        if (layer.kind == LayerKind::sheet && !sink.interactiveDismissDisabled) {
            layer.dismissAction = actionId(key, 'x');
            pass->actions[layer.dismissAction] = ActionEntry{index, true, false, true, [dismissFn](const ActionInput& in) {
                if (!std::holds_alternative<TapInput>(in)) return ActionResult::badInput;
                if (dismissFn) dismissFn();
                return ActionResult::done;
            }};
        }
    } else {
        layer.kind = p.kind == PresentationKind::alert ? LayerKind::alert : LayerKind::confirmationDialog;
        ctx.presentation = nullptr;
        // The title is stored even when it is not to be shown; titleVisible decides only whether a
        // row is drawn for it.
        layer.title = p.title ? resolveText(*this, *p.title) : std::string();
        if (p.message) layer.message = resolveText(*this, *p.message);
        std::vector<View> rows;
        if (p.titleVisible && p.title) rows.push_back(Text(*p.title).font(Font::headline()).accessibilityIdentifier("alert.title"));
        if (p.message) rows.push_back(Text(*p.message).accessibilityIdentifier("alert.message"));
        // A question whose only answers destroy something also offers "Cancel", as the platform's
        // does, so it can be closed without destroying anything. Destructive answers are red.
        std::vector<AlertButton> answers = p.buttons;
        const auto hasRole = [&](ButtonRole role) {
            return std::any_of(answers.begin(), answers.end(), [role](const AlertButton& b) { return b.role == role; });
        };
        // A single destructive "Delete" becomes "Delete" and "Cancel". A plain "OK", or "Delete"
        // next to a button that already has the cancel role, is left as it is.
        if (hasRole(ButtonRole::destructive) && !hasRole(ButtonRole::cancel)) answers.push_back(AlertButton::cancel("Cancel"));
        std::vector<View> buttons;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const AlertButton& b = answers[i];
            auto action = b.action;
            View shown = Text(b.label);
            if (b.role == ButtonRole::destructive) shown = shown.foreground(Color::rgb(1, 0.231, 0.188));
            buttons.push_back(Button(shown, [dismissFn, action] {
                                  // The alert closes first, as the platform's does; then the choice runs.
                                  if (dismissFn) dismissFn();
                                  if (action) action();
                              }, b.role).id("button" + std::to_string(i)).frame(FrameSpec{.maxWidth = infinity}));
        }
        // The buttons and their dividers span the whole alert, not just the widest label.
        rows.push_back(VStack(std::move(buttons), HorizontalAlignment::center, 0)
                           .frame(FrameSpec{.maxWidth = infinity})
                           .accessibilityIdentifier("alert.buttons"));
        eval(VStack(std::move(rows), HorizontalAlignment::center, 8).frame(FrameSpec{.maxWidth = infinity}), key, "alert",
             ctx, produced);
    }
    if (!produced.empty()) {
        layer.content = std::move(produced.front());
    } else {
        // Content that evaluates to nothing still makes a layer, so the layer indexes and the
        // parallel dismiss list stay in step.
        layer.content.path = key + "/content";
    }
    pass->layers[index] = std::move(layer);
}

void Host::Impl::evaluateWindow(Pass& p) {
    pass = &p;
    // The counters of repeated state calls belong to one pass. Without this, the second render
    // would ask for key#1 where the first had used key, and state would be lost.
    occurrences.clear();
    levelsSeen.clear();
    readThisPass.clear();
    // While this object lives, reads of observables reach observedRead. It covers the whole
    // evaluation, presentations included.
    observe::detail::ReadObservation observing(this);
    // Layer 0 is reserved for the window before any view is evaluated, so a presentation met on
    // the way gets index 1 or higher.
    p.layers.emplace_back();
    p.layerDismiss.emplace_back();
    if (root) {
        Ctx ctx;
        ctx.proposed = device.screen;
        ctx.dismiss = std::make_shared<const Action>();
        std::vector<Element> produced;
        eval(*root, "", "w", ctx, produced);
        Layer window;
        window.kind = LayerKind::window;
        window.key = "window";
        if (!produced.empty()) window.content = std::move(produced.front());
        p.layers[0] = std::move(window);
    }
    pass = nullptr;
    // Runs once the whole window has been read; an observable that no view read this time loses
    // its subscription and no longer causes renders.
    keepObservedReads();
    // A popped level loses its number, so pushing an equal destination later gives a new number
    // and a fresh screen.
    std::erase_if(levelIdentities, [this](const auto& entry) { return !levelsSeen.contains(entry.first); });
}

// Compares this pass with what was recorded before and calls the hooks for the differences. The
// result says whether anything was called, which render takes as a reason to evaluate again, as a
// hook may have changed what the window shows.
bool Host::Impl::runHooks(Pass& p) {
    bool ran = false;
    auto guarded = [this, &ran](const Action& fn, const char* what) {
        if (!fn) return;
        // Set before the call, so a hook that throws also counts as run. The failure is reported
        // and the remaining hooks still get their turn.
        ran = true;
        try {
            fn();
        } catch (const std::exception& e) {
            reportError(std::string(what) + " failed: " + e.what());
        }
    };

    // Presentations that ended (or were replaced by another item).
    std::unordered_map<std::string, Action> nowPresented;
    for (auto& pr : p.presentations) nowPresented.emplace(pr.key, pr.onDismiss);
    // Collected now but called after the disappear hooks, so a closing sheet's views disappear
    // before its onDismiss runs.
    std::vector<Action> dismissed;
    for (auto& [key, onDismiss] : presented)
        if (!nowPresented.contains(key)) dismissed.push_back(onDismiss);
    presented = std::move(nowPresented);

    // Disappearances first, then appearances, each in tree order.
    std::unordered_set<std::string> seen;
    for (auto& h : p.hooks) seen.insert(h.key);
    std::vector<std::pair<std::string, Appeared>> gone;
    for (auto it = appeared.begin(); it != appeared.end();) {
        if (!seen.contains(it->first)) {
            // Records are moved out of `appeared` before any of them is called, so no hook runs
            // while the map is being walked.
            gone.emplace_back(it->first, std::move(it->second));
            it = appeared.erase(it);
        } else {
            ++it;
        }
    }
    // The map has no order of its own; sorting by key makes the order of the calls repeatable.
    std::sort(gone.begin(), gone.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, record] : gone) {
        // The view's task is told to stop before its onDisappear runs.
        record.task.cancel();
        guarded(record.onDisappear, "onDisappear");
    }
    for (auto& fn : dismissed) guarded(fn, "a presentation's onDismiss");

    for (auto& h : p.hooks) {
        auto it = appeared.find(h.key);
        if (it != appeared.end()) {
            // A view that stays does not appear again and its task is not restarted, even if the
            // closures are new. Only the disappear closure is renewed, so it sees the values of
            // the latest evaluation.
            it->second.onDisappear = h.onDisappear;  // keep the latest closure
            continue;
        }
        Appeared record{h.onDisappear, {}};
        guarded(h.onAppear, "onAppear");
        if (h.task) {
            ran = true;
            try {
                record.task = runtime::spawn(h.task(), loop);
            } catch (const std::exception& e) {
                reportError(std::string("task failed to start: ") + e.what());
            }
        }
        // Recorded even when the hook or the task failed, so the failure is not repeated in the
        // next round.
        appeared.emplace(h.key, std::move(record));
    }

    // Changes against the value seen last time; never for the first value.
    std::unordered_map<std::string, ChangeValue> next;
    for (auto& c : p.changes) {
        auto it = changeValues.find(c.key);
        // A value going 1, 1, 2 over three evaluations calls the function once, with 1 and 2. The
        // map is rebuilt from this pass, so a view that left and came back starts without an old
        // value.
        if (it != changeValues.end() && !(it->second == c.value)) {
            auto old = it->second;
            guarded([&] { c.fn(old, c.value); }, "onChange");
        }
        next.insert_or_assign(c.key, c.value);
    }
    changeValues = std::move(next);

    // A list that left the tree forgets its scroll position and starts at the top when it returns.
    std::erase_if(rowWindows, [&p](const auto& entry) { return !p.rowContainers.contains(entry.first); });

    // View state of screens that left the tree.
    for (auto it = states.begin(); it != states.end();) {
        if (!p.components.contains(it->first))
            it = states.erase(it);
        else
            ++it;
    }
    return ran;
}

std::shared_ptr<const RenderedTree> Host::Impl::render() {
    // Reached when a body or hook asks for a render itself. Instead of nesting, it requests
    // another round and returns the tree as it stands.
    if (rendering) {
        renderAgain = true;
        return tree;
    }
    rendering = true;
    // This render sees every change so far: a render still posted for them would only repeat it.
    if (renderPosted) {
        renderPosted = false;
        // Makes the posted callback's ticket out of date, so it does nothing when its turn comes.
        ++renderTicket;
    }
    auto self = shared_from_this();  // hooks may drop the host's last owner
    // What the last render made is let go of after this turn, once the new window has gone out,
    // and a part at a time (letGo): taking a window of hundreds of views apart is no part of
    // answering an action, nor of the next one.
    auto previous = std::make_shared<Previous>();
    constexpr int maxRounds = 8;
    for (int round = 0;; ++round) {
        // Cleared before the evaluation, so a change made by a body or a hook in this round is
        // still seen by the test below.
        renderAgain = false;
        Pass p;
        evaluateWindow(p);
        auto next = std::make_shared<RenderedTree>();
        next->layers = std::move(p.layers);
        next->device = device;
        next->generation = ++generation;
        // The new tree, actions and dismiss list are in place before hooks run. The old ones are
        // kept in `previous` and not destroyed here.
        previous->actions.push_back(std::exchange(actions, std::move(p.actions)));
        layerDismiss = std::move(p.layerDismiss);
        previous->trees.push_back(std::exchange(tree, next));
        bool ran = runHooks(p);
        // Stops after a round in which no hook ran and nothing changed. A first render with one
        // onAppear therefore takes two evaluations: the first calls the hook, the second finds
        // nothing left to do. The limit ends a window whose hooks keep changing it, and reports
        // that.
        if ((!ran && !renderAgain) || round + 1 >= maxRounds) {
            if (ran || renderAgain) reportError("the window kept changing after " + std::to_string(maxRounds) + " evaluations");
            break;
        }
    }
    // Cleared before the observer is called, so a change made there posts a new render;
    // `renderAgain` would no longer be looked at.
    rendering = false;
    if (observer) observer(tree);
    loop.post([previous = std::move(previous), &loop = loop] { letGo(loop, *previous); });
    return tree;
}


// ---- Host ----

Host::Host(runtime::MainLoop& loop, Device device, StringTable strings)
    : impl_(std::make_shared<Impl>(loop, device, std::move(strings))) {}

Host::~Host() {
    // Tasks stop with the host even if something still holds the Impl for a moment. The
    // onDisappear hooks are not run.
    for (auto& [key, record] : impl_->appeared) record.task.cancel();
}

// Takes effect at the next render; until then tree() returns the old window. State survives a new
// root if its paths and component types are the same.
void Host::setRoot(View root) {
    impl_->root = std::move(root);
    impl_->setNeedsRender();
}

namespace {
// Wraps the function in a component, so it runs as a body: it may read the environment and hold
// state, it is called again at each evaluation, and an exception it throws becomes the error text.
struct WindowFunction {
    std::function<View()> make;
    View body() const { return make(); }
};
}  // namespace

void Host::setRoot(std::function<View()> makeRoot) { setRoot(View(WindowFunction{std::move(makeRoot)})); }

// Lists already on screen keep their number of rows in view; the new rowsInView applies to lists
// seen for the first time and to the margin of rows built around the view.
void Host::setDevice(Device device) {
    impl_->device = device;
    impl_->setNeedsRender();
}

const Device& Host::device() const { return impl_->device; }
runtime::MainLoop& Host::loop() { return impl_->loop; }
std::shared_ptr<const RenderedTree> Host::render() { return impl_->render(); }
std::shared_ptr<const RenderedTree> Host::tree() const { return impl_->tree; }
void Host::setNeedsRender() { impl_->setNeedsRender(); }

ActionResult Host::perform(const std::string& actionId, const ActionInput& input) {
    // Passes the current generation, so this form cannot be answered with `stale`.
    return perform(actionId, input, impl_->tree->generation);
}

ActionResult Host::perform(const std::string& actionId, const ActionInput& input, std::uint64_t window) {
    auto it = impl_->actions.find(actionId);
    // A report of the page (a size it measured) holds for the view whatever was drawn since.
    bool passive = it != impl_->actions.end() && it->second.passive;
    // Tested before the unknown id, so an action that has vanished since the caller's window gives
    // `stale` and not `unknownAction`. Passive reports skip this test and the next one, while row
    // reports skip only the next.
    if (window != impl_->tree->generation && !passive) return ActionResult::stale;
    if (it == impl_->actions.end()) return ActionResult::unknownAction;
    const ActionEntry& entry = it->second;
    std::size_t topLayer = impl_->tree->layers.empty() ? 0 : impl_->tree->layers.size() - 1;
    if (!entry.passive && !entry.report && (!entry.enabled || entry.hidden || !entry.visible || entry.layer != topLayer))
        return ActionResult::refused;
    auto run = entry.run;  // the render below replaces the table
    ActionResult result = run(input);
    // Renders whatever the closure answered, bad input included, so the caller finds the settled
    // window in tree() once this returns.
    impl_->render();
    return result;
}

bool Host::closeTopPresentation() {
    const auto& layers = impl_->tree->layers;
    if (layers.size() < 2 || impl_->layerDismiss.size() != layers.size()) return false;
    LayerKind kind = layers.back().kind;
    // Alerts and dialogs are not closed this way; they need one of their buttons.
    if (kind != LayerKind::sheet && kind != LayerKind::fullScreenCover) return false;
    // Copied because the render below replaces the list. This is the presentation's own dismiss
    // action and not the swipe, so it also closes covers and sheets that disabled swiping. True
    // means the action was called.
    auto close = impl_->layerDismiss.back();
    if (!close) return false;
    close();
    impl_->render();
    return true;
}

void Host::setRenderObserver(std::function<void(const std::shared_ptr<const RenderedTree>&)> observer) {
    // Replaces the former observer. It is called once per render with the settled tree, not for
    // the rounds in between.
    impl_->observer = std::move(observer);
}

const std::vector<std::string>& Host::openedURLs() const { return impl_->opened; }

// Hands over the collected messages and leaves the list empty. A failure that happens again is
// collected again, but it is not written to stderr a second time, because `logged` is kept.
std::vector<std::string> Host::takeErrors() { return std::exchange(impl_->errors, {}); }

}  // namespace platform::ui

/*
 * Operates a hosted window from code the way a user would: look for a view, act on it, look again.
 * A Query describes the view, update() brings the tree up to date, and search() goes through its
 * layers from the top down. The result is a NodeRef, which holds the element, its layer and its
 * ancestors, and shares ownership of the tree so that those raw pointers stay valid. Actions move
 * from the match to the element that carries the needed action id and pass that id to the host. An
 * action may redraw the window, so multi-step gestures search again before each step.
 */
#include "platform/ui/Driver.h"

#include "platform/ui/HtmlRenderer.h"
#include "platform/ui/MonthCalendar.h"

#include <cstdio>
#include <cstdlib>

namespace platform::ui {

// ---- Query ----

Query Query::text(std::string text) {
    // Sets one condition and leaves the others unset; matches() skips an unset condition. An empty
    // string still counts as a set condition.
    Query q;
    q.text_ = std::move(text);
    return q;
}
Query Query::textContaining(std::string part) {
    Query q;
    q.part_ = std::move(part);
    return q;
}
Query Query::identifier(std::string identifier) {
    Query q;
    q.identifier_ = std::move(identifier);
    return q;
}
Query Query::kind(NodeKind kind) {
    Query q;
    q.kind_ = kind;
    return q;
}
// Works on a copy, so a query kept for reuse is not changed by refining it. Conditions of
// different sorts add up, while a second text replaces the first.
Query Query::withText(std::string text) const {
    Query q = *this;
    q.text_ = std::move(text);
    return q;
}
Query Query::withIdentifier(std::string identifier) const {
    Query q = *this;
    q.identifier_ = std::move(identifier);
    return q;
}
Query Query::ofKind(NodeKind kind) const {
    Query q = *this;
    q.kind_ = kind;
    return q;
}

// All set conditions must hold together.
bool Query::matches(const Element& e) const {
    if (kind_ && e.kind != *kind_) return false;
    if (identifier_ && e.identifier != *identifier_) return false;
    if (text_) {
        // The placeholder counts only when there is one. Otherwise a query for the text "" would
        // match an element that reads "Save" and has no placeholder.
        bool own = e.text == *text_ || (!e.placeholder.empty() && e.placeholder == *text_);
        // A control's own text is its label's.
        bool label = (e.kind == NodeKind::button || e.kind == NodeKind::toggle) && e.allText() == *text_;
        if (!own && !label) return false;
    }
    if (part_) {
        // A partial match looks at the element's own text and placeholder, not at a control's
        // collected label. Part of a button's label therefore finds the text inside the button,
        // from which tap() climbs to the button.
        if (e.text.find(*part_) == std::string::npos && e.placeholder.find(*part_) == std::string::npos) return false;
    }
    // A query with no condition matches nothing; otherwise it would match the first element of the
    // top layer.
    return text_ || part_ || identifier_ || kind_;
}

// Builds the wording for error messages, for example: identifier "name", text "Ann".
std::string Query::description() const {
    std::string d;
    auto add = [&d](const std::string& s) { d += (d.empty() ? "" : ", ") + s; };
    if (kind_) add("kind " + std::string(nameOf(*kind_)));
    if (identifier_) add("identifier \"" + *identifier_ + "\"");
    if (text_) add("text \"" + *text_ + "\"");
    if (part_) add("text containing \"" + *part_ + "\"");
    return d.empty() ? "(empty query)" : d;
}

// ---- NodeRef ----

NodeRef::NodeRef(std::shared_ptr<const RenderedTree> tree, const Element* element, std::size_t layer,
                 std::vector<const Element*> ancestors)
    : tree_(std::move(tree)), element_(element), layer_(layer), ancestors_(std::move(ancestors)) {}

// Looks at the element itself first, then outwards. Ancestors are stored outermost first, so the
// loop runs from the back to meet the nearest one first.
std::optional<NodeRef> NodeRef::closest(const Query& q) const {
    if (q.matches(*element_)) return *this;
    for (std::size_t i = ancestors_.size(); i-- > 0;) {
        if (q.matches(*ancestors_[i])) {
            // The new reference keeps just what lies above the match. With ancestors [root, stack,
            // button] and a match at index 1, its own ancestors are [root].
            std::vector<const Element*> above(ancestors_.begin(), ancestors_.begin() + static_cast<std::ptrdiff_t>(i));
            return NodeRef(tree_, ancestors_[i], layer_, std::move(above));
        }
    }
    return std::nullopt;
}

namespace {

// Visits visible elements depth first; `fn` returns true to stop.
template <class Fn>
bool walk(const Element& e, std::vector<const Element*>& chain, Fn& fn) {
    // An element that is not visible hides its whole subtree from the search, even children that
    // are marked visible themselves.
    if (!e.visible) return false;
    if (fn(e, chain)) return true;
    // The chain holds the path from the layer's root to the current parent. It is shared by the
    // whole walk, so `fn` must copy it to keep it. When `fn` stops the walk, the chain is left as
    // it was at that point and not unwound.
    chain.push_back(&e);
    for (const auto& c : e.children)
        if (walk(c, chain, fn)) return true;
    // Decorations come after the children, so a match among the children is found first.
    for (const auto& d : e.decorations)
        if (walk(d, chain, fn)) return true;
    chain.pop_back();
    return false;
}

std::vector<NodeRef> search(const std::shared_ptr<const RenderedTree>& tree, const Query& q, bool firstOnly) {
    std::vector<NodeRef> found;
    // The topmost layer comes first, so a view in a presentation wins over an equal one beneath
    // it. Layers below are still searched, which lets perform() explain that a view is covered
    // instead of find() reporting it missing.
    for (std::size_t l = tree->layers.size(); l-- > 0;) {
        std::vector<const Element*> chain;
        auto fn = [&](const Element& e, const std::vector<const Element*>& ancestors) {
            if (q.matches(e)) {
                found.emplace_back(tree, &e, l, ancestors);
                return firstOnly;
            }
            return false;
        };
        // The walk stops early only for firstOnly, so a full search goes on through all layers and
        // lists the matches of the top layer first.
        if (walk(tree->layers[l].content, chain, fn)) break;
    }
    return found;
}

std::string visibleTexts(const RenderedTree& tree) {
    if (tree.layers.empty()) return "(nothing rendered)";
    // Takes the top layer's texts only and cuts them at 400 bytes, to keep error messages
    // readable.
    std::string all = tree.layers.back().content.allText();
    if (all.size() > 400) all = all.substr(0, 400) + "...";
    return all;
}

// An empty action id means that the element does not offer that action; the same test is used for
// the other actions.
bool hasTap(const Element& e) { return !e.actions.tap.empty(); }

}  // namespace

std::optional<NodeRef> NodeRef::find(const Query& q) const {
    std::optional<NodeRef> result;
    // Starting from this element's own ancestors gives the result a full path to the layer's root,
    // so closest() and nearest() can climb from it past this element. The search includes the
    // element itself.
    std::vector<const Element*> chain = ancestors_;
    auto fn = [&](const Element& e, const std::vector<const Element*>& ancestors) {
        if (!q.matches(e)) return false;
        result.emplace(tree_, &e, layer_, ancestors);
        return true;
    };
    walk(*element_, chain, fn);
    return result;
}

// ---- Driver ----

Driver::Driver(Host& host) : host_(host) {}

std::shared_ptr<const RenderedTree> Driver::update() {
    // Renders happen on the loop when something the window read changed, as for the page.
    host_.loop().runUntilIdle();
    // Errors are checked before the tree is handed out, so a lookup fails loudly instead of
    // working on a window that did not render properly.
    auto errors = host_.takeErrors();
    if (!errors.empty()) {
        std::string all;
        for (auto& e : errors) all += (all.empty() ? "" : "; ") + e;
        throw DriverError("the window did not render cleanly: " + all);
    }
    return host_.tree();
}

// Only a missing match gives nullopt; a render error still throws from update().
std::optional<NodeRef> Driver::tryFind(const Query& q) {
    auto found = search(update(), q, true);
    if (found.empty()) return std::nullopt;
    return found.front();
}

NodeRef Driver::find(const Query& q) {
    // The tree is kept so that the error message lists the texts of the same window that was
    // searched.
    auto tree = update();
    auto found = search(tree, q, true);
    if (found.empty()) throw DriverError("no visible view matches " + q.description() + "; visible texts: " + visibleTexts(*tree));
    return found.front();
}

std::vector<NodeRef> Driver::findAll(const Query& q) { return search(update(), q, false); }

void Driver::perform(const NodeRef& target, const std::string& id, const ActionInput& input) {
    const Element& e = target.element();
    // The host decides, as it does for the page; the driver only says why.
    ActionResult r = host_.perform(id, input, target.tree_->generation);
    if (r == ActionResult::refused) {
        // The first reason that applies is reported. Layers count from 0, so a target in layer 0
        // of two is covered, as 0 + 1 is not 2, while one in layer 1 is on top.
        std::string why = !e.enabled                                        ? "the view is disabled"
                          : e.hidden                                        ? "the view is hidden"
                          : target.layer() + 1 != target.tree_->layers.size() ? "the view is covered by a presentation"
                                                                            : "the view is not on the screen shown";
        throw ActionRefused(why + ": " + e.path);
    }
    if (r == ActionResult::stale) throw ActionRefused("the window changed since the view was found: " + e.path);
    if (r != ActionResult::done) throw DriverError("the action on " + e.path + " failed: " + std::string(describe(r)));
    // What the action scheduled (hooks, work it posted) runs before the next look.
    host_.loop().runUntilIdle();
}

namespace {
// The element itself or its nearest ancestor that passes `accept`.
template <class Accept>
std::optional<NodeRef> nearest(const NodeRef& found, const std::shared_ptr<const RenderedTree>& tree,
                               const std::vector<const Element*>& ancestors, Accept accept) {
    // Like NodeRef::closest, but for a test that a Query cannot express, such as carrying a
    // certain action. Gives nullopt when neither the element nor an ancestor passes.
    if (accept(found.element())) return found;
    for (std::size_t i = ancestors.size(); i-- > 0;) {
        if (accept(*ancestors[i])) {
            std::vector<const Element*> above(ancestors.begin(), ancestors.begin() + static_cast<std::ptrdiff_t>(i));
            return NodeRef(tree, ancestors[i], found.layer(), std::move(above));
        }
    }
    return std::nullopt;
}
}  // namespace

void Driver::tap(const Query& q) {
    NodeRef found = find(q);
    // The nearest tap target around the view, as a click bubbles in the page.
    auto target = nearest(found, found.tree_, found.ancestors_, hasTap);
    if (!target) throw DriverError("nothing to tap at " + q.description());
    perform(*target, target->element().actions.tap, TapInput{});
}

// Turns a refusal, such as a disabled or covered view or an outdated look, into false. Other
// exceptions pass through, so a misspelt query does not look like a view that cannot be tapped.
bool Driver::tryTap(const Query& q) {
    try {
        tap(q);
        return true;
    } catch (const ActionRefused&) {
        return false;
    }
}

namespace {
std::optional<NodeRef> control(const NodeRef& found, std::initializer_list<NodeKind> kinds) {
    // The order of the kinds outranks closeness: each kind is sought outwards and then inwards
    // before the next is tried. For a row holding a secure field followed by a text field, type()
    // therefore picks the text field. Searching both ways lets the query name the control,
    // something inside it or something around it.
    for (NodeKind k : kinds) {
        if (auto c = found.closest(Query::kind(k))) return c;
        if (auto c = found.find(Query::kind(k))) return c;
    }
    return std::nullopt;
}
}  // namespace

void Driver::type(const Query& q, std::string text) {
    auto field = control(find(q), {NodeKind::textField, NodeKind::secureField, NodeKind::textEditor});
    if (!field) throw DriverError("no text field at " + q.description());
    // A field with a focus action gets focus before the text, as with a real user. The query runs
    // again afterwards, so it must still match once the field has focus.
    if (!field->element().actions.focus.empty()) {
        perform(*field, field->element().actions.focus, FocusInput{true});
        // Focusing re-renders (a style may redraw the field); act on the field as it is now.
        field = control(find(q), {NodeKind::textField, NodeKind::secureField, NodeKind::textEditor});
        if (!field) throw DriverError("the text field at " + q.description() + " went away when focused");
    }
    perform(*field, field->element().actions.input, TextInput{std::move(text)});
}

void Driver::submit(const Query& q) {
    // Text editors are left out here, unlike in type(), and the field is not focused first.
    auto field = control(find(q), {NodeKind::textField, NodeKind::secureField});
    if (!field) throw DriverError("no text field at " + q.description());
    if (field->element().actions.submit.empty()) throw DriverError("the field at " + q.description() + " has no onSubmit");
    perform(*field, field->element().actions.submit, TapInput{});
}

void Driver::toggle(const Query& q) {
    auto t = control(find(q), {NodeKind::toggle});
    if (!t) throw DriverError("no toggle at " + q.description());
    if (!t->element().actions.input.empty()) {
        // Sends the opposite of the state seen in this look, so calling toggle() twice sends two
        // different values when the first one took effect.
        perform(*t, t->element().actions.input, ToggleInput{!t->element().isOn});
        return;
    }
    // A styled toggle: the tap target its style draws is the switch.
    std::optional<NodeRef> target;
    std::vector<const Element*> chain = t->ancestors_;
    auto fn = [&](const Element& e, const std::vector<const Element*>& ancestors) {
        if (!hasTap(e)) return false;
        target.emplace(t->tree_, &e, t->layer(), ancestors);
        return true;
    };
    // The walk starts at the toggle itself, so a tap action on it wins over one drawn deeper
    // inside. Otherwise the first one in depth-first order is used.
    walk(t->element(), chain, fn);
    if (!target) throw DriverError("the toggle at " + q.description() + " draws nothing to tap");
    perform(*target, target->element().actions.tap, TapInput{});
}

void Driver::longPress(const Query& q) {
    NodeRef found = find(q);
    auto target = nearest(found, found.tree_, found.ancestors_, [](const Element& e) { return !e.actions.longPress.empty(); });
    if (!target) throw DriverError("nothing to long-press at " + q.description());
    perform(*target, target->element().actions.longPress, LongPressInput{});
}

void Driver::pickDate(const Query& q, Date date) {
    auto p = control(find(q), {NodeKind::datePicker});
    if (!p) throw DriverError("no date picker at " + q.description());
    perform(*p, p->element().actions.input, DateInput{date});
}

void Driver::drag(const Query& q, double translationX, double translationY, int steps) {
    drag(q, 0, 0, translationX, translationY, steps);
}

void Driver::drag(const Query& q, double startX, double startY, double translationX, double translationY, int steps) {
    // At least one change is sent before the end. With zero steps the handler would see a drag end
    // that never moved.
    if (steps < 1) steps = 1;
    // Each step is a new look, as each pointer move in the page is posted against the window
    // drawn then.
    auto target = [&] {
        NodeRef found = find(q);
        auto t = nearest(found, found.tree_, found.ancestors_, [](const Element& e) { return !e.actions.drag.empty(); });
        if (!t) throw DriverError("nothing to drag at " + q.description());
        return *t;
    };
    for (int i = 1; i <= steps; ++i) {
        // Translations are measured from the start, not from the previous step. A drag of 100 in 4
        // steps reports 25, 50, 75 and 100.
        DragValue v{startX, startY, translationX * i / steps, translationY * i / steps};
        NodeRef t = target();
        perform(t, t.element().actions.drag, DragInput{DragInput::Phase::changed, v});
    }
    // The last change may have redrawn the view, so the target is looked up once more. The end
    // repeats the full translation without the division.
    NodeRef t = target();
    perform(t, t.element().actions.drag,
            DragInput{DragInput::Phase::ended, DragValue{startX, startY, translationX, translationY}});
}

// A touch without movement: the drag handler gets a single end at (x, y) with zero translation and
// no change before it.
void Driver::press(const Query& q, double x, double y) {
    NodeRef found = find(q);
    auto t = nearest(found, found.tree_, found.ancestors_, [](const Element& e) { return !e.actions.drag.empty(); });
    if (!t) throw DriverError("nothing to press at " + q.description());
    perform(*t, t->element().actions.drag, DragInput{DragInput::Phase::ended, DragValue{x, y, 0, 0}});
}

void Driver::pressAlertButton(const std::string& label) {
    auto tree = update();
    if (tree->layers.empty()) throw DriverError("nothing is rendered");
    // Only the topmost layer is considered, so an alert that lies beneath another presentation is
    // not reached.
    const Layer& top = tree->layers.back();
    if (top.kind != LayerKind::alert && top.kind != LayerKind::confirmationDialog)
        throw DriverError("no alert or dialog is shown (looking for its button \"" + label + "\")");
    // A reference to the layer's root limits the search to this alert; a button with the same
    // label in the window below cannot be hit.
    NodeRef layer(tree, &top.content, tree->layers.size() - 1, {});
    auto button = layer.find(Query::kind(NodeKind::button).withText(label));
    if (!button) throw DriverError("the alert \"" + top.title + "\" has no button \"" + label + "\"");
    perform(*button, button->element().actions.tap, TapInput{});
}

void Driver::dismissSheet() {
    auto tree = update();
    if (tree->layers.empty() || tree->layers.back().kind != LayerKind::sheet) throw DriverError("no sheet is shown");
    const Layer& top = tree->layers.back();
    if (top.dismissAction.empty()) throw ActionRefused("the sheet cannot be swiped away");
    // The action belongs to the layer and not to an element, so it goes straight to the host
    // instead of through perform(). The loop is not run here; work it scheduled runs in the next
    // update().
    ActionResult r = host_.perform(top.dismissAction, TapInput{}, tree->generation);
    if (r != ActionResult::done) throw DriverError("dismissing the sheet failed: " + std::string(describe(r)));
}

void Driver::dismissCover() {
    auto tree = update();
    if (tree->layers.empty() || tree->layers.back().kind != LayerKind::fullScreenCover)
        throw DriverError("no full-screen cover is shown");
    // A cover is closed through the host directly, without an action id or a generation.
    if (!host_.closeTopPresentation()) throw DriverError("the cover could not be closed");
    host_.loop().runUntilIdle();
}

void Driver::back() {
    auto tree = update();
    std::optional<NodeRef> stack;
    std::vector<const Element*> chain;
    const Element& content = tree->layers.back().content;
    auto fn = [&](const Element& e, const std::vector<const Element*>& ancestors) {
        // Returning false keeps the walk going, and each stack found replaces the one before. The
        // last one visited stays, so of two nested stacks the inner one is used.
        if (e.kind == NodeKind::navigationStack) stack.emplace(tree, &e, tree->layers.size() - 1, ancestors);
        return false;
    };
    walk(content, chain, fn);
    if (!stack) throw DriverError("no navigation stack is visible");
    // On a navigation stack the tap action is its back control.
    if (stack->element().actions.tap.empty()) throw ActionRefused("the visible stack has no back control");
    perform(*stack, stack->element().actions.tap, TapInput{});
}

void Driver::advance(Duration by) {
    update();  // hooks due to changes made so far run at the time they were made
    host_.loop().advance(by);
    // Renders what the elapsed time changed, so an error from a timed change is thrown here and
    // not by a later, unrelated call.
    update();
}

// Picks the screen in the top layer: the first visible child of the last stack visited, the stack
// itself if none of its children is visible, or the layer's whole content if there is no stack.
NodeRef Driver::topScreen() {
    auto tree = update();
    if (tree->layers.empty()) throw DriverError("nothing is rendered");
    std::size_t l = tree->layers.size() - 1;
    const Element& content = tree->layers.back().content;
    std::optional<NodeRef> stack;
    std::vector<const Element*> chain;
    auto fn = [&](const Element& e, const std::vector<const Element*>& ancestors) {
        if (e.kind == NodeKind::navigationStack) stack.emplace(tree, &e, l, ancestors);
        return false;
    };
    walk(content, chain, fn);
    if (!stack) return NodeRef(tree, &content, l, {});
    std::vector<const Element*> above = stack->ancestors_;
    // The stack is the screen's parent, so it has to end the chain; without it a climb from the
    // screen would skip the stack.
    above.push_back(&stack->element());
    for (const auto& level : stack->element().children)
        if (level.visible) return NodeRef(tree, &level, l, above);
    return *stack;
}

std::vector<PresentationInfo> Driver::presentations() {
    auto tree = update();
    std::vector<PresentationInfo> out;
    // Starts at 1 because layer 0 is the window's own content. The list runs from the lowest
    // presentation to the topmost and is empty when nothing is presented.
    for (std::size_t i = 1; i < tree->layers.size(); ++i) {
        const Layer& layer = tree->layers[i];
        PresentationInfo info{layer.kind, layer.key, layer.title, layer.message, {}};
        if (layer.kind == LayerKind::alert || layer.kind == LayerKind::confirmationDialog) {
            NodeRef ref(tree, &layer.content, i, {});
            std::vector<const Element*> chain;
            auto fn = [&](const Element& e, const std::vector<const Element*>&) {
                // Collects visible buttons in the order in which they are drawn, with the same
                // label text that pressAlertButton() compares.
                if (e.kind == NodeKind::button) info.buttons.push_back(e.allText());
                return false;
            };
            walk(layer.content, chain, fn);
        }
        out.push_back(std::move(info));
    }
    return out;
}

std::string Driver::openLink(const Query& q, const std::string& label) {
    NodeRef found = find(q);
    const Element* text = &found.element();
    if (text->kind != NodeKind::text) {
        auto inner = found.find(Query::kind(NodeKind::text));
        if (!inner) throw DriverError("no text at " + q.description());
        text = &inner->element();
    }
    // Nothing is sent to the host here, as the link is only returned, so the checks for covered
    // and hidden text have to be made in this method.
    if (found.layer() + 1 != found.tree_->layers.size()) throw ActionRefused("the text is covered by a presentation: " + text->path);
    if (text->hidden) throw ActionRefused("the text is hidden: " + text->path);
    for (const auto& run : text->runs)
        if (run.text == label && !run.link.empty()) return run.link;
    throw ActionRefused("\"" + label + "\" is no live link in " + text->path);
}

void Driver::chooseMenuItem(const Query& q, const std::string& label) {
    NodeRef found = find(q);
    auto owner = nearest(found, found.tree_, found.ancestors_, [](const Element& e) { return !e.menu.empty(); });
    if (!owner) throw DriverError("no context menu at " + q.description());
    // walk() visits children and decorations but not menus, so find() cannot reach these items.
    // The item is matched by its label, and its reference is built by hand with the owner as its
    // last ancestor.
    for (const auto& item : owner->element().menu) {
        if (item.allText() != label) continue;
        std::vector<const Element*> above = owner->ancestors_;
        above.push_back(&owner->element());
        perform(NodeRef(owner->tree_, &item, owner->layer(), std::move(above)), item.actions.tap, TapInput{});
        return;
    }
    throw DriverError("the context menu at " + q.description() + " has no \"" + label + "\"");
}

void Driver::reportSize(const Query& q, Size size) {
    NodeRef found = find(q);
    auto target = nearest(found, found.tree_, found.ancestors_, [](const Element& e) { return !e.actions.size.empty(); });
    if (!target) throw DriverError("nothing reads its size at " + q.description());
    // No generation is passed, unlike for taps and drags.
    ActionResult r = host_.perform(target->element().actions.size, SizeInput{size});
    if (r != ActionResult::done) throw DriverError("reporting the size failed: " + std::string(describe(r)));
}

namespace {
// The rows input that shows the rows [first, last] of the container `rows`: by the keys of the
// children holding them, and how far into a placeholder's run of rows each lies.
RowsInput showRows(const Element& rows, std::size_t first, std::size_t last) {
    RowsInput in;
    std::pair<std::uint64_t, std::uint64_t> keys{0, 0};
    std::size_t row = 0;
    for (const auto& c : rows.children) {
        const std::size_t held = c.built ? 1 : c.heldRows;
        // The first test also keeps the unsigned subtraction from wrapping. With a placeholder of
        // 20 rows, 10 built rows and a placeholder of 70, rows 35 to 44 both fall in the last one,
        // which starts at row 30; the offsets are 5 and 14.
        if (first >= row && first - row < held) {
            keys.first = pathKey(c.path);
            in.into.first = first - row;
        }
        if (last >= row && last - row < held) {
            keys.second = pathKey(c.path);
            in.into.second = last - row;
        }
        row += held;
    }
    in.shown = keys;
    return in;
}

// Whether the child `child` of the container `rows` is in view; when not, the rows input that
// brings it in with the least scroll.
std::optional<RowsInput> scrollFor(const Element& rows, std::size_t child) {
    const Element::RowsInView& shown = *rows.rows;
    const std::size_t row = rows.rowOfChild(child);
    if (shown.contains(row)) return std::nullopt;
    // Counting at least one row keeps `last` from falling before `first`.
    const std::size_t count = std::max<std::size_t>(1, shown.count);
    // A row above the window becomes its first row, and one below becomes its last. For 100 rows
    // with 10 to 19 in view, row 5 gives 5 to 14 and row 25 gives 16 to 25.
    const std::size_t first = row < shown.first ? row : row + 1 - count;
    const std::size_t last = std::min(first + count, rows.rowCount()) - 1;
    return showRows(rows, first, last);
}
}  // namespace

void Driver::scrollTo(const Query& q) {
    // Each step scrolls one container and looks again, as the window changes with it.
    for (int step = 0; step < 100000; ++step) {
        auto tree = update();
        auto found = search(tree, q, true);
        if (!found.empty()) {
            const NodeRef& ref = found.front();
            std::vector<const Element*> chain = ref.ancestors_;
            chain.push_back(&ref.element());
            bool moved = false;
            // A built view may still be outside the rows in view. Containers are checked from the
            // outermost inwards, and the first that needs to scroll ends the pass, because the
            // pointers in this chain describe the window before the scroll.
            for (std::size_t i = 0; i + 1 < chain.size() && !moved; ++i) {
                const Element& holder = *chain[i];
                if (!holder.rows || holder.actions.rows.empty()) continue;
                const Element* child = chain[i + 1];
                // The next element in the chain can be a decoration, which is not a row. The
                // address check rules that out before the subtraction turns the pointer into an
                // index.
                if (child < holder.children.data() || child >= holder.children.data() + holder.children.size()) continue;
                auto input = scrollFor(holder, static_cast<std::size_t>(child - holder.children.data()));
                if (!input) continue;
                ActionResult r = host_.perform(holder.actions.rows, *input, tree->generation);
                if (r != ActionResult::done) throw DriverError("scrolling " + holder.path + " failed: " + std::string(describe(r)));
                moved = true;
            }
            // Each container around the view already shows its row, so the goal is reached.
            if (!moved) return;
            continue;
        }
        // Not built yet: the first lazy stack with rows beyond its window scrolls on by a window.
        const Element* next = nullptr;
        std::size_t first = 0;
        std::vector<const Element*> chain;
        auto fn = [&](const Element& e, const std::vector<const Element*>&) {
            if (!e.rows || e.actions.rows.empty()) return false;
            const std::size_t count = std::max<std::size_t>(1, e.rows->count);
            std::size_t row = 0;
            for (const auto& c : e.children) {
                const std::size_t held = c.built ? 1 : c.heldRows;
                // Only a placeholder reaching past the window's end counts. Once a stack's window
                // is at its end, the stack no longer qualifies and the walk goes on to another.
                if (!c.built && row + held > e.rows->first + count) {
                    next = &e;
                    const std::size_t total = e.rowCount();
                    // The window is held back so that it ends with the last row. For 100 rows and
                    // a window of 10, a start of 0 moves to 10, while 85 moves to 90 and not 95.
                    first = std::min(e.rows->first + count, total > count ? total - count : 0);
                    return true;
                }
                row += held;
            }
            return false;
        };
        for (std::size_t l = tree->layers.size(); l-- > 0 && !next;) walk(tree->layers[l].content, chain, fn);
        if (!next) throw DriverError("no row holds a view that matches " + q.description() + "; visible texts: " + visibleTexts(*tree));
        const std::size_t count = std::max<std::size_t>(1, next->rows->count);
        const std::size_t last = std::min(first + count, next->rowCount()) - 1;
        ActionResult r = host_.perform(next->actions.rows, showRows(*next, first, last), tree->generation);
        if (r != ActionResult::done) throw DriverError("scrolling " + next->path + " failed: " + std::string(describe(r)));
    }
    throw DriverError("scrolling to " + q.description() + " did not end");
}

void Driver::swipeMonthCalendar(const Query& q, int by) {
    for (int i = 0; i < std::abs(by); ++i) {
        auto grid = find(q).find(Query::identifier(MonthCalendar::gridIdentifier));
        if (!grid || grid->element().actions.drag.empty()) throw DriverError("no month calendar to swipe at " + q.description());
        // A positive count drags to the left, a negative one to the right, one full swipe per
        // month. The extra 20 takes the movement clearly beyond swipeDistance.
        const double dx = (by > 0 ? -1 : 1) * (MonthCalendar::swipeDistance + 20);
        perform(*grid, grid->element().actions.drag, DragInput{DragInput::Phase::changed, DragValue{150, 100, dx / 2, 0}});
        // The first half of the swipe may have redrawn the grid, so it is looked up again before
        // the end is sent.
        grid = find(q).find(Query::identifier(MonthCalendar::gridIdentifier));
        if (!grid) throw DriverError("the month calendar at " + q.description() + " went away while swiped");
        perform(*grid, grid->element().actions.drag, DragInput{DragInput::Phase::ended, DragValue{150, 100, dx, 0}});
    }
}

bool Driver::tapMonthCalendarDay(const Query& q, int year, int month, int day) {
    // Large enough for three 32-bit ints of any value: 4 characters of prefix, two dashes, up to
    // 11 characters each and the final zero make 40.
    char id[40];
    // Zero padding is part of the identifier: 5 March 2024 is looked up as day-2024-03-05.
    std::snprintf(id, sizeof id, "day-%04d-%02d-%02d", year, month, day);
    auto cell = find(q).find(Query::identifier(id));
    if (!cell) throw DriverError(std::string("the month calendar at ") + q.description() + " shows no " + id);
    // A day that is shown but has no tap action gives false, while a day that is not shown at all
    // throws.
    if (cell->element().actions.tap.empty()) return false;
    perform(*cell, cell->element().actions.tap, TapInput{});
    return true;
}

}  // namespace platform::ui

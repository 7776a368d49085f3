/*
 * Defines the data a View points to and the templates that build it. A Node pairs a kind with a
 * variant of properties, child views and a list of modifiers; screens, change values and
 * environment entries are stored behind void pointers, each beside a type or a function that tells
 * how to read it back. A View built from a screen only stores the screen, whose body is reached
 * later through Component. Modifiers are added by with, on a copy of the node, or by take, on the
 * node at hand, and the sheet and cover templates end in closures over a binding.
 */
#pragma once
// The immutable node behind a View: what kind of view it is, its own properties, its children
// and its modifiers in the order they were applied. Tests and renderers read nodes; screens
// build them through View.h and never need this header directly.

#include "platform/ui/View.h"

#include <any>
#include <typeindex>
#include <utility>
#include <variant>

namespace platform::ui {

class DestinationRegistry;

// Nothing ties the kind to the alternative held in props, so whoever builds a node must set the
// two to match.
enum class NodeKind {
    empty, vstack, hstack, zstack, grid, flow, spacer, divider,
    text, image, button, textField, secureField, textEditor, toggle, datePicker, geometryReader,
    list, scrollView, progress, shape, color, webView, animation,
    navigationStack, tabView, component,
};

std::string_view nameOf(NodeKind kind);

namespace props {
struct None {};
struct Stack {
    Alignment alignment;
    std::optional<double> spacing;
    int columns = 0;  // grid only
    bool lazy = false;  // LazyVStack and LazyHStack: rows built and shown as they come into view
    std::shared_ptr<const LazyRows> rows{};  // lazy stacks whose rows are made on demand (no children)
};
struct Spacer {
    std::optional<double> minLength;
};
struct Text {
    TextContent text;
};
struct Image {
    std::variant<Asset, Symbol, ImageData, BlobImage> source;
};
struct Button {
    View label;
    Action action;
    ButtonRole role = ButtonRole::none;
};
struct Field {
    Prompt prompt;
    Binding<std::string> text;
};
struct Toggle {
    View label;
    Binding<bool> isOn;
};
struct DatePicker {
    TextContent title;
    Binding<Date> selection;
    DateComponents components;
    DateRange range;
    DatePickerStyle style;
};
struct Scroll {
    Axis axis = Axis::vertical;
    bool showsIndicators = true;
};
struct Progress {
    std::optional<double> value;
    double total = 1;
};
struct ShapeProps {
    Shape shape;
};
struct ColorProps {
    Color color;
};
struct Web {
    std::string url;
};
struct Animation {
    std::string name;
    bool loop = true;
    bool playing = true;
};
struct NavigationStack {
    std::optional<Binding<NavigationPath>> path;
    View root;
    std::shared_ptr<const DestinationRegistry> destinations;
};
struct TabView {
    // May be -1: the TabView with tags yields that when no tag equals the selected value.
    Binding<int> selection;  // index into the children
};
struct Geometry {
    std::function<View(const GeometryProxy&)> content;
};
// A screen of any type, with the type erased. The three fields are set together by the View
// constructor: body casts screen back to the type that type names, so changing one alone would
// read the object as something it is not.
struct Component {
    const std::type_info* type = nullptr;
    std::shared_ptr<const void> screen;
    View (*body)(const void* screen) = nullptr;
};
}  // namespace props

// A value kept between evaluations and compared with ==, for onChange.
class ChangeValue {
public:
    // Copies the value and keeps, as a plain function pointer, a comparison that still knows T.
    // The lambda can become one because it captures nothing.
    template <class T>
    explicit ChangeValue(const T& v)
        : value_(std::make_shared<T>(v)),
          equal_([](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); }),
          type_(&typeid(T)) {}
    // The types are compared first: && then skips equal_ for values of different types, which it
    // would wrongly read as its own T.
    bool operator==(const ChangeValue& o) const { return type_ == o.type_ && equal_(value_.get(), o.value_.get()); }
    template <class T>
    const T& as() const {
        // Unchecked, so T must be the very type the value was made from.
        return *static_cast<const T*>(value_.get());
    }

private:
    std::shared_ptr<const void> value_;
    bool (*equal_)(const void*, const void*);
    const std::type_info* type_;
};

enum class PresentationKind { sheet, fullScreenCover, alert, confirmationDialog };

namespace mod {
// Look.
struct Font { ui::Font font; };
struct Foreground { Color color; };
struct Padding { EdgeInsets insets; };
struct Frame { FrameSpec spec; };
struct Background { View content; Alignment alignment; };
struct Overlay { View content; Alignment alignment; };
struct ClipShape { Shape shape; };
struct Shadow { ShadowSpec shadow; };
struct Opacity { double value; };
struct Offset { double x, y; };
struct Blur { double radius; };
struct ZIndex { double value; };
struct Scale { double value; };
struct Rotation { double degrees; };
struct Border { Color color; double width; };
struct Fill { Color color; };
struct Stroke { Color color; double lineWidth; std::optional<StrokeStyle> style = std::nullopt; };
struct Trim { double from, to; };
struct LineSpacing { double value; };
struct TextAlign { TextAlignment alignment; };
struct LineLimit { std::optional<int> lines; };
struct Underline { bool on; };
struct Resizable {};
struct AspectRatio { ContentMode mode; std::optional<double> ratio; };
struct IgnoresSafeArea { Edges edges; };
struct TransitionMod { Transition transition; };
struct AnimationMod { ui::Animation animation; };
struct GradientFill { Gradient gradient; };
struct GradientForeground { Gradient gradient; };
struct Redacted { bool active; std::optional<Shimmer> shimmer; };
struct ReadSize { Binding<Size> size; };
struct ContextMenu { std::vector<MenuItem> items; };
// Subtree state.
struct Disabled { bool value; };
struct Hidden { bool value; };
struct Identity { std::string value; };
struct AccessibilityId { std::string value; };
// The key is the type of an environment key and the value is of that key's Value type; a reader
// must cast back to exactly that.
struct EnvironmentValue { std::type_index key; std::shared_ptr<const void> value; };
struct EnvironmentObject { std::type_index type; std::shared_ptr<void> object; };
struct ButtonStyleMod { ButtonStyle style; };
struct ToggleStyleMod { ToggleStyle style; };
struct TextFieldStyleMod { TextFieldStyle style; };
// Hooks.
struct OnAppear { Action fn; };
struct OnDisappear { Action fn; };
struct OnChange { ChangeValue value; std::function<void(const ChangeValue& oldValue, const ChangeValue& newValue)> fn; };
struct TaskMod { std::function<runtime::Task<void>()> fn; };
// Gestures and focus.
struct OnTap { Action fn; int count; };
struct OnLongPress { Action fn; double minimumDuration; };
struct Drag { DragGesture gesture; };
struct Focused { Binding<bool> isFocused; };
struct Keyboard { KeyboardType type; };
struct OnSubmit { Action fn; };
struct Trait { std::string name, value; };
// Presentations.
struct Present {
    PresentationKind kind;
    // The identity of what is presented, none while nothing is.
    std::function<std::optional<std::string>()> identity;
    // What the platform does to close it (swipe down, a dialog button, the dismiss action).
    Action dismiss;
    std::function<View()> content;  // sheets and covers
    std::optional<TextContent> title;  // alerts and dialogs
    std::optional<TextContent> message;
    std::vector<AlertButton> buttons;
    bool titleVisible = true;
    Action onDismiss;
};
struct PresentationDetents { std::vector<PresentationDetent> detents; };
struct PresentationCornerRadius { double value; };
struct PresentationBackground { Color color; };
struct InteractiveDismissDisabled { bool value; };
// Navigation.
struct NavigationTitle { TextContent title; };
struct BackButtonHidden { bool value; };
}  // namespace mod

using Modifier = std::variant<
    mod::Font, mod::Foreground, mod::Padding, mod::Frame, mod::Background, mod::Overlay, mod::ClipShape,
    mod::Shadow, mod::Opacity, mod::Offset, mod::Blur, mod::ZIndex, mod::Scale, mod::Rotation, mod::Border,
    mod::Fill, mod::Stroke, mod::LineSpacing, mod::TextAlign, mod::LineLimit, mod::Underline, mod::Resizable,
    mod::AspectRatio, mod::IgnoresSafeArea, mod::TransitionMod, mod::AnimationMod, mod::Disabled, mod::Hidden,
    mod::Identity, mod::AccessibilityId, mod::EnvironmentValue, mod::EnvironmentObject, mod::ButtonStyleMod,
    mod::ToggleStyleMod, mod::TextFieldStyleMod, mod::OnAppear, mod::OnDisappear, mod::OnChange, mod::TaskMod,
    mod::OnTap, mod::OnLongPress, mod::Drag, mod::Focused, mod::Keyboard, mod::OnSubmit, mod::Trait, mod::Present, mod::PresentationDetents, mod::PresentationCornerRadius,
    mod::PresentationBackground, mod::InteractiveDismissDisabled, mod::NavigationTitle, mod::BackButtonHidden,
    mod::GradientFill, mod::GradientForeground, mod::Redacted, mod::ReadSize, mod::ContextMenu, mod::Trim>;

using Props = std::variant<props::None, props::Stack, props::Spacer, props::Text, props::Image, props::Button,
                           props::Field, props::Toggle, props::DatePicker, props::Scroll, props::Progress,
                           props::ShapeProps, props::ColorProps, props::Web, props::Animation,
                           props::NavigationStack, props::TabView, props::Geometry, props::Component>;

struct Node {
    NodeKind kind = NodeKind::empty;
    Props props;
    std::vector<View> children;
    std::vector<Modifier> modifiers;

    template <class P>
    const P& get() const {
        // Throws std::bad_variant_access when the node holds other properties, so check the kind
        // first.
        return std::get<P>(props);
    }
    // The last modifier of type M, if any (later modifiers win for most look modifiers).
    template <class M>
    const M* last() const {
        // Searches from the back, so with an Opacity of 0.8 and then one of 0.5 it finds the 0.5.
        // The pointer leads into modifiers and is good only until that list changes or the node
        // goes.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            if (auto* m = std::get_if<M>(&*it)) return m;
        return nullptr;
    }
};

// ---- Template definitions of View ----

namespace detail {
template <class Screen>
View evaluateScreen(const void* screen) {
    return static_cast<const Screen*>(screen)->body();
}

// The identity of a presented item: its `id` member, or `presentationIdentity(item)` found by
// argument-dependent lookup.
template <class Item>
std::string itemIdentity(const Item& item) {
    // Tried first, so a presentationIdentity overload wins even when the item also has an id. An
    // id that converts to a string is used as it is, and a number goes through to_string, so 7
    // becomes "7".
    if constexpr (requires { presentationIdentity(item); }) {
        return std::string(presentationIdentity(item));
    } else if constexpr (requires { { item.id } -> std::convertible_to<std::string>; }) {
        return std::string(item.id);
    } else if constexpr (requires { std::to_string(item.id); }) {
        return std::to_string(item.id);
    } else {
        // The condition depends on Item so that it fails only when this branch is chosen for a
        // type, not whenever the header is read.
        static_assert(sizeof(Item) == 0, "a presented item needs an `id` member or presentationIdentity(item)");
    }
}
}  // namespace detail

// Turns a screen into a view without calling its body. The constraint keeps View itself out, so
// copying a view does not wrap it in a component, and asks for a body that can be called on a
// const screen, which is how it is stored.
template <class Screen>
    requires(!std::is_same_v<std::decay_t<Screen>, View> &&
             requires(const Screen& s) { { s.body() } -> std::same_as<View>; })
View::View(Screen screen) {
    auto node = std::make_shared<Node>();
    node->kind = NodeKind::component;
    node->props = props::Component{&typeid(Screen), std::make_shared<const Screen>(std::move(screen)),
                                   &detail::evaluateScreen<Screen>};
    node_ = std::move(node);
}

template <class M>
View View::with(M modifier) const {
    // Works on a copy, so this view and others that share its node do not gain the modifier.
    auto copy = std::make_shared<Node>(*node_);
    copy->modifiers.emplace_back(std::move(modifier));
    return View(std::move(copy));
}

// Adds to the node ownNode() gives and then hands that node to the result, so this view is left
// with the node of a default View and the caller must go on with the returned one.
template <class M>
View View::take(M modifier) {
    Node& node = ownNode();
    if (node.modifiers.empty()) node.modifiers.reserve(3);  // most chains: one allocation
    node.modifiers.emplace_back(std::move(modifier));
    return View(std::exchange(node_, View().node_));
}

template <class Key>
View View::environment(typename Key::Value value) const {
    // Filed under the type of Key, not of its value, so two keys with the same Value type do not
    // clash.
    return with(mod::EnvironmentValue{std::type_index(typeid(Key)),
                                      std::make_shared<const typename Key::Value>(std::move(value))});
}

template <class T>
View View::environmentObject(std::shared_ptr<T> object) const {
    // typeid ignores const, so an object shared as const T is filed under the same type as T. The
    // const has to be cast away because the entry stores a plain void pointer.
    return with(mod::EnvironmentObject{std::type_index(typeid(T)), std::static_pointer_cast<void>(
                                                                        std::const_pointer_cast<std::remove_const_t<T>>(object))});
}

// type_identity_t keeps the handler out of type deduction: T comes from value alone, and a lambda
// can be passed directly.
template <class T>
View View::onChange(const T& value, std::function<void(const std::type_identity_t<T>&, const std::type_identity_t<T>&)> fn) const {
    return with(mod::OnChange{ChangeValue(value), [fn = std::move(fn)](const ChangeValue& o, const ChangeValue& n) {
                                  fn(o.as<T>(), n.as<T>());
                              }});
}

template <class T>
View View::onChange(const T& value, std::function<void()> fn) const {
    return with(mod::OnChange{ChangeValue(value), [fn = std::move(fn)](const ChangeValue&, const ChangeValue&) { fn(); }});
}

// Adapts a binding of an optional item to closures that do not show the item type. They read the
// binding each time they are called, so they follow the item set at that moment, and dismissing
// means setting it to none.
template <class Item>
View View::presentOptional(int kind, Binding<std::optional<Item>> item, std::function<View(const Item&)> content,
                           Action onDismiss) const {
    return presentItem(
        kind,
        [item]() -> std::optional<std::string> {
            // Read once and kept, so the test and the use see the same item.
            auto v = item.value();
            if (!v) return std::nullopt;
            return detail::itemIdentity(*v);
        },
        [item] { item.set(std::nullopt); },
        [item, content] {
            // The item may be gone by the time the content is asked for; an empty view stands in
            // then.
            auto v = item.value();
            return v ? content(*v) : View();
        },
        std::move(onDismiss));
}

template <class Item>
View View::sheet(Binding<std::optional<Item>> item, std::function<View(const Item&)> content, Action onDismiss) const {
    return presentOptional(static_cast<int>(PresentationKind::sheet), std::move(item), std::move(content),
                           std::move(onDismiss));
}

template <class Item>
View View::fullScreenCover(Binding<std::optional<Item>> item, std::function<View(const Item&)> content,
                           Action onDismiss) const {
    return presentOptional(static_cast<int>(PresentationKind::fullScreenCover), std::move(item), std::move(content),
                           std::move(onDismiss));
}

}  // namespace platform::ui

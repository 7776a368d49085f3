#pragma once
// Views: the tree a screen's body() returns. Start here.
//
// A screen is any type with `ui::View body() const`. Its body is a pure function of its fields,
// its view model and its environment: no I/O, no subscriptions. The host evaluates it again
// whenever something may have changed, so it must be cheap and repeatable.
//
//   struct EntryTitleView {
//       std::shared_ptr<EntryModel> model;
//       ui::View body() const {
//           auto showHelp = ui::state<bool>(false);                 // kept by identity (State.h)
//           return ui::VStack({
//                      ui::Text("Title").font(ui::Font::custom("Graphik", 17, ui::FontWeight::medium)),
//                      ui::TextField("Enter a title", ui::bind(model, &EntryModel::title)),
//                      ui::Button("Save", [m = model] { m->save(); })
//                          .disabled(model->title.value().empty())
//                          .accessibilityIdentifier("save"),
//                  }, ui::HorizontalAlignment::leading, 12)
//               .padding(ui::Edges::horizontal, 22)
//               .background(ui::Color::asset("Beige6"))
//               .alert("Error", ui::presence(ui::bind(model, &EntryModel::error)), {ui::AlertButton::cancel("Ok")})
//               .onAppear([m = model] { m->load(); });
//       }
//   };
//   ui::View v = EntryTitleView{model};   // a screen converts to a View (a component node)
//
// Text: a `const char*` is a localisation key (looked up in the string table, falling back to
// the key); user or cloud text must be wrapped: `ui::Text(ui::Verbatim{entry.title})`.
// Passing a std::string directly does not compile, so the choice is always explicit.
//
// A View is a cheap, immutable value handle (a shared node). Modifiers return a new View and
// apply in order, inside out: `.padding(8).background(c)` paints the padding; `.background(c)
// .padding(8)` does not. Environment values (`.environment`, `.environmentObject`, `.disabled`,
// fonts, colours and control styles) flow down to everything inside; presentations get the
// values and objects but start enabled, being windows of their own. A modifier on a temporary
// (the usual chain `Text(...).font(...).padding()`) takes its node over instead of copying it;
// a modifier on a named view copies the node, so the named view stays as it was.
//
// Identity: a view's identity is its position in the tree, or the value given to `.id(...)`; a
// screen's type is part of its identity. State (State.h), hooks and presentations are kept by
// identity: change the id and the view starts afresh (with onDisappear/onAppear).
//
// Hooks: onAppear/onDisappear run when the view enters/leaves the visible tree (a screen under a
// pushed one or an unselected tab is not visible); onChange(value, fn) runs when `value` differs
// from the one seen at the last evaluation (never for the first); task(fn) starts a task on
// appear and cancels it on disappear. Hooks run on the main loop after an evaluation, never
// during one.
//
// Where things are:
//   View.h         views and modifiers (this file); Style.h colours, fonts, frames, shapes
//   Binding.h      two-way bindings: bind(model, &Model::published), presence(), whileEquals()
//   State.h        view-local state and view-owned objects: state<T>(), stateObject<T>()
//   Environment.h  environment<Key>(), environmentObject<T>(), isEnabled(), device(), dismiss()
//   Navigation.h   NavigationStack bound to a router's NavigationPath, DestinationRegistry, TabView
//   Host.h         evaluates the window, runs hooks, performs actions; Driver.h drives it in tests
//   BrowserHost.h  serves the window on 127.0.0.1; HtmlRenderer.h draws it
//   AssetCatalog.h resources/colors.json and resources/images/*.svg; StringTable.h the strings
//
// Not modelled: layout (the browser lays out; GeometryReader is told frame or screen sizes) and
// a pressed state for button styles (always false). Animations and transitions are drawn by the
// page with CSS (Motion.h). The host evaluates again after actions and when a value the last
// evaluation read (view state, an observe::Published) changes; the driver before every look.
//
// Thread rule: build and evaluate views on the main loop only.

#include "platform/runtime/Clock.h"
#include "platform/runtime/Task.h"
#include "platform/ui/AnyDestination.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/Motion.h"
#include "platform/ui/Style.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace platform::ui {

struct Node;
class View;

using Action = std::function<void()>;

// ---- Text content ----

struct LocalizedKey {
    std::string key;
    bool operator==(const LocalizedKey&) const = default;
};
struct Verbatim {
    std::string text;
    bool operator==(const Verbatim&) const = default;
};

// Text that is either a localisation key or shown as it stands.
class TextContent {
public:
    TextContent(const char* key) : text_(key ? key : ""), localized_(true) {}  // NOLINT: literals are keys
    TextContent(LocalizedKey k) : text_(std::move(k.key)), localized_(true) {}  // NOLINT
    TextContent(Verbatim v) : text_(std::move(v.text)), localized_(false) {}    // NOLINT
    TextContent(std::string) = delete;  // say which: LocalizedKey{...} or Verbatim{...}

    bool isLocalized() const { return localized_; }
    // The key (localised) or the text itself (verbatim).
    const std::string& raw() const { return text_; }
    bool operator==(const TextContent&) const = default;

private:
    std::string text_;
    bool localized_;
};

// ---- Images ----

struct Asset {
    std::string name;  // an image of resources/images (without ".svg")
    bool operator==(const Asset&) const = default;
};
struct Symbol {
    std::string name;  // a symbol name such as "chevron.left", "xmark", "plus"
    bool operator==(const Symbol&) const = default;
};
// An image object of the app's blob storage ("Profile_images/<userID>"), PNG, JPEG, GIF or WebP.
// The browser host serves it to the page behind the session token at an address that does not
// show the path; a path that is not a valid blob path draws the placeholder picture.
struct BlobImage {
    std::string path;
    bool operator==(const BlobImage&) const = default;
};
// Encoded image bytes (PNG, JPEG, GIF or WebP), such as a downloaded profile photo.
struct ImageData {
    std::string mimeType;
    std::string bytes;
    bool operator==(const ImageData&) const = default;
};

// ---- Controls' helper records ----

enum class ButtonRole { none, cancel, destructive };

// A button of an alert or confirmation dialog. Pressing it closes the presentation, then runs
// the action.
struct AlertButton {
    TextContent label;
    ButtonRole role = ButtonRole::none;
    Action action = {};

    static AlertButton cancel(TextContent label, Action action = {}) {
        return {std::move(label), ButtonRole::cancel, std::move(action)};
    }
    static AlertButton destructive(TextContent label, Action action = {}) {
        return {std::move(label), ButtonRole::destructive, std::move(action)};
    }
};

struct DragValue {
    double startX = 0, startY = 0;
    double translationX = 0, translationY = 0;
    bool operator==(const DragValue&) const = default;
};

struct DragGesture {
    double minimumDistance = 10;
    std::function<void(const DragValue&)> onChanged;
    std::function<void(const DragValue&)> onEnded;
};

enum class DateComponents { date, hourAndMinute, dateAndTime };
enum class DatePickerStyle { automatic, compact, wheel, graphical };

struct DateRange {
    std::optional<Date> from, through;
    bool operator==(const DateRange&) const = default;
};

// The whole days a Date can hold (nanoseconds since 1970 in 64 bits: 1677-09-22 to 2262-04-11,
// UTC). A date from outside (a page, a file) beyond them is refused, never wrapped around.
inline Date earliestDate() { return Date{std::chrono::seconds{-9'223'286'400}}; }
inline Date latestDate() { return Date{std::chrono::seconds{9'223'286'400}}; }

struct ButtonConfiguration;
struct ToggleConfiguration;

// Styles wrap every control of their kind inside the view they are set on. A style gets the
// bare control (or its label) and returns what is drawn; it may return a screen type, which then
// has state and environment of its own.
using ButtonStyle = std::function<View(const ButtonConfiguration&)>;
using ToggleStyle = std::function<View(const ToggleConfiguration&)>;
using TextFieldStyle = std::function<View(View field)>;

// Placeholder of a text field, with its colour when it has its own.
struct Prompt {
    TextContent text;
    std::optional<Color> color;
    Prompt(TextContent t, std::optional<Color> c = std::nullopt) : text(std::move(t)), color(std::move(c)) {}  // NOLINT
    Prompt(const char* key) : text(key) {}  // NOLINT
};

enum class KeyboardType { standard, email, number, decimal, phone, url };

// What a geometry reader's content is told about the space it gets. There is no layout engine:
// the size is the nearest enclosing fixed frame's (less padding) or else the device's screen.
struct GeometryProxy {
    Size size;
    EdgeInsets safeAreaInsets;
};

// The loading look of `.redacted(...)`: the view's content gives way to a block of `base`
// colour in `shape`, across which a band of `moving` colour sweeps every `period` seconds.
struct Shimmer {
    Color moving = Color::rgb(0.82, 0.82, 0.84);  // the platform's fourth grey
    Color base = Color::rgb(0.95, 0.95, 0.97);    // its sixth grey
    double period = 1.5;
    Shape shape = Shape::capsule();
    bool operator==(const Shimmer&) const = default;
};

// One choice of a context menu (a right click or a long press on the view).
struct MenuItem {
    TextContent label;
    std::optional<Symbol> icon;
    Action action;
    ButtonRole role = ButtonRole::none;
};

struct PresentationDetent {
    enum class Kind { medium, large, height, fraction };
    Kind kind = Kind::large;
    double value = 0;
    static PresentationDetent medium() { return {Kind::medium, 0}; }
    static PresentationDetent large() { return {Kind::large, 0}; }
    static PresentationDetent height(double h) { return {Kind::height, h}; }
    static PresentationDetent fraction(double f) { return {Kind::fraction, f}; }
    bool operator==(const PresentationDetent&) const = default;
};

// ---- The view handle ----

class View {
public:
    // An empty view: draws nothing, takes no room.
    View();
    explicit View(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    // Any screen type (a type with `View body() const`) is a view.
    template <class Screen>
        requires(!std::is_same_v<std::decay_t<Screen>, View> &&
                 requires(const Screen& s) { { s.body() } -> std::same_as<View>; })
    View(Screen screen);  // NOLINT: implicit on purpose

    const Node& node() const { return *node_; }
    const std::shared_ptr<const Node>& nodePtr() const { return node_; }
    bool isEmpty() const;

    // -- Look --
    View font(Font f) const&;
    View font(Font f) &&;
    View foreground(Color c) const&;
    View foreground(Color c) &&;
    // Text drawn in a gradient (its glyphs fill with it); symbols take its first colour.
    View foreground(Gradient g) const&;
    View foreground(Gradient g) &&;
    View padding(double amount = 16) const&;
    View padding(double amount = 16) &&;
    View padding(Edges edges, double amount = 16) const&;
    View padding(Edges edges, double amount = 16) &&;
    View padding(EdgeInsets insets) const&;
    View padding(EdgeInsets insets) &&;
    View frame(FrameSpec spec) const&;
    View frame(FrameSpec spec) &&;
    View frame(double width, double height, Alignment alignment = {}) const&;
    View frame(double width, double height, Alignment alignment = {}) &&;
    View background(View content, Alignment alignment = {}) const&;
    View background(View content, Alignment alignment = {}) &&;
    View background(Color c) const&;
    View background(Color c) &&;
    View overlay(View content, Alignment alignment = {}) const&;
    View overlay(View content, Alignment alignment = {}) &&;
    View cornerRadius(double r) const&;
    View cornerRadius(double r) &&;
    View clipShape(Shape s) const&;
    View clipShape(Shape s) &&;
    View shadow(ShadowSpec s) const&;
    View shadow(ShadowSpec s) &&;
    View opacity(double x) const&;
    View opacity(double x) &&;
    View offset(double x, double y) const&;
    View offset(double x, double y) &&;
    View blur(double radius) const&;
    View blur(double radius) &&;
    View zIndex(double z) const&;
    View zIndex(double z) &&;
    View scaleEffect(double s) const&;
    View scaleEffect(double s) &&;
    View rotationEffect(double degrees) const&;
    View rotationEffect(double degrees) &&;
    View border(Color c, double width = 1) const&;
    View border(Color c, double width = 1) &&;
    // Shapes: fill and outline.
    View fill(Color c) const&;
    View fill(Color c) &&;
    View fill(Gradient g) const&;
    View fill(Gradient g) &&;
    View stroke(Color c, double lineWidth = 1) const&;
    View stroke(Color c, double lineWidth = 1) &&;
    // The outline with caps, joins and a miter limit. On a trimmed shape (below) only this
    // stroke is drawn.
    View stroke(Color c, StrokeStyle style) const&;
    View stroke(Color c, StrokeStyle style) &&;
    // Only the part of the shape's outline from `from` to `to` (fractions of its length, each
    // held to 0...1; a value that is not finite counts as 0), stroked by .stroke(...): a circle's
    // outline starts at three o'clock and runs clockwise, so a ring that starts at twelve turns
    // by -90 degrees. Nothing is drawn when `to` is not past `from`. The page draws it as inline
    // SVG (presentation attributes only; its colour is the box's CSS colour). Without a frame on
    // the shape, the box is taken to be square.
    //   ui::Circle().trim(0, fraction)
    //       .stroke(colors::purple2, ui::StrokeStyle{.lineWidth = 10, .lineCap = ui::LineCap::butt})
    //       .rotationEffect(-90)
    //       .frame(40, 40)
    View trim(double from, double to) const&;
    View trim(double from, double to) &&;
    // Text.
    View lineSpacing(double x) const&;
    View lineSpacing(double x) &&;
    View multilineTextAlignment(TextAlignment a) const&;
    View multilineTextAlignment(TextAlignment a) &&;
    View lineLimit(std::optional<int> lines) const&;
    View lineLimit(std::optional<int> lines) &&;
    View underline(bool on = true) const&;
    View underline(bool on = true) &&;
    // Images.
    View resizable() const&;
    View resizable() &&;
    View aspectRatio(ContentMode mode, std::optional<double> ratio = std::nullopt) const&;
    View aspectRatio(ContentMode mode, std::optional<double> ratio = std::nullopt) &&;
    // Recorded for fidelity; drawing ignores it (the page has no safe areas).
    View ignoresSafeArea(Edges edges = Edges::all) const&;
    View ignoresSafeArea(Edges edges = Edges::all) &&;
    // Motion.h: how the view comes in, and how changes of its look move.
    View transition(Transition t) const&;
    View transition(Transition t) &&;
    View animation(Animation a = Animation::standard()) const&;
    View animation(Animation a = Animation::standard()) &&;
    // The loading placeholder: while active the content is hidden behind a plain block
    // (redacted) or a shimmering one.
    View redacted(bool active = true) const&;
    View redacted(bool active = true) &&;
    View shimmering(bool active = true, Shimmer look = {}) const&;
    View shimmering(bool active = true, Shimmer look = {}) &&;
    // Writes the size the page laid the view out at into `size` when it is first drawn and on
    // every change (a test driver reports sizes itself: Driver::reportSize).
    View readSize(Binding<Size> size) const&;
    View readSize(Binding<Size> size) &&;
    View contextMenu(std::vector<MenuItem> items) const&;
    View contextMenu(std::vector<MenuItem> items) &&;
    // Records a platform detail the tree does not model (say "scrollBounce" = "basedOnSize"), so
    // tests can still check that the screen asked for it. Drawing ignores it.
    View trait(std::string name, std::string value = {}) const&;
    View trait(std::string name, std::string value = {}) &&;

    // -- State of the subtree --
    View disabled(bool isDisabled = true) const&;
    View disabled(bool isDisabled = true) &&;
    View hidden(bool isHidden = true) const&;
    View hidden(bool isHidden = true) &&;
    View id(std::string identity) const&;
    View id(std::string identity) &&;
    template <class I>
        requires std::is_integral_v<I>
    View id(I identity) const& {
        return id(std::to_string(identity));
    }
    template <class I>
        requires std::is_integral_v<I>
    View id(I identity) && {
        return std::move(*this).id(std::to_string(identity));
    }
    View accessibilityIdentifier(std::string identifier) const&;
    View accessibilityIdentifier(std::string identifier) &&;

    // -- Environment --
    template <class Key>
    View environment(typename Key::Value value) const;
    template <class T>
    View environmentObject(std::shared_ptr<T> object) const;
    View buttonStyle(ButtonStyle style) const&;
    View buttonStyle(ButtonStyle style) &&;
    View toggleStyle(ToggleStyle style) const&;
    View toggleStyle(ToggleStyle style) &&;
    View textFieldStyle(TextFieldStyle style) const&;
    View textFieldStyle(TextFieldStyle style) &&;

    // -- Hooks --
    View onAppear(Action fn) const&;
    View onAppear(Action fn) &&;
    View onDisappear(Action fn) const&;
    View onDisappear(Action fn) &&;
    template <class T>
    View onChange(const T& value, std::function<void(const std::type_identity_t<T>& oldValue,
                                                     const std::type_identity_t<T>& newValue)> fn) const;
    template <class T>
    View onChange(const T& value, std::function<void()> fn) const;
    View task(std::function<runtime::Task<void>()> fn) const&;
    View task(std::function<runtime::Task<void>()> fn) &&;

    // -- Gestures and focus --
    View onTapGesture(Action fn, int count = 1) const&;
    View onTapGesture(Action fn, int count = 1) &&;
    // A press held for `minimumDuration` seconds (in the browser also a right click or the
    // context-menu key on the focused view).
    View onLongPressGesture(Action fn, double minimumDuration = 0.5) const&;
    View onLongPressGesture(Action fn, double minimumDuration = 0.5) &&;
    View gesture(DragGesture drag) const&;
    View gesture(DragGesture drag) &&;
    View focused(Binding<bool> isFocused) const&;
    View focused(Binding<bool> isFocused) &&;
    // For the text fields inside: the keyboard to offer, and what Return does.
    View keyboardType(KeyboardType type) const&;
    View keyboardType(KeyboardType type) &&;
    View onSubmit(Action fn) const&;
    View onSubmit(Action fn) &&;

    // -- Presentations --
    View sheet(Binding<bool> isPresented, std::function<View()> content, Action onDismiss = {}) const;
    template <class Item>
    View sheet(Binding<std::optional<Item>> item, std::function<View(const Item&)> content,
               Action onDismiss = {}) const;
    View fullScreenCover(Binding<bool> isPresented, std::function<View()> content, Action onDismiss = {}) const;
    template <class Item>
    View fullScreenCover(Binding<std::optional<Item>> item, std::function<View(const Item&)> content,
                         Action onDismiss = {}) const;
    View alert(TextContent title, Binding<bool> isPresented, std::vector<AlertButton> buttons,
               std::optional<TextContent> message = std::nullopt) const;
    View confirmationDialog(TextContent title, Binding<bool> isPresented, std::vector<AlertButton> buttons,
                            std::optional<TextContent> message = std::nullopt, bool titleVisible = false) const;
    // Options of a sheet, set on the sheet's content.
    View presentationDetents(std::vector<PresentationDetent> detents) const&;
    View presentationDetents(std::vector<PresentationDetent> detents) &&;
    View presentationCornerRadius(double r) const&;
    View presentationCornerRadius(double r) &&;
    View presentationBackground(Color c) const&;
    View presentationBackground(Color c) &&;
    View interactiveDismissDisabled(bool disabled = true) const&;
    View interactiveDismissDisabled(bool disabled = true) &&;

    // -- Navigation (on a screen inside a NavigationStack) --
    View navigationTitle(TextContent title) const&;
    View navigationTitle(TextContent title) &&;
    View navigationBarBackButtonHidden(bool hidden = true) const&;
    View navigationBarBackButtonHidden(bool hidden = true) &&;

private:
    template <class M>
    View with(M modifier) const;
    // Adds to this view's node, taking it over: only on a view about to be dropped (the
    // modifiers on temporaries). The node is copied when another view shares it.
    template <class M>
    View take(M modifier);
    Node& ownNode();
    View presentItem(int kind, std::function<std::optional<std::string>()> identity, Action dismiss,
                     std::function<View()> content, Action onDismiss) const;
    // Presents `content` of an optional item, keyed by the item's identity, clearing it on dismiss.
    template <class Item>
    View presentOptional(int kind, Binding<std::optional<Item>> item, std::function<View(const Item&)> content,
                         Action onDismiss) const;

    std::shared_ptr<const Node> node_;
};

// What a button or toggle style is given.
struct ButtonConfiguration {
    View label;
    bool isPressed = false;
    bool isEnabled = true;
    ButtonRole role = ButtonRole::none;
};

struct ToggleConfiguration {
    View label;
    Binding<bool> isOn;
    bool isEnabled = true;
};

// ---- Building blocks ----

View EmptyView();
View VStack(std::vector<View> children, HorizontalAlignment alignment = HorizontalAlignment::center,
            std::optional<double> spacing = std::nullopt);
View HStack(std::vector<View> children, VerticalAlignment alignment = VerticalAlignment::center,
            std::optional<double> spacing = std::nullopt);
View ZStack(std::vector<View> children, Alignment alignment = {});
// Stacks of rows that come into view one by one (in a scroll view): a row is built only near
// the rows in view, and its hooks (onAppear, onDisappear, task) run only while it is in view.
// Rows farther off are held by one placeholder for each run, which the page sizes as that many
// rows and can scroll into. See "Rows in view" below.
View LazyVStack(std::vector<View> children, HorizontalAlignment alignment = HorizontalAlignment::center,
                std::optional<double> spacing = std::nullopt);
View LazyHStack(std::vector<View> children, VerticalAlignment alignment = VerticalAlignment::center,
                std::optional<double> spacing = std::nullopt);
// The rows of a lazy stack made on demand, for long strips: `row(i)` is called only for the rows
// near view, in the evaluation that draws them; `id(i)`, for those and for the first of each run
// of rows not built, names row i as .id() would (empty: by its place).
struct LazyRows {
    std::size_t count = 0;
    std::function<std::string(std::size_t)> id;
    std::function<View(std::size_t)> row;
};
View LazyVStack(LazyRows rows, HorizontalAlignment alignment = HorizontalAlignment::center,
                std::optional<double> spacing = std::nullopt);
View LazyHStack(LazyRows rows, VerticalAlignment alignment = VerticalAlignment::center,
                std::optional<double> spacing = std::nullopt);
// A grid of `columns` equal columns, filled row by row.
View VGrid(int columns, std::vector<View> children, std::optional<double> spacing = std::nullopt);
// Children in rows that wrap when the width runs out (tags, chips), spaced both ways.
View FlowStack(std::vector<View> children, Alignment alignment = Alignment::leading(),
               std::optional<double> spacing = std::nullopt);
View Spacer(std::optional<double> minLength = std::nullopt);
View Divider();

View Text(TextContent text);
inline View Text(const char* key) { return Text(TextContent(key)); }
View Text(std::string) = delete;  // wrap it: Verbatim{...} or LocalizedKey{...}
View Image(Asset asset);
View Image(Symbol symbol);
View Image(ImageData data);
View Image(BlobImage blob);

View Button(View label, Action action, ButtonRole role = ButtonRole::none);
View Button(TextContent title, Action action, ButtonRole role = ButtonRole::none);
View TextField(Prompt prompt, Binding<std::string> text);
View SecureField(Prompt prompt, Binding<std::string> text);
// Multi-line text entry; with a prompt, shown while the text is empty.
View TextEditor(Binding<std::string> text);
View TextEditor(Prompt prompt, Binding<std::string> text);
View Toggle(View label, Binding<bool> isOn);
View Toggle(TextContent title, Binding<bool> isOn);
View DatePicker(TextContent title, Binding<Date> selection, DateComponents components = DateComponents::date,
                DateRange range = {}, DatePickerStyle style = DatePickerStyle::automatic);

// Content built from the space it is given (see GeometryProxy); it takes all the space offered.
View GeometryReader(std::function<View(const GeometryProxy&)> content);
// Rows in view: a list builds every row, but runs the hooks of a row (onAppear, onDisappear,
// task, also of the views inside it) only while the row is in view, as the page reports it
// (each row that crosses the window's edge, give or take a few points), so a row coming into
// view can load the next page. Before the page reports, and in tests, the first
// Device::rowsInView rows are in view; Driver::scrollTo brings others in.
View List(std::vector<View> rows);
View ScrollView(View content, Axis axis = Axis::vertical, bool showsIndicators = true);
// An indeterminate spinner, or a bar filled to value/total.
View ProgressView();
View ProgressView(double value, double total = 1);

View ShapeView(Shape s);
inline View Rectangle() { return ShapeView(Shape::rectangle()); }
inline View RoundedRectangle(double radius) { return ShapeView(Shape::roundedRectangle(radius)); }
inline View UnevenRoundedRectangle(CornerRadii radii) { return ShapeView(Shape::unevenRoundedRectangle(radii)); }
inline View Circle() { return ShapeView(Shape::circle()); }
inline View Capsule() { return ShapeView(Shape::capsule()); }
inline View Ellipse() { return ShapeView(Shape::ellipse()); }
// A colour filling the space offered (a colour used as a view).
View ColorView(Color c);

// A web page. The browser host shows it as a link that opens in its own tab.
View WebView(std::string url);
// A vector animation of resources/animations by name.
View AnimationView(std::string name, bool loop = true, bool playing = true);
// A gradient filling the space offered.
View GradientView(Gradient g);

// Builds one view per item, identified by `identity(item)`, for lists and stacks.
template <class Range, class IdFn, class ViewFn>
std::vector<View> forEach(const Range& items, IdFn identity, ViewFn make) {
    std::vector<View> out;
    for (const auto& item : items) {
        View v = make(item);
        out.push_back(v.id(identity(item)));
    }
    return out;
}

}  // namespace platform::ui

#include "platform/ui/Node.h"

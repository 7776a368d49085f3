/*
 * Builds user interface trees out of View, a small handle on a shared, reference-counted Node that
 * holds a kind, props, children and modifiers. Builder functions such as VStack and Text make a
 * fresh node, and the chained methods wrap their arguments in a mod value and attach it. Sharing
 * is copy-on-write: ownNode hands out a node for changes and copies it first if another view holds
 * it too. Callbacks and bindings are stored for later, not run or read while the tree is built.
 */
#include "platform/ui/View.h"

#include "platform/ui/Bar.h"

#include <cstdio>
#include <cstdlib>

#include <cxxabi.h>

#include <cstdlib>

namespace platform::ui {

namespace {
// Default-constructed views share this one node, so an empty view costs no allocation. The object
// itself is const, which makes any write to it undefined behaviour; ownNode copies it instead.
const std::shared_ptr<const Node>& emptyNode() {
    static const std::shared_ptr<const Node> node = std::make_shared<const Node>();
    return node;
}

// The pointer is moved into the View, so a new node starts with a use count of 1 and can be
// changed in place. Kind and props are not checked against each other, so each builder must pair
// them as readers of that kind expect.
View make(NodeKind kind, Props props, std::vector<View> children = {}) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->props = std::move(props);
    node->children = std::move(children);
    return View(std::move(node));
}
}  // namespace

// Falls back to the raw type name when demangling fails. The demangler returns a malloc buffer
// that the caller owns, so it is copied into out before the free; freeing null after a failure
// does nothing. For int, the raw name i comes out as int.
std::string demangledTypeName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && name) ? name : type.name();
    std::free(name);
    return out;
}

// There is no default case, so a compiler that checks switches can point out a NodeKind left out
// here; the return after the switch catches values outside the enum. Names follow the kind, not
// the builder: LazyVStack also gives vstack.
std::string_view nameOf(NodeKind kind) {
    switch (kind) {
        case NodeKind::empty: return "empty";
        case NodeKind::vstack: return "vstack";
        case NodeKind::hstack: return "hstack";
        case NodeKind::zstack: return "zstack";
        case NodeKind::grid: return "grid";
        case NodeKind::flow: return "flow";
        case NodeKind::spacer: return "spacer";
        case NodeKind::divider: return "divider";
        case NodeKind::text: return "text";
        case NodeKind::image: return "image";
        case NodeKind::button: return "button";
        case NodeKind::textField: return "textField";
        case NodeKind::secureField: return "secureField";
        case NodeKind::textEditor: return "textEditor";
        case NodeKind::geometryReader: return "geometryReader";
        case NodeKind::toggle: return "toggle";
        case NodeKind::datePicker: return "datePicker";
        case NodeKind::list: return "list";
        case NodeKind::scrollView: return "scrollView";
        case NodeKind::progress: return "progress";
        case NodeKind::shape: return "shape";
        case NodeKind::color: return "color";
        case NodeKind::webView: return "webView";
        case NodeKind::animation: return "animation";
        case NodeKind::navigationStack: return "navigationStack";
        case NodeKind::tabView: return "tabView";
        case NodeKind::component: return "component";
    }
    return "unknown";
}

View::View() : node_(emptyNode()) {}

// Both tests are needed: an empty view that carries a modifier, such as EmptyView().onAppear(fn),
// still has something to do and so does not count as empty.
bool View::isEmpty() const { return node_->kind == NodeKind::empty && node_->modifiers.empty(); }

// Gives write access without disturbing other holders. If b is a copy of a, the count is 2 and
// changing b first gives it a node of its own; in a chain on a temporary the count stays 1 and
// nothing is copied. The copy is shallow: child views are handles, so their nodes remain shared.
Node& View::ownNode() {
    // Every node but the shared empty one is made mutable (make_shared<Node>) and is only read
    // through const once handed out, so one that no other view holds may be changed in place.
    if (node_.use_count() != 1 || node_ == emptyNode()) node_ = std::make_shared<Node>(*node_);
    return const_cast<Node&>(*node_);
}

// -- Look --
View View::font(Font f) const& { return View(*this).font(std::move(f)); }
// This pair sets the pattern for the methods below. The const overload copies the handle, which
// raises the use count and so protects the receiver's node, then calls the && overload on the
// copy. The real work belongs in the && version, and both then follow it.
View View::font(Font f) && { return take(mod::Font{std::move(f)}); }
View View::foreground(Color c) const& { return View(*this).foreground(std::move(c)); }
View View::foreground(Color c) && { return take(mod::Foreground{std::move(c)}); }
View View::padding(double amount) const& { return View(*this).padding(amount); }
// Inside a && method *this is still an lvalue. Without std::move the call would pick the const
// overload, whose extra handle would force a copy of the node.
View View::padding(double amount) && { return std::move(*this).padding(Edges::all, amount); }
View View::padding(Edges edges, double amount) const& { return View(*this).padding(edges, amount); }
// Sides not named in edges keep the EdgeInsets default. Calls are not merged here:
// padding(Edges::top, 8) followed by padding(Edges::leading, 4) hands over two separate
// mod::Padding values.
View View::padding(Edges edges, double amount) && {
    EdgeInsets in;
    if (edges.contains(Edges::top)) in.top = amount;
    if (edges.contains(Edges::leading)) in.leading = amount;
    if (edges.contains(Edges::bottom)) in.bottom = amount;
    if (edges.contains(Edges::trailing)) in.trailing = amount;
    return take(mod::Padding{in});
}
View View::padding(EdgeInsets insets) const& { return View(*this).padding(insets); }
View View::padding(EdgeInsets insets) && { return take(mod::Padding{insets}); }
View View::frame(FrameSpec frameSpec) const& { return View(*this).frame(std::move(frameSpec)); }
View View::frame(FrameSpec frameSpec) && { return take(mod::Frame{std::move(frameSpec)}); }
View View::frame(double width, double height, Alignment alignment) const& {
    return View(*this).frame(width, height, alignment);
}
View View::frame(double width, double height, Alignment alignment) && {
    return take(mod::Frame{FrameSpec{.width = width, .height = height, .alignment = alignment}});
}
View View::background(View content, Alignment alignment) const& {
    return View(*this).background(std::move(content), alignment);
}
View View::background(View content, Alignment alignment) && {
    return take(mod::Background{std::move(content), alignment});
}
View View::background(Color c) const& { return View(*this).background(std::move(c)); }
// The colour is wrapped in a ColorView first, so readers of the node meet one mod::Background type
// for both overloads.
View View::background(Color c) && { return std::move(*this).background(ColorView(std::move(c))); }
View View::overlay(View content, Alignment alignment) const& {
    return View(*this).overlay(std::move(content), alignment);
}
View View::overlay(View content, Alignment alignment) && { return take(mod::Overlay{std::move(content), alignment}); }
View View::cornerRadius(double r) const& { return View(*this).cornerRadius(r); }
View View::cornerRadius(double r) && { return take(mod::ClipShape{Shape::roundedRectangle(r)}); }
View View::clipShape(Shape s) const& { return View(*this).clipShape(s); }
View View::clipShape(Shape s) && { return take(mod::ClipShape{s}); }
View View::shadow(ShadowSpec s) const& { return View(*this).shadow(std::move(s)); }
View View::shadow(ShadowSpec s) && { return take(mod::Shadow{std::move(s)}); }
View View::opacity(double x) const& { return View(*this).opacity(x); }
View View::opacity(double x) && { return take(mod::Opacity{x}); }
View View::offset(double x, double y) const& { return View(*this).offset(x, y); }
View View::offset(double x, double y) && { return take(mod::Offset{x, y}); }
View View::blur(double radius) const& { return View(*this).blur(radius); }
View View::blur(double radius) && { return take(mod::Blur{radius}); }
View View::zIndex(double z) const& { return View(*this).zIndex(z); }
View View::zIndex(double z) && { return take(mod::ZIndex{z}); }
View View::scaleEffect(double s) const& { return View(*this).scaleEffect(s); }
View View::scaleEffect(double s) && { return take(mod::Scale{s}); }
View View::rotationEffect(double degrees) const& { return View(*this).rotationEffect(degrees); }
View View::rotationEffect(double degrees) && { return take(mod::Rotation{degrees}); }
View View::border(Color c, double width) const& { return View(*this).border(std::move(c), width); }
View View::border(Color c, double width) && { return take(mod::Border{std::move(c), width}); }
View View::fill(Color c) const& { return View(*this).fill(std::move(c)); }
View View::fill(Color c) && { return take(mod::Fill{std::move(c)}); }
View View::stroke(Color c, double lineWidth) const& { return View(*this).stroke(std::move(c), lineWidth); }
View View::stroke(Color c, double lineWidth) && { return take(mod::Stroke{std::move(c), lineWidth}); }
View View::stroke(Color c, StrokeStyle style) const& { return View(*this).stroke(std::move(c), style); }
// The width is stored on its own as well as inside style, so code reading just the line width
// works for both overloads. The one taking a number leaves style at its default.
View View::stroke(Color c, StrokeStyle style) && { return take(mod::Stroke{std::move(c), style.lineWidth, style}); }
View View::trim(double from, double to) const& { return View(*this).trim(from, to); }
View View::trim(double from, double to) && { return take(mod::Trim{from, to}); }
View View::lineSpacing(double x) const& { return View(*this).lineSpacing(x); }
View View::lineSpacing(double x) && { return take(mod::LineSpacing{x}); }
View View::multilineTextAlignment(TextAlignment a) const& { return View(*this).multilineTextAlignment(a); }
View View::multilineTextAlignment(TextAlignment a) && { return take(mod::TextAlign{a}); }
View View::lineLimit(std::optional<int> lines) const& { return View(*this).lineLimit(lines); }
View View::lineLimit(std::optional<int> lines) && { return take(mod::LineLimit{lines}); }
View View::underline(bool on) const& { return View(*this).underline(on); }
View View::underline(bool on) && { return take(mod::Underline{on}); }
View View::resizable() const& { return View(*this).resizable(); }
View View::resizable() && { return take(mod::Resizable{}); }
View View::aspectRatio(ContentMode mode, std::optional<double> ratio) const& {
    return View(*this).aspectRatio(mode, ratio);
}
View View::aspectRatio(ContentMode mode, std::optional<double> ratio) && { return take(mod::AspectRatio{mode, ratio}); }
View View::ignoresSafeArea(Edges edges) const& { return View(*this).ignoresSafeArea(edges); }
View View::ignoresSafeArea(Edges edges) && { return take(mod::IgnoresSafeArea{edges}); }
View View::transition(Transition t) const& { return View(*this).transition(t); }
View View::transition(Transition t) && { return take(mod::TransitionMod{t}); }
View View::animation(Animation a) const& { return View(*this).animation(std::move(a)); }
View View::animation(Animation a) && { return take(mod::AnimationMod{a}); }
View View::fill(Gradient g) const& { return View(*this).fill(std::move(g)); }
// A gradient has its own modifier type, so code that wants a view's fill has to look for both
// mod::Fill and mod::GradientFill. foreground is split in the same way.
View View::fill(Gradient g) && { return take(mod::GradientFill{std::move(g)}); }
View View::foreground(Gradient g) const& { return View(*this).foreground(std::move(g)); }
View View::foreground(Gradient g) && { return take(mod::GradientForeground{std::move(g)}); }
View View::redacted(bool active) const& { return View(*this).redacted(active); }
View View::redacted(bool active) && { return take(mod::Redacted{active, std::nullopt}); }
View View::shimmering(bool active, Shimmer look) const& { return View(*this).shimmering(active, std::move(look)); }
// Shares mod::Redacted with redacted(): the optional look is set here and empty there, which is
// how the two are told apart. Passing false for active still hands over the modifier, with the
// flag off.
View View::shimmering(bool active, Shimmer look) && { return take(mod::Redacted{active, std::move(look)}); }
View View::readSize(Binding<Size> size) const& { return View(*this).readSize(std::move(size)); }
View View::readSize(Binding<Size> size) && { return take(mod::ReadSize{std::move(size)}); }
View View::contextMenu(std::vector<MenuItem> items) const& { return View(*this).contextMenu(std::move(items)); }
View View::contextMenu(std::vector<MenuItem> items) && { return take(mod::ContextMenu{std::move(items)}); }

// -- Subtree state --
View View::disabled(bool isDisabled) const& { return View(*this).disabled(isDisabled); }
View View::disabled(bool isDisabled) && { return take(mod::Disabled{isDisabled}); }
View View::hidden(bool isHidden) const& { return View(*this).hidden(isHidden); }
View View::hidden(bool isHidden) && { return take(mod::Hidden{isHidden}); }
View View::id(std::string identity) const& { return View(*this).id(std::move(identity)); }
View View::id(std::string identity) && { return take(mod::Identity{std::move(identity)}); }
View View::accessibilityIdentifier(std::string identifier) const& {
    return View(*this).accessibilityIdentifier(std::move(identifier));
}
View View::accessibilityIdentifier(std::string identifier) && { return take(mod::AccessibilityId{std::move(identifier)}); }
View View::buttonStyle(ButtonStyle style) const& { return View(*this).buttonStyle(std::move(style)); }
View View::buttonStyle(ButtonStyle style) && { return take(mod::ButtonStyleMod{std::move(style)}); }
View View::toggleStyle(ToggleStyle style) const& { return View(*this).toggleStyle(std::move(style)); }
View View::toggleStyle(ToggleStyle style) && { return take(mod::ToggleStyleMod{std::move(style)}); }
View View::textFieldStyle(TextFieldStyle style) const& { return View(*this).textFieldStyle(std::move(style)); }
View View::textFieldStyle(TextFieldStyle style) && { return take(mod::TextFieldStyleMod{std::move(style)}); }

// -- Hooks, gestures, focus --
View View::onAppear(Action fn) const& { return View(*this).onAppear(std::move(fn)); }
// The action is kept, not called. Nodes can outlive the function that built them, so whatever the
// action captures by reference must live as long as any view holding the node.
View View::onAppear(Action fn) && { return take(mod::OnAppear{std::move(fn)}); }
View View::onDisappear(Action fn) const& { return View(*this).onDisappear(std::move(fn)); }
View View::onDisappear(Action fn) && { return take(mod::OnDisappear{std::move(fn)}); }
View View::task(std::function<runtime::Task<void>()> fn) const& { return View(*this).task(std::move(fn)); }
// Takes a function that makes a task, not a task already made, so nothing starts while the tree is
// built.
View View::task(std::function<runtime::Task<void>()> fn) && { return take(mod::TaskMod{std::move(fn)}); }
View View::onTapGesture(Action fn, int count) const& { return View(*this).onTapGesture(std::move(fn), count); }
View View::onTapGesture(Action fn, int count) && { return take(mod::OnTap{std::move(fn), count}); }
View View::onLongPressGesture(Action fn, double minimumDuration) const& {
    return View(*this).onLongPressGesture(std::move(fn), minimumDuration);
}
View View::onLongPressGesture(Action fn, double minimumDuration) && {
    return take(mod::OnLongPress{std::move(fn), minimumDuration});
}
View View::gesture(DragGesture drag) const& { return View(*this).gesture(std::move(drag)); }
View View::gesture(DragGesture drag) && { return take(mod::Drag{std::move(drag)}); }
View View::focused(Binding<bool> isFocused) const& { return View(*this).focused(std::move(isFocused)); }
View View::focused(Binding<bool> isFocused) && { return take(mod::Focused{std::move(isFocused)}); }
View View::keyboardType(KeyboardType type) const& { return View(*this).keyboardType(type); }
View View::keyboardType(KeyboardType type) && { return take(mod::Keyboard{type}); }
View View::onSubmit(Action fn) const& { return View(*this).onSubmit(std::move(fn)); }
View View::onSubmit(Action fn) && { return take(mod::OnSubmit{std::move(fn)}); }
View View::trait(std::string name, std::string value) const& {
    return View(*this).trait(std::move(name), std::move(value));
}
View View::trait(std::string name, std::string value) && { return take(mod::Trait{std::move(name), std::move(value)}); }

// -- Presentations --
View View::presentItem(int kind, std::function<std::optional<std::string>()> identity, Action dismiss,
                       std::function<View()> content, Action onDismiss) const {
    // The initialiser is positional, so it must follow the field order of mod::Present. Title,
    // message and buttons stay empty, as those belong to alerts and dialogs. kind is cast back
    // without a check, so callers pass the int value of a PresentationKind, as sheet does.
    mod::Present p{static_cast<PresentationKind>(kind), std::move(identity), std::move(dismiss), std::move(content),
                   std::nullopt, std::nullopt, {}, true, std::move(onDismiss)};
    return with(std::move(p));
}

namespace {
// The returned function reads the flag each time it is called, so it follows later changes and not
// the value at build time. False gives an empty optional; true gives a constant text, so the
// identity does not change for as long as the flag stays true.
std::function<std::optional<std::string>()> flagIdentity(Binding<bool> flag) {
    return [flag]() -> std::optional<std::string> {
        if (!flag.value()) return std::nullopt;
        return std::string("shown");
    };
}
}  // namespace

// One flag drives both directions: the identity function reads it, and the dismiss action sets it
// to false, after which the identity is empty. Each lambda holds its own copy of the binding, so
// it does not depend on the parameter after the return. content is passed on uncalled, so the
// sheet's views are not built yet.
View View::sheet(Binding<bool> isPresented, std::function<View()> content, Action onDismiss) const {
    return presentItem(static_cast<int>(PresentationKind::sheet), flagIdentity(isPresented),
                       [isPresented] { isPresented.set(false); }, std::move(content), std::move(onDismiss));
}

View View::fullScreenCover(Binding<bool> isPresented, std::function<View()> content, Action onDismiss) const {
    return presentItem(static_cast<int>(PresentationKind::fullScreenCover), flagIdentity(isPresented),
                       [isPresented] { isPresented.set(false); }, std::move(content), std::move(onDismiss));
}

View View::alert(TextContent title, Binding<bool> isPresented, std::vector<AlertButton> buttons,
                 std::optional<TextContent> message) const {
    // An empty list would leave the alert with no button to close it, so one cancel button is
    // added: zero buttons become one, and a list of two stays at two.
    if (buttons.empty()) buttons.push_back(AlertButton::cancel("OK"));
    // An alert shows title, message and buttons, so its content function is left empty, and so is
    // onDismiss. Calling an empty std::function throws, so readers must go by the kind or test it
    // first.
    mod::Present p{PresentationKind::alert, flagIdentity(isPresented), [isPresented] { isPresented.set(false); },
                   {}, std::move(title), std::move(message), std::move(buttons), true, {}};
    return with(std::move(p));
}

// Apart from the kind, this differs from alert in two ways: an empty button list is passed on as
// it is, and titleVisible comes from the caller where alert fixes it at true.
View View::confirmationDialog(TextContent title, Binding<bool> isPresented, std::vector<AlertButton> buttons,
                              std::optional<TextContent> message, bool titleVisible) const {
    mod::Present p{PresentationKind::confirmationDialog, flagIdentity(isPresented),
                   [isPresented] { isPresented.set(false); }, {}, std::move(title), std::move(message),
                   std::move(buttons), titleVisible, {}};
    return with(std::move(p));
}

View View::presentationDetents(std::vector<PresentationDetent> detents) const& {
    return View(*this).presentationDetents(std::move(detents));
}
// The presentation settings from here on are modifiers of their own and are not written into the
// mod::Present that sheet creates, so a reader has to collect them separately.
View View::presentationDetents(std::vector<PresentationDetent> detents) && {
    return take(mod::PresentationDetents{std::move(detents)});
}
View View::presentationCornerRadius(double r) const& { return View(*this).presentationCornerRadius(r); }
View View::presentationCornerRadius(double r) && { return take(mod::PresentationCornerRadius{r}); }
View View::presentationBackground(Color c) const& { return View(*this).presentationBackground(std::move(c)); }
View View::presentationBackground(Color c) && { return take(mod::PresentationBackground{std::move(c)}); }
View View::interactiveDismissDisabled(bool disabled) const& { return View(*this).interactiveDismissDisabled(disabled); }
View View::interactiveDismissDisabled(bool disabled) && { return take(mod::InteractiveDismissDisabled{disabled}); }
View View::navigationTitle(TextContent title) const& { return View(*this).navigationTitle(std::move(title)); }
View View::navigationTitle(TextContent title) && { return take(mod::NavigationTitle{std::move(title)}); }
View View::navigationBarBackButtonHidden(bool hidden) const& {
    return View(*this).navigationBarBackButtonHidden(hidden);
}
View View::navigationBarBackButtonHidden(bool hidden) && { return take(mod::BackButtonHidden{hidden}); }

// ---- Building blocks ----

View EmptyView() { return View(); }

// The caller chooses the cross-axis alignment; the other axis is filled with center, as the props
// type holds both. The 0 is the column count, which VGrid alone sets. An absent spacing is passed
// on as absent, so it can be told from an explicit 0.
View VStack(std::vector<View> children, HorizontalAlignment alignment, std::optional<double> spacing) {
    return make(NodeKind::vstack, props::Stack{Alignment{alignment, VerticalAlignment::center}, spacing, 0},
                std::move(children));
}
View HStack(std::vector<View> children, VerticalAlignment alignment, std::optional<double> spacing) {
    return make(NodeKind::hstack, props::Stack{Alignment{HorizontalAlignment::center, alignment}, spacing, 0},
                std::move(children));
}
// The trailing true marks the stack as lazy. The kind is the same as for VStack, so code that
// tells them apart must look at the props. The children given here are already built.
View LazyVStack(std::vector<View> children, HorizontalAlignment alignment, std::optional<double> spacing) {
    return make(NodeKind::vstack, props::Stack{Alignment{alignment, VerticalAlignment::center}, spacing, 0, true},
                std::move(children));
}
View LazyHStack(std::vector<View> children, VerticalAlignment alignment, std::optional<double> spacing) {
    return make(NodeKind::hstack, props::Stack{Alignment{HorizontalAlignment::center, alignment}, spacing, 0, true},
                std::move(children));
}
// Here the node has no children: the rows sit in the props, and code that walks children alone
// finds nothing. They are held by shared pointer to const, so when ownNode copies the node it
// copies a pointer and not the rows.
View LazyVStack(LazyRows rows, HorizontalAlignment alignment, std::optional<double> spacing) {
    return make(NodeKind::vstack,
                props::Stack{Alignment{alignment, VerticalAlignment::center}, spacing, 0, true,
                             std::make_shared<const LazyRows>(std::move(rows))},
                {});
}
View LazyHStack(LazyRows rows, VerticalAlignment alignment, std::optional<double> spacing) {
    return make(NodeKind::hstack,
                props::Stack{Alignment{HorizontalAlignment::center, alignment}, spacing, 0, true,
                             std::make_shared<const LazyRows>(std::move(rows))},
                {});
}
View ZStack(std::vector<View> children, Alignment alignment) {
    return make(NodeKind::zstack, props::Stack{alignment, std::nullopt, 0}, std::move(children));
}
// A column count below 1 is raised to 1, so 0 and -3 both give one column and 4 stays 4. Readers
// can divide by the count without testing for zero.
View VGrid(int columns, std::vector<View> children, std::optional<double> spacing) {
    return make(NodeKind::grid, props::Stack{{}, spacing, columns < 1 ? 1 : columns}, std::move(children));
}
View FlowStack(std::vector<View> children, Alignment alignment, std::optional<double> spacing) {
    return make(NodeKind::flow, props::Stack{alignment, spacing, 0}, std::move(children));
}
View Spacer(std::optional<double> minLength) { return make(NodeKind::spacer, props::Spacer{minLength}); }
View Divider() { return make(NodeKind::divider, props::None{}); }

View Text(TextContent text) { return make(NodeKind::text, props::Text{std::move(text)}); }
View Image(Asset asset) { return make(NodeKind::image, props::Image{std::move(asset)}); }
View Image(Symbol symbol) { return make(NodeKind::image, props::Image{std::move(symbol)}); }
View Image(ImageData data) { return make(NodeKind::image, props::Image{std::move(data)}); }
View Image(BlobImage blob) { return make(NodeKind::image, props::Image{std::move(blob)}); }

// The label is kept in the props and not in children, so a walk over the tree has to visit it
// separately. Toggle does the same with its label.
View Button(View label, Action action, ButtonRole role) {
    return make(NodeKind::button, props::Button{std::move(label), std::move(action), role});
}
View Button(TextContent title, Action action, ButtonRole role) {
    return Button(Text(std::move(title)), std::move(action), role);
}
// TextField and SecureField store the same props; the node kind alone tells them apart, so code
// that converts these nodes must keep it.
View TextField(Prompt prompt, Binding<std::string> text) {
    return make(NodeKind::textField, props::Field{std::move(prompt), std::move(text)});
}
View SecureField(Prompt prompt, Binding<std::string> text) {
    return make(NodeKind::secureField, props::Field{std::move(prompt), std::move(text)});
}
View TextEditor(Binding<std::string> text) {
    return make(NodeKind::textEditor, props::Field{Prompt(TextContent(Verbatim{})), std::move(text)});
}
View TextEditor(Prompt prompt, Binding<std::string> text) {
    return make(NodeKind::textEditor, props::Field{std::move(prompt), std::move(text)});
}
// content needs a GeometryProxy, so it is stored uncalled and the node has no children at this
// point.
View GeometryReader(std::function<View(const GeometryProxy&)> content) {
    return make(NodeKind::geometryReader, props::Geometry{std::move(content)});
}
View Toggle(View label, Binding<bool> isOn) {
    return make(NodeKind::toggle, props::Toggle{std::move(label), std::move(isOn)});
}
View Toggle(TextContent title, Binding<bool> isOn) { return Toggle(Text(std::move(title)), std::move(isOn)); }
View DatePicker(TextContent title, Binding<Date> selection, DateComponents components, DateRange range,
                DatePickerStyle style) {
    return make(NodeKind::datePicker, props::DatePicker{std::move(title), std::move(selection), components, range, style});
}

// Rows become the children directly, one each, while ScrollView has exactly one child, so several
// views need a stack around them first.
View List(std::vector<View> rows) { return make(NodeKind::list, props::Scroll{}, std::move(rows)); }
View ScrollView(View content, Axis axis, bool showsIndicators) {
    return make(NodeKind::scrollView, props::Scroll{axis, showsIndicators}, {std::move(content)});
}
View ProgressView() { return make(NodeKind::progress, props::Progress{}); }
// Value and total are kept apart and no fraction is worked out here, so a total of 0 causes no
// division at this point.
View ProgressView(double value, double total) { return make(NodeKind::progress, props::Progress{value, total}); }
View ShapeView(Shape s) { return make(NodeKind::shape, props::ShapeProps{s}); }
View ColorView(Color c) { return make(NodeKind::color, props::ColorProps{std::move(c)}); }
View WebView(std::string url) { return make(NodeKind::webView, props::Web{std::move(url)}); }
View AnimationView(std::string name, bool loop, bool playing) {
    return make(NodeKind::animation, props::Animation{std::move(name), loop, playing});
}
View GradientView(Gradient g) { return ShapeView(Shape::rectangle()).fill(std::move(g)); }

// The mark of a bar among a shape's traits: its percent, in full.
constexpr const char* barMark = "ui.bar";

// A bar is an ordinary shape with a fill and a background, and the percent affects neither; it
// travels as a trait for barPercent to read.
View Bar(double percent, Color fill, double cornerRadius, Color backdrop) {
    char text[40];
    // 17 significant digits are enough for strtod to give back the same double: 0.1 is written as
    // 0.10000000000000001. The longest number has a sign, 17 digits, a point and an exponent such
    // as e-308, 24 characters in all, so it fits in the 40 with its terminator.
    std::snprintf(text, sizeof text, "%.17g", percent);
    return RoundedRectangle(cornerRadius).fill(std::move(fill)).background(std::move(backdrop)).trait(barMark, text);
}

// An empty result means the node is not a bar, which differs from a bar at 0 percent, where the
// result holds 0. The node itself is examined, not its children, and if several modifiers carry
// the mark the first one counts.
std::optional<double> barPercent(const Node& node) {
    if (node.kind != NodeKind::shape) return std::nullopt;
    for (const auto& m : node.modifiers)
        if (auto* t = std::get_if<mod::Trait>(&m); t && t->name == barMark) return std::strtod(t->value.c_str(), nullptr);
    return std::nullopt;
}

}  // namespace platform::ui

// Views are values: a modifier on a named view leaves it as it was, while one on a temporary
// takes its node over rather than copying it (the chains every body is built of).

#include "platform/ui/Node.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ui = platform::ui;

namespace {

// Applies `modify` to a named view, to a temporary and to a temporary whose node another view
// shares, and checks what each must do.
template <class Modify>
void checkMoveRule(const std::string& name, Modify modify) {
    // Names the modifier under test in every failure, since all of them share the expectations
    // below.
    SCOPED_TRACE(name);
    // Makes a fresh view with no modifiers on each call, so a count of 1 further down can only
    // come from `modify`.
    const auto base = [] { return ui::Text(ui::Verbatim{"x"}); };

    const ui::View named = base();
    const ui::View fromNamed = modify(named);
    EXPECT_TRUE(named.node().modifiers.empty()) << "a named view was changed";
    EXPECT_EQ(fromNamed.node().modifiers.size(), 1u);
    EXPECT_NE(&fromNamed.node(), &named.node());

    // The node's address is noted before the move and compared afterwards. Equal addresses show
    // that the node was reused; a modifier count of 1 alone would also hold for a copy.
    ui::View temporary = base();
    const ui::Node* node = &temporary.node();
    const ui::View fromTemporary = modify(std::move(temporary));
    EXPECT_EQ(&fromTemporary.node(), node) << "a temporary's node was copied";
    EXPECT_EQ(fromTemporary.node().modifiers.size(), 1u);

    // `sharer` arrives as a temporary too, but `kept` still holds the same node. A modifier that
    // looked only at whether its view is a temporary would pass the part above and fail here, by
    // changing `kept`.
    const ui::View kept = base();
    ui::View sharer = kept;
    const ui::View fromShared = modify(std::move(sharer));
    EXPECT_TRUE(kept.node().modifiers.empty()) << "a node another view holds was changed";
    EXPECT_EQ(fromShared.node().modifiers.size(), 1u);
}

// Inside the lambda `v` is an lvalue whatever was passed, so without the forward the temporary
// cases would run as named ones. `#call` turns the modifier's text into its trace name.
#define MOVE_RULE(call) checkMoveRule(#call, [&](auto&& v) { return std::forward<decltype(v)>(v).call; })

// Each line runs all three parts of checkMoveRule, and each call must add exactly one modifier
// however many arguments it has: `frame(3, 4)` counts as one, not two. Overloads such as `id("a")`
// and `id(7)` get a line each, so that both are checked.
TEST(ViewModifiers, OnATemporaryTakeItsNodeOverAndOnANamedViewCopyIt) {
    const ui::Color c = ui::Color::asset("Beige4");
    const ui::Gradient g{};
    MOVE_RULE(font(ui::Font::custom("Graphik", 13)));
    MOVE_RULE(foreground(c));
    MOVE_RULE(foreground(g));
    MOVE_RULE(padding());
    MOVE_RULE(padding(ui::Edges::top, 4));
    MOVE_RULE(padding(ui::EdgeInsets{}));
    MOVE_RULE(frame(ui::FrameSpec{.width = 3}));
    MOVE_RULE(frame(3, 4));
    MOVE_RULE(background(ui::Text(ui::Verbatim{"b"})));
    MOVE_RULE(background(c));
    MOVE_RULE(overlay(ui::Text(ui::Verbatim{"o"})));
    MOVE_RULE(cornerRadius(4));
    MOVE_RULE(clipShape(ui::Shape::capsule()));
    MOVE_RULE(shadow(ui::ShadowSpec{}));
    MOVE_RULE(opacity(0.5));
    MOVE_RULE(offset(1, 2));
    MOVE_RULE(blur(2));
    MOVE_RULE(zIndex(1));
    MOVE_RULE(scaleEffect(2));
    MOVE_RULE(rotationEffect(-90));
    MOVE_RULE(border(c, 2));
    MOVE_RULE(fill(c));
    MOVE_RULE(fill(g));
    MOVE_RULE(stroke(c, 2));
    MOVE_RULE(stroke(c, ui::StrokeStyle{.lineWidth = 10}));
    MOVE_RULE(trim(0, 0.5));
    MOVE_RULE(lineSpacing(2));
    MOVE_RULE(multilineTextAlignment(ui::TextAlignment::center));
    MOVE_RULE(lineLimit(1));
    MOVE_RULE(underline());
    MOVE_RULE(resizable());
    MOVE_RULE(aspectRatio(ui::ContentMode::fit));
    MOVE_RULE(ignoresSafeArea());
    MOVE_RULE(transition(ui::Transition::opacity));
    MOVE_RULE(animation());
    MOVE_RULE(redacted());
    MOVE_RULE(shimmering());
    MOVE_RULE(readSize(ui::Binding<ui::Size>::constant({})));
    // An empty argument still has to record its modifier, here and in the other calls given `{}`.
    MOVE_RULE(contextMenu({}));
    MOVE_RULE(trait("t", "v"));
    MOVE_RULE(disabled());
    MOVE_RULE(hidden());
    MOVE_RULE(id("a"));
    MOVE_RULE(id(7));
    MOVE_RULE(accessibilityIdentifier("a"));
    MOVE_RULE(buttonStyle({}));
    MOVE_RULE(toggleStyle({}));
    MOVE_RULE(textFieldStyle({}));
    MOVE_RULE(onAppear([] {}));
    MOVE_RULE(onDisappear([] {}));
    MOVE_RULE(task({}));
    MOVE_RULE(onTapGesture([] {}));
    MOVE_RULE(onLongPressGesture([] {}));
    MOVE_RULE(gesture(ui::DragGesture{}));
    MOVE_RULE(focused(ui::Binding<bool>::constant(false)));
    MOVE_RULE(keyboardType(ui::KeyboardType::email));
    MOVE_RULE(onSubmit([] {}));
    MOVE_RULE(presentationDetents({}));
    MOVE_RULE(presentationCornerRadius(8));
    MOVE_RULE(presentationBackground(c));
    MOVE_RULE(interactiveDismissDisabled());
    MOVE_RULE(navigationTitle(ui::Verbatim{"t"}));
    MOVE_RULE(navigationBarBackButtonHidden());
}

// An empty view is a temporary here, yet its node must not be taken over: a modifier written into
// it would show up in each later `ui::View()`. So `padding` has to work on a copy, and `opacity`
// then adds the second modifier to that.
TEST(ViewModifiers, AChainOnAnEmptyViewLeavesTheSharedEmptyNodeEmpty) {
    const ui::View padded = ui::View().padding(4).opacity(0.5);
    EXPECT_EQ(padded.node().modifiers.size(), 2u);
    EXPECT_TRUE(ui::View().isEmpty());
    EXPECT_TRUE(ui::View().node().modifiers.empty());
}

}  // namespace

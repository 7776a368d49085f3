// Text fields: typing through the binding, the look by state (disabled, focused, invalid) and the
// secure field's eye button moving focus without touching the password.

#include "Tovrenna/ui/CustomTextField.h"
#include "Tovrenna/ui/SearchBar.h"
#include "Tovrenna/ui/SecureTextField.h"
#include "UiFixture.h"

#include <gtest/gtest.h>

using namespace uitest;
using namespace tovrenna;

namespace {

// The holder is behind a shared pointer, so the test and the view reach the same text however the
// Form itself is passed on. The two flags are plain values, which is why the tests set them before
// calling setRoot.
struct Form {
    std::shared_ptr<Holder<std::string>> text = std::make_shared<Holder<std::string>>();
    std::shared_ptr<Holder<bool>> show = std::make_shared<Holder<bool>>();
    bool invalid = false;
    bool disabled = false;

    ui::View body() const {
        // The flag goes on the stack, not on the text field, so a field that looks disabled has
        // taken that state from the container around it.
        return ui::VStack({CustomTextField{"Email", ui::bind(text, &Holder<std::string>::value), invalid}})
            .disabled(disabled);
    }
};

ui::Color beige(int n) { return ui::Color::asset("Beige" + std::to_string(n)); }

// Looks at background and overlay shapes only, not at the element's own colours, and compares
// whole colours. A tint is therefore searched for with its opacity, as in beige(1).opacity(0.1).
bool hasFill(const ui::Element& e, const ui::Color& c) {
    for (const auto& f : decorationFills(e))
        if (f == c) return true;
    return false;
}

bool hasRedBorder(const ui::Element& e) {
    for (const auto& d : e.decorations)
        for (const auto& s : modifiers<ui::mod::Stroke>(d))
            if (s.color == ui::Color::asset("appRed") && s.lineWidth == 2) return true;
    return false;
}

}  // namespace

TEST(CustomTextField, TypingWritesTheBindingAndThePlaceholderKeepsItsColour) {
    Fixture f;
    Form form;
    f.host.setRoot(form);
    // The text goes in through the field, and the next line reads the holder directly, so a field
    // that kept the text to itself would fail there.
    f.driver.type(ui::byKind(ui::NodeKind::textField), "me@example.org");
    EXPECT_EQ(form.text->value.value(), "me@example.org");

    auto field = f.driver.find(ui::byKind(ui::NodeKind::textField));
    EXPECT_EQ(field->placeholder, "Email");
    EXPECT_EQ(field->placeholderColor, ui::Color::asset("TextFieldPlaceHolder"));
    EXPECT_EQ(field->foreground, beige(1));
    // totalPadding adds up every padding on the node, so 22 is the sum and may come from several
    // modifiers.
    EXPECT_EQ(totalPadding(field.element(), &ui::EdgeInsets::trailing), 22);
    EXPECT_EQ(totalPadding(field.element(), &ui::EdgeInsets::leading), 22);
}

TEST(CustomTextField, DisabledFieldDrawsBeige3AndRefusesTyping) {
    Fixture f;
    Form form;
    form.disabled = true;
    f.host.setRoot(form);
    auto field = f.driver.find(ui::byKind(ui::NodeKind::textField));
    EXPECT_EQ(field->foreground, beige(3));
    EXPECT_EQ(field->placeholderColor, ui::Color::asset("TextFieldPlaceHolder"));
    // The refusal is an exception, and the empty holder checked next shows that nothing was
    // written before it was thrown.
    EXPECT_THROW(f.driver.type(ui::byKind(ui::NodeKind::textField), "x"), ui::ActionRefused);
    EXPECT_EQ(form.text->value.value(), "");
}

TEST(CustomTextField, FocusTintAndInvalidBorderShowTogether) {
    struct Case {
        const char* name;
        bool invalid, focus;
    };
    // All four combinations run, because the tint and the border must not replace each other: the
    // last case expects both at once.
    for (const Case& c : {Case{"plain", false, false}, Case{"focused", false, true}, Case{"invalid", true, false},
                          Case{"focused and invalid", true, true}}) {
        SCOPED_TRACE(c.name);
        // A new window for each case keeps the focus of one case from showing up in the next.
        Fixture f;
        Form form;
        form.invalid = c.invalid;
        f.host.setRoot(form);
        if (c.focus) f.driver.tap(ui::byKind(ui::NodeKind::textField));  // a tap on the card focuses it
        auto field = f.driver.find(ui::byKind(ui::NodeKind::textField));
        // Comparing with the flag checks both directions: the tint must be there with focus and
        // must be absent without it.
        EXPECT_EQ(hasFill(field.element(), beige(1).opacity(0.1)), c.focus);
        EXPECT_EQ(hasRedBorder(field.element()), c.invalid);
        EXPECT_TRUE(hasFill(field.element(), beige(4)));
    }
}

namespace {
struct Login {
    std::shared_ptr<Holder<std::string>> password = std::make_shared<Holder<std::string>>();
    std::shared_ptr<Holder<bool>> show = std::make_shared<Holder<bool>>();
    ui::View body() const {
        return SecureTextField{"Password", false, ui::bind(password, &Holder<std::string>::value),
                               ui::bind(show, &Holder<bool>::value)};
    }
};

// Reads the last focus modifier on the node. A node without one counts as not focused, so the
// helper never dereferences null.
bool isFocused(Fixture& f, ui::NodeKind kind) {
    auto field = f.driver.find(ui::byKind(kind));
    auto* focused = field.element().node->last<ui::mod::Focused>();
    return focused && focused->isFocused.value();
}

// A node with no opacity modifier is fully visible, hence 1. If there are several, the one applied
// first is the one read.
double opacityOf(Fixture& f, ui::NodeKind kind) {
    auto o = modifiers<ui::mod::Opacity>(f.driver.find(ui::byKind(kind)).element());
    return o.empty() ? 1 : o.front().value;
}
}  // namespace

TEST(SecureTextField, EyeShowsAndHidesWithoutTouchingThePassword) {
    Fixture f;
    Login login;
    f.host.setRoot(login);
    f.driver.type(ui::byKind(ui::NodeKind::secureField), "s3cret");
    EXPECT_EQ(login.password->value.value(), "s3cret");
    // Both fields stay in the tree all the time and only their opacity differs, so the hidden one
    // can still be found by kind here.
    EXPECT_EQ(opacityOf(f, ui::NodeKind::secureField), 1);
    EXPECT_EQ(opacityOf(f, ui::NodeKind::textField), 0);

    f.driver.tap(ui::byIdentifier("showPassword"));
    EXPECT_TRUE(login.show->value.value());
    EXPECT_EQ(login.password->value.value(), "s3cret");
    EXPECT_EQ(opacityOf(f, ui::NodeKind::textField), 1);
    EXPECT_EQ(f.driver.find(ui::byKind(ui::NodeKind::textField))->text, "s3cret");  // both fields edit one binding

    // Both fields leave the trailing 20 points for the eye: 22 + 20.
    auto field = f.driver.find(ui::byKind(ui::NodeKind::textField));
    // The inset is read on the stack around the fields, where it holds for both of them. The
    // assertion comes first because the result is dereferenced after it.
    auto stack = field.closest(ui::byKind(ui::NodeKind::zstack));
    ASSERT_TRUE(stack);
    EXPECT_EQ(totalPadding(stack->element(), &ui::EdgeInsets::trailing), 42);
}

TEST(SecureTextField, EyeMovesTheKeyboardOnlyWhenAFieldHadIt) {
    Fixture f;
    Login login;
    f.host.setRoot(login);

    // Nothing focused: the visibility flips and no field takes focus.
    f.driver.tap(ui::byIdentifier("showPassword"));
    EXPECT_TRUE(login.show->value.value());
    EXPECT_FALSE(isFocused(f, ui::NodeKind::textField));
    EXPECT_FALSE(isFocused(f, ui::NodeKind::secureField));
    // A second tap hides the password again, so the masked field is the one on show when typing
    // starts.
    f.driver.tap(ui::byIdentifier("showPassword"));

    // Typing in the masked field, then showing: the keyboard moves to the clear field, and back.
    f.driver.type(ui::byKind(ui::NodeKind::secureField), "abc");
    EXPECT_TRUE(isFocused(f, ui::NodeKind::secureField));
    f.driver.tap(ui::byIdentifier("showPassword"));
    EXPECT_TRUE(isFocused(f, ui::NodeKind::textField));
    EXPECT_FALSE(isFocused(f, ui::NodeKind::secureField));
    f.driver.tap(ui::byIdentifier("showPassword"));
    EXPECT_TRUE(isFocused(f, ui::NodeKind::secureField));
    // The text has now been through two switches of field with the keyboard moving each time, and
    // must still be whole.
    EXPECT_EQ(login.password->value.value(), "abc");
}

namespace {
struct Picker {
    std::shared_ptr<Holder<std::string>> search = std::make_shared<Holder<std::string>>();
    ui::View body() const { return SearchBar{ui::bind(search, &Holder<std::string>::value)}; }
};
}  // namespace

TEST(SearchBar, ClearEmptiesTheTextAndPutsTheKeyboardAway) {
    // The empty case focuses the field without adding text, so the clear button has to be there
    // for focus alone.
    for (const char* typed : {"calm", ""}) {
        SCOPED_TRACE(typed);
        Fixture f;
        Picker picker;
        f.host.setRoot(picker);
        f.driver.type(ui::byKind(ui::NodeKind::textField), typed);
        EXPECT_TRUE(isFocused(f, ui::NodeKind::textField));
        auto bar = f.driver.find(ui::byKind(ui::NodeKind::hstack));
        // Stops the test unless there is exactly one decoration, since the lines below index it.
        ASSERT_EQ(bar.element().decorations.size(), 1u);
        EXPECT_EQ(bar.element().decorations[0].children.size(), 2u);  // the card and the 0.2 tint

        f.driver.tap(ui::byIdentifier("clearSearch"));
        EXPECT_EQ(picker.search->value.value(), "");
        EXPECT_FALSE(isFocused(f, ui::NodeKind::textField));
        // The bar is looked up again so that the count is taken from the tree after the tap.
        // Losing focus takes the tint away, and one child, the card, is left of the two.
        bar = f.driver.find(ui::byKind(ui::NodeKind::hstack));
        EXPECT_EQ(bar.element().decorations[0].children.size(), 1u);
    }
}

// Toasts and alerts: the 3-second toast on the manual clock (a newer toast keeps its own time),
// the toast card's button, and alerts clearing their holder when closed.

#include "Tovrenna/ui/GenericAlert.h"
#include "Tovrenna/ui/GenericToast.h"
#include "Tovrenna/ui/ToastView.h"
#include "UiFixture.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace uitest;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

// Plays the owner of a toast. The tests hold it by shared pointer and name its member to
// raiseToast, so that one of them can drop the owner while timers are pending.
struct Shell {
    ToastHolder genericToast;
};

// Upper-case version-4 UUID text: 8-4-4-4-12 hexadecimal digits.
bool isUUIDText(const std::string& id) {
    // The length is tested first, so the indexes after it are in range: 32 digits and 4 dashes
    // make 36. Position 14 holds the version digit and position 19 the variant, which is one of 8,
    // 9, A or B.
    if (id.size() != 36 || id[14] != '4' || std::string_view("89AB").find(id[19]) == std::string_view::npos) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        // The groups give the positions: the first dash follows 8 digits at index 8, and the next
        // ones come after 4 more digits each, at 13, 18 and 23.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters because isdigit is undefined for a negative char. Lower-case a to f
        // fail here on purpose, as the text must be upper case.
        if (dash ? id[i] != '-' : !(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'A' && id[i] <= 'F')))
            return false;
    }
    return true;
}

// No toast gives nullopt rather than an empty string, so a toast with an empty title would not
// pass for a missing one.
std::optional<std::string> shownTitle(const Shell& shell) {
    if (!shell.genericToast.value()) return std::nullopt;
    return shell.genericToast.value()->title;
}

}  // namespace

TEST(RaiseToast, ClearsTheHolderThreeSecondsLater) {
    Fixture f;
    auto shell = std::make_shared<Shell>();
    // The count is kept as a starting point, so the check below does not depend on where counting
    // begins.
    auto before = shell->genericToast.changeCount();
    auto id = raiseToast(f.loop, shell, &Shell::genericToast, GenericToast::passing("Copied"));
    EXPECT_EQ(shell->genericToast.changeCount(), before + 2);  // cleared, then set: the insertion replays
    EXPECT_TRUE(isUUIDText(id)) << id;
    EXPECT_EQ(shell->genericToast.value()->alignment, ui::Alignment::bottom());

    // The two steps pin the limit: at 2999 ms the toast is still up, and at exactly 3000 ms it is
    // gone.
    f.loop.advance(2999ms);
    EXPECT_EQ(shownTitle(*shell), "Copied");
    f.loop.advance(1ms);
    EXPECT_EQ(shownTitle(*shell), std::nullopt);
}

TEST(RaiseToast, ANewerToastIsNotCutShortByAnEarliersTimer) {
    Fixture f;
    auto shell = std::make_shared<Shell>();
    raiseToast(f.loop, shell, &Shell::genericToast, GenericToast::passing("First"));
    // First is due to end at 3 s. Second goes up at 2 s and is due at 5 s, so the steps below look
    // at 3 s, 4.999 s and 5 s.
    f.loop.advance(2s);
    raiseToast(f.loop, shell, &Shell::genericToast, GenericToast::passing("Second"));
    f.loop.advance(1s);  // the first toast's timer fires
    EXPECT_EQ(shownTitle(*shell), "Second");
    f.loop.advance(1999ms);
    EXPECT_EQ(shownTitle(*shell), "Second");
    f.loop.advance(1ms);
    EXPECT_EQ(shownTitle(*shell), std::nullopt);
}

TEST(RaiseToast, SameMessageTwiceGetsTwoIdentitiesAndAGoneOwnerIsLeftAlone) {
    Fixture f;
    auto shell = std::make_shared<Shell>();
    auto first = raiseToast(f.loop, shell, &Shell::genericToast, GenericToast::passing("Saved"));
    auto second = raiseToast(f.loop, shell, &Shell::genericToast, GenericToast::passing("Saved"));
    // The two toasts have the same text, so the returned identity is all that tells them apart.
    EXPECT_NE(first, second);
    // No time has passed since the toasts were raised, so both timers are still waiting when the
    // owner goes, and the 5 seconds run past both.
    shell.reset();
    f.loop.advance(5s);  // the timers find no owner and do nothing
}

namespace {
struct ToastScreen {
    std::shared_ptr<Shell> shell;
    ui::Edges edge = ui::Edges::bottom;
    ui::View body() const { return genericToastContent(ui::bind(shell, &Shell::genericToast), edge); }
};

// Takes the first padding that is equal and positive at both sides with nothing on top. An equal
// padding all round is passed over because its top is not 0, and 0 comes back when no padding
// fits.
double horizontalInset(const ui::Element& e) {
    for (const auto& p : modifiers<ui::mod::Padding>(e))
        if (p.insets.leading > 0 && p.insets.leading == p.insets.trailing && p.insets.top == 0) return p.insets.leading;
    return 0;
}
}  // namespace

TEST(ToastView, ButtonShowsOnlyWithATitleAndRunsTheActionWhenThereIsOne) {
    struct Case {
        const char* name;
        std::optional<std::string> okTitle;
        bool withAction;
    };
    // The first case has an action but no title and expects no button, so the title alone decides.
    // The last has a title and no action, where a tap must do nothing and not fail.
    for (const Case& c : {Case{"no button", std::nullopt, true}, Case{"button and action", "Undo", true},
                          Case{"button without action", "OK", false}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto shell = std::make_shared<Shell>();
        int ran = 0;
        GenericToast toast = GenericToast::passing("Published to community");
        toast.okTitle = c.okTitle;
        if (c.withAction) toast.didTapOnAction = [&ran] { ++ran; };
        // The holder is set directly instead of through raiseToast, so no timer is involved and
        // only a tap could change what is shown.
        shell->genericToast.set(toast);
        f.host.setRoot(ToastScreen{shell});

        EXPECT_EQ(f.driver.findAll(ui::byKind(ui::NodeKind::button)).size(), c.okTitle ? 1u : 0u);
        if (c.okTitle) f.driver.tap(ui::byText(*c.okTitle));
        EXPECT_EQ(ran, c.okTitle && c.withAction ? 1 : 0);
        EXPECT_TRUE(f.driver.exists(ui::byText("Published to community")));  // the toast stays until cleared
    }
}

TEST(ToastView, LayerIsEmptyWithoutAToastAndInsetsByEdge) {
    Fixture f;
    auto shell = std::make_shared<Shell>();
    ToastScreen screen{shell};
    f.host.setRoot(screen);
    EXPECT_FALSE(f.driver.exists(ui::byKind(ui::NodeKind::text)));

    // Each pass sets a toast and a new root for its edge: 4 points at the sides for the top edge,
    // 8 for the bottom.
    for (auto [edge, inset] : {std::pair{ui::Edges::top, 4.0}, std::pair{ui::Edges::bottom, 8.0}}) {
        shell->genericToast.set(GenericToast::passing("Hello"));
        f.host.setRoot(ToastScreen{shell, edge});
        // The search starts at the title and goes outward to the nearest component, which is the
        // card whose padding is measured.
        auto card = f.driver.find(ui::byText("Hello")).closest(ui::byKind(ui::NodeKind::component));
        ASSERT_TRUE(card);
        EXPECT_EQ(horizontalInset(card->element()), inset);
        auto title = f.driver.find(ui::byText("Hello"));
        EXPECT_EQ(title->foreground, ui::Color::asset("Beige4"));
    }
}

namespace {
struct Model {
    platform::observe::Published<std::optional<GenericAlert>> alert;
    platform::observe::Published<std::optional<std::string>> error;
};
struct AlertScreen {
    std::shared_ptr<Model> model;
    ui::View body() const {
        // The two alerts are nested around one content but bound to separate holders, so either
        // can be shown without the other being set.
        return errorAlert(genericAlert(ui::Text("Content"), ui::bind(model, &Model::alert)), ui::bind(model, &Model::error));
    }
};
}  // namespace

TEST(GenericAlert, DefaultActionsShowOneOkThatClearsTheHolder) {
    // The table has an entry for the title too. If titles were looked up, "<b>" would come out as
    // "bold" and the check on the title would fail.
    Fixture f(ui::Device::phone(), ui::StringTable({{"Ok", "Okay"}, {"Try again", "Please try again"}, {"<b>", "bold"}}));
    auto model = std::make_shared<Model>();
    f.host.setRoot(AlertScreen{model});
    EXPECT_TRUE(f.driver.presentations().empty());

    model->alert.set(GenericAlert("<b>", "Try again", defaultAlertActions));
    auto shown = f.driver.presentations();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "<b>");  // titles are shown as they stand
    EXPECT_EQ(shown[0].message, "Please try again");  // messages are looked up
    EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"Okay"});

    // The button is pressed by its translated label, the one on screen, and not by its key "Ok".
    f.driver.pressAlertButton("Okay");
    EXPECT_FALSE(model->alert.value());
    EXPECT_TRUE(f.driver.presentations().empty());
}

TEST(GenericAlert, ButtonsCloseTheAlertThenRunTheirAction) {
    Fixture f;
    auto model = std::make_shared<Model>();
    f.host.setRoot(AlertScreen{model});
    bool holderWasClear = false;
    model->alert.set(GenericAlert("Delete entry?", std::nullopt, [model, &holderWasClear] {
        return std::vector<ui::AlertButton>{ui::AlertButton::cancel("Cancel"),
                                            ui::AlertButton::destructive("Delete", [model, &holderWasClear] {
                                                // Reads the holder at the moment the action runs.
                                                // Were the action run before the alert closed, the
                                                // holder would still be full and the flag would stay
                                                // false.
                                                holderWasClear = !model->alert.value().has_value();
                                            })};
    }));
    auto shown = f.driver.presentations();
    ASSERT_EQ(shown.size(), 1u);
    // An alert made without a message reports none at all, which is different from the empty
    // message of the error alert below.
    EXPECT_EQ(shown[0].message, std::nullopt);
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Cancel", "Delete"}));
    f.driver.pressAlertButton("Delete");
    EXPECT_TRUE(holderWasClear);
    EXPECT_FALSE(model->alert.value());
}

TEST(GenericAlert, ErrorAlertShowsAnEmptyMessageForAnEmptyText) {
    Fixture f;
    auto model = std::make_shared<Model>();
    f.host.setRoot(AlertScreen{model});
    // An empty string is still a value, so the alert must appear: what counts is whether the
    // holder is set, not whether its text has any length.
    model->error.set("");
    auto shown = f.driver.presentations();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Error");
    EXPECT_EQ(shown[0].message, "");
    // This window has no string table entries, so the label shown is the key itself.
    f.driver.pressAlertButton("Ok");
    EXPECT_FALSE(model->error.value());
}

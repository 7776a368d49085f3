// Loading cover and bottom sheet: what they lock, when they close, and the sheet's pulse on the
// manual clock.

#include "Tovrenna/ui/CustomBottomSheetView.h"
#include "Tovrenna/ui/GenericLoadingView.h"
#include "UiFixture.h"
#include "platform/ui/Environment.h"

#include <gtest/gtest.h>

using namespace uitest;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {
// The loading flag and the counter are shared, so the test can change one and read the other after
// the host has taken its copy. contentDisabled is a plain value and has to be set before setRoot.
struct Waiting {
    std::shared_ptr<Holder<bool>> loading = std::make_shared<Holder<bool>>();
    bool contentDisabled = false;
    std::shared_ptr<int> taps = std::make_shared<int>(0);
    ui::View body() const {
        auto content = ui::Button("Retry", [t = taps] { ++*t; }).disabled(contentDisabled);
        // The content brings its own disabled state, and the loading view is wrapped around it.
        // The two locks are therefore separate.
        return GenericLoadingView{ui::bind(loading, &Holder<bool>::value)}.apply(content);
    }
};

// Returns -1 when the button has no Blur at all, which differs from a blur of radius 0. The idle
// state is expected to be 0, so the modifier has to stay in place when nothing loads.
double blurOf(Fixture& f) {
    auto button = f.driver.find(ui::byKind(ui::NodeKind::button));
    auto blur = modifiers<ui::mod::Blur>(button.element());
    return blur.empty() ? -1 : blur.front().radius;
}
}  // namespace

TEST(GenericLoadingView, LocksAndBlursTheContentOnlyWhileLoading) {
    Fixture f;
    Waiting screen;
    f.host.setRoot(screen);
    EXPECT_EQ(blurOf(f), 0);
    EXPECT_FALSE(f.driver.exists(ui::byIdentifier("loading")));
    f.driver.tap(ui::byText("Retry"));

    screen.loading->value.set(true);
    EXPECT_EQ(blurOf(f), 3);
    EXPECT_TRUE(f.driver.exists(ui::byText("Loading...")));
    EXPECT_FALSE(f.driver.tryTap(ui::byText("Retry")));

    screen.loading->value.set(false);
    EXPECT_FALSE(f.driver.exists(ui::byIdentifier("loading")));
    EXPECT_TRUE(f.driver.tryTap(ui::byText("Retry")));
    // The taps before and after loading count, and the one refused in between does not.
    EXPECT_EQ(*screen.taps, 2);
}

TEST(GenericLoadingView, ContentDisabledBeforeStaysDisabledAfter) {
    Fixture f;
    Waiting screen;
    screen.contentDisabled = true;
    // Loading is already on at the first render. When it ends, the cover's lock must go without
    // enabling a button that its owner had disabled.
    screen.loading->value.set(true);
    f.host.setRoot(screen);
    screen.loading->value.set(false);
    EXPECT_FALSE(f.driver.tryTap(ui::byText("Retry")));
}

TEST(CustomBottomSheetView, ReleasePastFortyPercentCloses) {
    struct Case {
        const char* name;
        double translation, height;
        bool closes;
    };
    // The comparison is strict: 40% of 300 is 120, so 120 stays open and 121 closes. With a height
    // of 0 the threshold is 0 too, so a movement of 1 closes and no movement does not.
    for (const Case& c : {Case{"exactly 40%", 120, 300, false}, Case{"one point more", 121, 300, true},
                          Case{"upward", -50, 300, false}, Case{"unmeasured, any downward", 1, 0, true},
                          Case{"unmeasured, no movement", 0, 0, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustomBottomSheetView::closesOnRelease(c.translation, c.height), c.closes);
    }
    EXPECT_EQ(CustomBottomSheetView::dragOffset(30), 30);
    // An upward drag yields no offset at all, so the sheet has nothing to follow.
    EXPECT_EQ(CustomBottomSheetView::dragOffset(-30), std::nullopt);
}

namespace {
// The tab bar flag reaches the sheet through the environment, while shown and closed are passed to
// it directly.
struct Presenter {
    std::shared_ptr<Holder<bool>> shown = std::make_shared<Holder<bool>>();
    std::shared_ptr<Holder<bool>> closed = std::make_shared<Holder<bool>>();
    std::shared_ptr<Holder<bool>> isShowTabBar = std::make_shared<Holder<bool>>();
    double height = 300;
    ui::View body() const {
        return ui::View(CustomBottomSheetView{ui::bind(shown, &Holder<bool>::value), ui::bind(closed, &Holder<bool>::value),
                                              height, [] { return ui::Text("Options"); }})
            .environment<IsShowTabBarKey>(ui::bind(isShowTabBar, &Holder<bool>::value));
    }
};

// Takes the last Offset on the sheet. A sheet without one counts as being at 0, so both forms of
// resting pass.
double sheetOffset(Fixture& f) {
    auto sheet = f.driver.find(ui::byIdentifier("bottomSheet"));
    auto offsets = modifiers<ui::mod::Offset>(sheet.element());
    return offsets.empty() ? 0 : offsets.back().y;
}
}  // namespace

TEST(CustomBottomSheetView, BackdropTapClosesShowsTheTabBarAndPulsesTheCloseFlag) {
    Fixture f;
    Presenter presenter;
    // The flag starts out true, so finding it false afterwards shows that closing the sheet wrote
    // it.
    presenter.isShowTabBar->value.set(true);
    f.host.setRoot(presenter);
    EXPECT_FALSE(f.driver.exists(ui::byText("Options")));

    presenter.shown->value.set(true);
    f.driver.tap(ui::byIdentifier("bottomSheetBackdrop"));
    EXPECT_FALSE(presenter.shown->value.value());
    EXPECT_FALSE(presenter.isShowTabBar->value.value());
    EXPECT_TRUE(presenter.closed->value.value());
    EXPECT_FALSE(f.driver.exists(ui::byText("Options")));
    // The close flag is a pulse of 400 ms. Checking at 399 and again one step later pins its end
    // exactly, which works because the test moves the clock itself.
    f.driver.advance(399ms);
    EXPECT_TRUE(presenter.closed->value.value());
    f.driver.advance(1ms);
    EXPECT_FALSE(presenter.closed->value.value());
}

TEST(CustomBottomSheetView, DraggingDownFollowsTheFingerAndSnapsBackAtTheThreshold) {
    Fixture f;
    Presenter presenter;
    presenter.shown->value.set(true);
    f.host.setRoot(presenter);

    f.driver.drag(ui::byText("Options"), 0, 120);  // exactly 40% of 300
    EXPECT_TRUE(presenter.shown->value.value());
    // The sheet stays shown and returns to rest, so the 120 points of this drag do not add to the
    // later one.
    EXPECT_EQ(sheetOffset(f), 0);

    f.driver.drag(ui::byText("Options"), 0, -80);  // upward: never moves the sheet
    EXPECT_EQ(sheetOffset(f), 0);
    EXPECT_TRUE(presenter.shown->value.value());

    // One point past the threshold closes the sheet and raises the same close flag as a tap on the
    // backdrop.
    f.driver.drag(ui::byText("Options"), 0, 121);
    EXPECT_FALSE(presenter.shown->value.value());
    EXPECT_TRUE(presenter.closed->value.value());
}

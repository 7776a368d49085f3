/*
 * Shows the page that closes a finished entry and connects its buttons. journalEntryClosureScreen
 * makes the callbacks that act on the tab shell, takes the self-care action from its caller, and
 * passes them with the texts to JournalEntryClosureDetailContainerView, which does the layout.
 * Confetti, if the model asks for it, is laid over the result, and the background goes behind
 * both.
 */
#include "Tovrenna/journal/JournalEntryClosureView.h"

#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/BackButtonView.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/ConfettiViewRepresentable.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {

ui::View closureButton(const char* title, std::function<void()> action) {
    return ui::Button(title, std::move(action))
        .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                    .isShowInfinityWidth = true});
}

}  // namespace

ui::View JournalEntryClosureDetailContainerView::body() const {
    // The two spacers share the free height, which keeps the texts midway between the close button
    // and the two buttons at the bottom.
    ui::View column = ui::VStack(
        {ui::View(BackButtonView{"xmark", backButtonTap}).frame({.maxWidth = ui::infinity, .alignment = ui::Alignment::leading()}),
         ui::Spacer(),
         ui::VStack({ui::Text("ENTRY COMPLETED").font(graphik(13, ui::FontWeight::medium)).foreground(colors::beige3),
                     ui::Text(ui::LocalizedKey{model.title}).font(graphik(36, ui::FontWeight::medium)).foreground(colors::beige1),
                     ui::Text(ui::LocalizedKey{model.subtitle}).font(graphik(17)).foreground(colors::beige2)},
                    ui::HorizontalAlignment::center, 20)
             .multilineTextAlignment(ui::TextAlignment::center),
         ui::Spacer(),
         ui::VStack({closureButton("Let's do some self-care", selfCareButtonAction),
                     closureButton("I'm good today", goodTodayButtonAction)},
                    ui::HorizontalAlignment::center, 16)});

    // The bottom and top margins make room for a home indicator only on screens without one.
    ui::View padded = ui::GeometryReader([column](const ui::GeometryProxy& proxy) {
        return column.padding(ui::Edges::bottom, proxy.safeAreaInsets.bottom > 0 ? 0 : 32);
    });
    // The lambda copies the view made above before the assignment replaces it, so the readers
    // nest, one adding the bottom margin and the other the top.
    padded = ui::GeometryReader([padded](const ui::GeometryProxy& proxy) {
        return padded.padding(ui::Edges::top, proxy.safeAreaInsets.bottom > 0 ? 0 : 20);
    });
    const ui::Device& device = ui::device();
    // A tablet 1000 points wide gets 32 + 100 = 132 on each side.
    const double sides = device.isTablet() ? 32 + 0.1 * device.screen.width : 32;
    return padded.padding(ui::Edges::horizontal, sides).accessibilityIdentifier("closure.column");
}

ui::View journalEntryClosureScreen(const JournalEntryClosureViewModel& model, std::function<void()> selfCare,
                                   const std::shared_ptr<MainTabViewModel>& tabViewModel) {
    // The shell's cover holds this screen, so the callbacks refer to the shell weakly and do not
    // keep it alive. If there is no shell, or it has gone, these taps do nothing.
    std::weak_ptr<MainTabViewModel> shell = tabViewModel;
    auto close = [shell] {
        if (auto s = shell.lock()) s->fullScreenCover.set(std::nullopt);
    };
    auto goodToday = [shell] {
        // One lock covers both steps, so the cover is not closed without the tab being switched
        // too.
        if (auto s = shell.lock()) {
            s->fullScreenCover.set(std::nullopt);
            s->currentTab.set(MainTabViewTabItem::entitieswTabItem);
        }
    };
    ui::View screen(JournalEntryClosureDetailContainerView{model, close, std::move(selfCare), goodToday});
    if (model.showConfetti) {
        // Falls from the middle of the top edge over the whole screen; an overlay lets taps
        // through to the buttons under it.
        screen = screen.overlay(ui::View(ConfettiView{.cellBirthRate = 12}).frame({.width = 1}), ui::Alignment::top());
    }
    return screen
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .navigationBarBackButtonHidden();
}

}  // namespace tovrenna

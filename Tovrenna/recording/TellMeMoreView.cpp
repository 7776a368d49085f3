/*
 * Lays out two full-screen prompts: the one that asks for more after an entry, and the opt-in for
 * voice analysis. The first knows nothing of routers or models; it receives two closures from its
 * header template and attaches them to its buttons. The second finds the store and the dismiss
 * action in the environment itself and writes the setting directly. Both build a column, pad it
 * for the safe area, and hand it to a geometry reader on the same background with the navigation
 * back button hidden, so their own buttons are the offered way on.
 */
#include "Tovrenna/recording/TellMeMoreView.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/UserDefault.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "Tovrenna/ui/TestPromptLaterButtonView.h"
#include "Tovrenna/ui/TestPromptMiddleContainerView.h"
#include "Tovrenna/ui/TestPromptStartButtonView.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace detail {

// Not a template, so the layout is compiled once here and only the two closures depend on the
// router type. Both are moved into their buttons and must not be used afterwards in this function.
ui::View tellMeMoreBody(std::function<void()> continueJournaling, std::function<void()> save) {
    // Read while the body is being built and not inside the reader's builder, which receives the
    // finished column.
    const ui::EdgeInsets safeArea = customSafeAreaInsets();
    // The spacers above and below the middle text share the free height, which centres the text
    // and keeps the buttons at the bottom.
    ui::View column =
        ui::VStack({ui::Spacer(),
                    ui::View(TestPromptMiddleContainerView{
                                 .outerSpacing = 16,
                                 .innerSpacing = 16,
                                 .timing = std::nullopt,
                                 .title = "Tell me more\nabout it.",
                                 .subTitle = "Speaking out about your thoughts and feeling expressively may help you."})
                        .padding(ui::Edges::bottom, 17),
                    ui::Spacer(),
                    ui::VStack({ui::View(TestPromptStartButtonView{"Continue journaling", std::move(continueJournaling)}),
                                ui::View(TestPromptLaterButtonView{"Save", std::move(save)})},
                               ui::HorizontalAlignment::center, 16)})
            .padding(ui::Edges::top, 17);
    // The two calls are chained: the second pads the result of the first. Dropping either
    // assignment would lose that edge's padding.
    column = safeAreaAdaptivePadding(column, safeArea, ui::Edges::top, 0, 20);
    column = safeAreaAdaptivePadding(column, safeArea, ui::Edges::bottom, 0, 32);
    // The column is captured by value and its geometry proxy goes unused, so the builder returns
    // the same content however often it runs.
    return ui::GeometryReader([column](const ui::GeometryProxy&) { return column; })
        .padding(ui::Edges::horizontal, 32)
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .navigationBarBackButtonHidden(true);
}

}  // namespace detail

// The circle has a fixed height of 24 and the lock is inset by 5 on every side, which leaves at
// most 14 for the symbol's height.
ui::View EnableVoiceAnalysisHeaderView::body() const {
    return ui::VStack({ui::Circle()
                           .fill(colors::beige4)
                           .frame({.height = 24})
                           .overlay(ui::Image(ui::Symbol{"lock.fill"})
                                        .resizable()
                                        .aspectRatio(ui::ContentMode::fit)
                                        .padding(5)
                                        .foreground(colors::beige3)),
                       ui::Text("Only visible to you").font(graphik(17)).foreground(colors::beige2)},
                      ui::HorizontalAlignment::center, 10);
}

ui::View EnableVoiceAnalysisContainerView::body() const {
    return ui::VStack({ui::Text("Measuring anxiety and depression through sound")
                           .font(graphik(20, ui::FontWeight::medium))
                           .foreground(colors::beige1),
                       ui::Text("Experts have a clinically trained ear to detect anxiety and depression. Tovrenna produces "
                                "sophisticated machine learning models to map standardized PHQ-9/GAD-7 scales with features of "
                                "our voice to unlock unique insights about ourselves.\n\n Learn more in Insights.")
                           .lineSpacing(8)
                           .font(graphik(17))
                           .foreground(colors::beige2)},
                      ui::HorizontalAlignment::center, 10)
        .multilineTextAlignment(ui::TextAlignment::center);
}

// Both buttons share one style apart from the type, so a change to the size or corners in the
// lambda keeps them matched.
ui::View EnableVoiceBottomButtonView::body() const {
    auto style = [](AppButtonType type) {
        return AppButtonStyle{.type = type, .cornerRadius = 16, .buttonHeight = 64, .isShowInfinityWidth = true};
    };
    return ui::VStack({ui::Button("Enable", enable).buttonStyle(style(AppButtonType::dark)),
                       ui::Button("Cancel", cancel).buttonStyle(style(AppButtonType::light))},
                      ui::HorizontalAlignment::center, 16);
}

// Needs an AppStore in the environment, because the setting is written through the store's
// settings service.
ui::View EnableVoiceAnalysisPromptView::body() const {
    auto store = ui::environmentObject<AppStore>();
    auto dismiss = ui::dismiss();
    // The key comes from the view's own constant, so code that reads this setting can refer to the
    // same name.
    UserDefault<bool> isEnabled{store->services().settings, settingKey, false};
    const ui::EdgeInsets safeArea = customSafeAreaInsets();
    ui::View column = ui::VStack({ui::View(EnableVoiceAnalysisHeaderView{}), ui::Spacer().frame({.height = 48}),
                                  ui::Text("Voice Analysis").font(graphik(36, ui::FontWeight::medium)).foreground(colors::beige1),
                                  ui::Spacer(), ui::View(EnableVoiceAnalysisContainerView{}), ui::Spacer(),
                                  ui::View(EnableVoiceBottomButtonView{[isEnabled, dismiss]() mutable {
                                                                           // The closure is mutable because set is called on
                                                                           // its own captured copy of the wrapper. The value is
                                                                           // stored before the prompt closes, so whatever
                                                                           // appears next can already read it.
                                                                           isEnabled.set(true);
                                                                           // The dismiss action can be empty, and calling it
                                                                           // unchecked would then fail. In that case the
                                                                           // setting is still stored and the prompt stays up.
                                                                           if (dismiss) dismiss();
                                                                       },
                                                                       [dismiss] {
                                                                           // Writes nothing, so a value stored earlier stays as
                                                                           // it was; cancelling does not switch the setting
                                                                           // off.
                                                                           if (dismiss) dismiss();
                                                                       }})});
    // Horizontal padding goes on the column here, inside the reader, whereas the other prompt pads
    // around its reader.
    column = iPadHorizontalPadding(column, 32);
    column = safeAreaAdaptivePadding(column, safeArea, ui::Edges::top, 0, 20);
    column = safeAreaAdaptivePadding(column, safeArea, ui::Edges::bottom, 0, 32);
    return ui::GeometryReader([column](const ui::GeometryProxy&) { return column; })
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .navigationBarBackButtonHidden(true);
}

}  // namespace tovrenna

/*
 * Lays out the notification prompt around two actions. The first button and the alert call the
 * view model, while Later runs goForward directly and asks for nothing. A granted permission moves
 * on through goForwardPublisher, which the hosting view subscribes to, so the layout needs no
 * router type.
 */
#include "Tovrenna/app/BreathePromptView.h"

#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "Tovrenna/ui/TestPromptLaterButtonView.h"
#include "Tovrenna/ui/TestPromptStartButtonView.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View breathePromptContent(const std::shared_ptr<BreathePromptViewModel>& viewModel, std::function<void()> goForward) {
    // The alert follows the flag that the view model sets after a refusal or an error. Open
    // settings only raises the panel and sends nothing on goForwardPublisher, so the person stays
    // on this prompt and can use either button afterwards.
    ui::View buttons =
        ui::VStack({ui::View(TestPromptStartButtonView{"Turn on notifications",
                                                       [viewModel] { viewModel->requestNotificationPermission(); }}),
                    ui::View(TestPromptLaterButtonView{"Later", goForward})},
                   ui::HorizontalAlignment::center, 16)
            .alert("Turn on notification", ui::bind(viewModel, &BreathePromptViewModel::isShowAllowNotificationAlert),
                   {ui::AlertButton{"Open settings", ui::ButtonRole::none, [viewModel] { viewModel->openSettings(); }},
                    ui::AlertButton::cancel("Cancel")},
                   ui::TextContent("Please allow notification from settings"));
    // The two spacers share the free height, which centres the bell and its text above the buttons
    // at the bottom.
    ui::View content =
        ui::VStack({ui::Spacer(),
                    ui::Text("Create a habit").font(graphik(36, ui::FontWeight::medium)),
                    ui::Image(ui::Asset{"iconbell"}).resizable().aspectRatio(ui::ContentMode::fit).frame(300, 300),
                    ui::VStack({ui::Text("Turn on notifications").font(graphik(20, ui::FontWeight::medium)),
                                ui::Text("Research shows regular journaling improves well-being.")
                                    .font(graphik(17))
                                    .lineSpacing(7)
                                    .multilineTextAlignment(ui::TextAlignment::center)},
                               ui::HorizontalAlignment::center, 8),
                    ui::Spacer(),
                    buttons},
                   ui::HorizontalAlignment::center, 0)
            .foreground(colors::beige1)
            .padding(ui::Edges::horizontal, 32);
    // The background goes on after the padding and ignores the safe area, so the colour reaches
    // the screen's edges while the content keeps clear of them.
    return safeAreaAdaptivePadding(content, customSafeAreaInsets(), ui::Edges::bottom, 0, 32)
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .navigationBarBackButtonHidden();
}

}  // namespace tovrenna

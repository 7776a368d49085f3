#include "Tovrenna/app/VelquorinApp.h"

#include "Tovrenna/app/ContentView.h"
#include "Tovrenna/app/HostSettingsView.h"
#include "Tovrenna/app/NotificationBannerView.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {
// Counts the questions the prompt puts while the window lives, so a question asked at any time
// draws the window again (the prompt itself is not observable).
struct QuestionWatch {
    platform::observe::Published<std::uint64_t> asked{0};
};
}  // namespace

ui::View VelquorinApp::body() const {
    auto window = services->window;
    auto delegate = services->delegate;
    auto prompt = services->permissionPrompt;

    std::vector<ui::View> banners;
    for (const NotificationBanner& banner : window->banners.value())
        banners.push_back(ui::View(NotificationBannerView{banner, window, delegate}));

    ui::View root = ui::View(ContentView{})
                        .overlay(ui::VStack(std::move(banners), ui::HorizontalAlignment::center, 8)
                                     .padding(ui::Edges::top, 12)
                                     .accessibilityIdentifier("banners"),
                                 ui::Alignment::top())
                        .sheet(ui::bind(window, &AppWindow::isShowingSettings),
                               [center = delegate->center()] { return ui::View(HostSettingsView{center}); });
    if (prompt) {
        auto watch = ui::stateObject<QuestionWatch>([&] {
            auto made = std::make_shared<QuestionWatch>();
            prompt->setQuestionHandler([weak = std::weak_ptr<QuestionWatch>(made), loop = store->services().loop] {
                loop->post([weak] {
                    if (auto w = weak.lock()) w->asked.set(w->asked.value() + 1);
                });
            });
            return made;
        });
        (void)watch->asked.value();
        ui::Binding<bool> asking([prompt] { return prompt->hasQuestion(); }, [](bool) {});
        root = root.alert(notificationQuestionTitle, asking,
                          {ui::AlertButton{"Don't Allow", ui::ButtonRole::none, [prompt] { prompt->answer(false); }},
                           ui::AlertButton{"Allow", ui::ButtonRole::none,
                                          [prompt] {
                                              prompt->answer(true);
                                              // The browser is asked too, so notifications can
                                              // reach the desktop while the page is in the back.
                                              ui::Application::shared().askNotificationPermission();
                                          }}},
                          ui::TextContent(notificationQuestionMessage));
    }
    // Each alert of the window is a layer of its own, the newest above the others and above
    // every sheet and cover of the content.
    for (const GenericAlert& alert : window->alerts.value()) {
        std::string id = alert.id;
        ui::Binding<bool> shown(
            [window, id] {
                for (const GenericAlert& a : window->alerts.value())
                    if (a.id == id) return true;
                return false;
            },
            [window, id](bool on) {
                if (!on) window->closeAlert(id);
            });
        std::optional<ui::TextContent> message;
        if (alert.message) message.emplace(ui::Verbatim{*alert.message});
        root = root.alert(ui::Verbatim{alert.title}, shown, alert.actionBuilder ? alert.actionBuilder() : std::vector<ui::AlertButton>{},
                          std::move(message));
    }
    return root.environment<CustomSafeAreaEnvironmentKey>(ui::device().safeArea)
        .environmentObject(store)
        .environmentObject(store->journalEntryManager())
        .environmentObject(services);
}

}  // namespace tovrenna

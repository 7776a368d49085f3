#include "Tovrenna/onboarding/ScreenLoginViewModel.h"

#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/model/AppStore.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

void LoginNavigationListener::start(const std::shared_ptr<LoginViewModel>& model,
                                    std::function<void(const LoginNavigation&)> handler) {
    subscription_ = model->navigation.subscribe(std::move(handler));
}

ScreenLoginViewModel screenLoginViewModel() {
    auto store = ui::environmentObject<AppStore>();
    auto shell = ui::environmentObjectIfPresent<ShellServices>();
    auto page = ui::state<std::optional<std::string>>(std::nullopt);
    auto model = ui::stateObject<LoginViewModel>([&] {
        auto made = LoginViewModel::create(store->services(), shell ? shell->analytics : nullptr);
        // The model asks from a task, outside any evaluation: the window opens the page at its
        // next render (see attach).
        made->openURL = [page](std::string url) { page.set(std::move(url)); };
        return made;
    });
    auto listener = ui::stateObject<LoginNavigationListener>([] { return std::make_shared<LoginNavigationListener>(); });
    return {model, page, listener};
}

ui::View ScreenLoginViewModel::attach(ui::View content, std::function<void(const LoginNavigation&)> onNavigation) const {
    // Never a bare EmptyView: the window leaves a decoration without content or modifiers out.
    ui::View opener = ui::EmptyView().id("signInPage");
    if (const auto& url = page.value())
        opener = ui::EmptyView().id(*url).onAppear([open = ui::openURL(*url), page = page] {
            page.set(std::nullopt);
            open();
        });
    auto held = listener;
    auto watched = model;
    return content.background(std::move(opener))
        .onAppear([held, watched, onNavigation] { held->start(watched, onNavigation); })
        .onDisappear([held] { held->stop(); });
}

}  // namespace tovrenna

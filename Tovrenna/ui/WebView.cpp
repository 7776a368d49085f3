/*
 * Builds the page view from the address alone; separately, the coordinator passes a navigation and
 * its handler to the provider, or allows it at once.
 */
#include "Tovrenna/ui/WebView.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View WebView::body() const {
    return ui::WebView(url);
}

void WebView::Coordinator::decidePolicy(const std::optional<std::string>& url,
                                        std::function<void(NavigationPolicy)> decisionHandler) const {
    if (url && webView.provider) {
        webView.provider->decidePolicy(*url, std::move(decisionHandler));
        return;
    }
    decisionHandler(NavigationPolicy::allow);
}

}  // namespace tovrenna

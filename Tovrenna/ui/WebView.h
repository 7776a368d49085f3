#pragma once
// One web page inside a screen or sheet (terms, privacy, about, resources). The page opens from
// the app as the browser shows outside pages; an optional navigation provider decides about each
// navigation, and without one every navigation is allowed.
//
//   WebView{"https://example.org/terms"}
//
// Main loop only.

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrenna {

enum class NavigationPolicy { allow, cancel };

class WebViewNavigationProvider {
public:
    virtual ~WebViewNavigationProvider() = default;
    // Must call `decisionHandler` exactly once.
    virtual void decidePolicy(const std::string& url, std::function<void(NavigationPolicy)> decisionHandler) = 0;
};

struct WebView {
    std::string url;
    std::shared_ptr<WebViewNavigationProvider> provider;

    platform::ui::View body() const;

    struct Coordinator;
};

// Decides about the navigations of one web view: a navigation without an address is allowed,
// one with an address goes to the provider when there is one.
struct WebView::Coordinator {
    WebView webView;
    void decidePolicy(const std::optional<std::string>& url, std::function<void(NavigationPolicy)> decisionHandler) const;
};

}  // namespace tovrenna

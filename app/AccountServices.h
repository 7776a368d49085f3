#pragma once
// The app's account plumbing beside the window: where account mails go (a mail server when
// configured, else the data folder's outbox), how Google and Apple tokens are checked, the
// browser sign-in, and the extra pages the browser host serves for them (the mail links, the
// sign-in callback, the outbox).
//
//     auto accounts = AccountServices::create(loop, auth, dataFolder, *ServiceConfig::current(),
//                                             [&] { return browser->origin(); });
//     options.extraPages = accounts->extraPages();
//
// Call on the main loop thread; the pages run on the browser host's threads.

#include "Tovrenna/services/ServiceConfig.h"
#include "platform/cloud/BrowserSignIn.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/ui/BrowserHost.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovrenna::app {

inline constexpr std::string_view outboxPagePath = "/outbox";

struct AccountServices {
    std::shared_ptr<platform::cloud::LocalAuthentication> auth;
    std::shared_ptr<platform::cloud::BrowserSignIn> browserSignIn;
    std::filesystem::path outbox;
    bool mailsGoToOutbox = true;

    static std::shared_ptr<AccountServices> create(platform::runtime::MainLoop& loop,
                                                   std::shared_ptr<platform::cloud::LocalAuthentication> auth,
                                                   const std::filesystem::path& dataFolder, const ServiceConfig& config,
                                                   std::function<std::string()> origin);
    std::vector<platform::ui::ExtraPage> extraPages() const;
};

}  // namespace tovrenna::app

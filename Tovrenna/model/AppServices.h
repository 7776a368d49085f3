#pragma once
// What the app-wide store and its entry manager reach of the platform: the loop, the settings and
// document stores, the notification centre, the console and the community client, plus the
// device's calendar, locale and app version. app/ fills one at start; tests fill one over
// in-memory stores and a manual clock.
//
//     AppServices services{.loop = &loop, .settings = SettingsStore::inMemory(),
//                          .documents = SqliteDocumentStore::open(loop, ":memory:"), ...};
//     auto store = AppStore::create(services);
//
// A plain value; the loop must outlive everything made from it.

#include "Tovrenna/model/CommunityRecommendations.h"
#include "platform/cloud/Console.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Calendar.h"
#include "platform/text/Locale.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::observe {
class NotificationCenter;
}
namespace platform::cloud {
class Authentication;
class BlobStorage;
class BrowserSignIn;
}
namespace platform::device {
class Keychain;
class LocalAuthentication;
}

namespace tovrenna {

struct AppServices {
    platform::runtime::MainLoop* loop = nullptr;
    std::shared_ptr<platform::settings::SettingsStore> settings;
    std::shared_ptr<platform::cloud::DocumentStore> documents;
    std::shared_ptr<platform::observe::NotificationCenter> notifications;
    std::shared_ptr<platform::cloud::Console> console;
    // Absent while the backend is not configured: the community batch then stays empty.
    std::shared_ptr<CommunityRecommendations> recommendations;
    // Read at each use, since the user may change the time zone or language while the app runs.
    std::function<platform::text::Calendar()> calendar = [] { return platform::text::Calendar::current(); };
    std::function<platform::text::Locale()> locale = [] { return platform::text::Locale::current(); };
    // The running app's short version ("1.4.2"), when the build has one.
    std::optional<std::string> appShortVersion;
    // Who is signed in, and entry audio and profile photos in cloud storage.
    std::shared_ptr<platform::cloud::Authentication> auth;
    std::shared_ptr<platform::cloud::BlobStorage> blobs;
    // The saved sign-in secrets of the quick re-login (see signInKeychainKeys). Absent: nothing
    // is saved or removed.
    std::shared_ptr<platform::device::Keychain> keychain;
    // Google and Apple sign-in in the person's browser; absent, or a provider not configured in
    // it: that way in is not offered.
    std::shared_ptr<platform::cloud::BrowserSignIn> browserSignIn;
    // The device-owner check before a quick re-login. Absent: the device has none.
    std::shared_ptr<platform::device::LocalAuthentication> localAuthentication;
    // Keeps the documents folder's entry audio in step with the user's entries; started without
    // waiting once the user is loaded. Absent: nothing is synced.
    std::function<platform::runtime::Task<void>(std::string userID)> syncEntryAudioCache;

    platform::runtime::MainLoop& mainLoop() const { return *loop; }
    platform::Date now() const { return loop->now(); }
};

}  // namespace tovrenna

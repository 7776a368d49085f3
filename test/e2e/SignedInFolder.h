#pragma once
// A data folder as the app finds it after an earlier start in which Ann signed up, for the fixture
// makers of the browser roads on the real app: the folder's own stores (settings, documents,
// accounts) opened on `loop`, her account signed in, her "Users" document written and her profile
// remembered by the app's store. `shape` may change the user (streaks, last open time) before it
// is written. The caller adds its own settings and synchronizes them.
//
//     SignedInFolder folder = signedInFolder(loop, data);
//     folder.services.settings->synchronize();

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/User.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/settings/SettingsStore.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace tovrenna {

struct SignedInFolder {
    AppServices services;
    std::shared_ptr<platform::cloud::SqliteDocumentStore> documents;
    std::shared_ptr<AppStore> store;
    User user;
};

inline SignedInFolder signedInFolder(platform::runtime::MainLoop& loop, const std::filesystem::path& data,
                                     const std::function<void(User&)>& shape = {}) {
    namespace cloud = platform::cloud;
    SignedInFolder folder;
    AppServices& services = folder.services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::open(data / "settings.sqlite");
    folder.documents = cloud::SqliteDocumentStore::open(loop, data / "documents.sqlite");
    services.documents = folder.documents;
    services.notifications = std::make_shared<platform::observe::NotificationCenter>();
    auto auth = cloud::LocalAuthentication::open(data / "accounts.sqlite", loop.sharedClock());
    services.auth = auth;

    const cloud::Account account =
        platform::runtime::runBlocking(loop, auth->createAccount("ann@example.org", "ann-e2e-password"));
    folder.user = User::make(account.uid, *folder.documents);
    folder.user.firstName = "Ann";
    folder.user.lastName = "Lee";
    folder.user.email = "ann@example.org";
    if (shape) shape(folder.user);
    platform::runtime::runBlocking(loop, update(*folder.documents, folder.user, cloud::Write::replace));
    folder.store = AppStore::create(services);
    folder.store->currentUser.set(folder.user);
    return folder;
}

}  // namespace tovrenna

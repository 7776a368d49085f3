// Prepares a data folder for the app shell's browser road, with the app's own stores: a
// signed-in account remembered from an earlier launch, its "Users" document, the sentiment
// check-in pending in the notification centre, due a few seconds from now, and the daily
// reminder due as long again after it. Notification
// permission is left undecided, so the app asks the question in the page at launch.
//
// Usage: e2e_shell_fixture <empty data folder> <seconds until the check-in is due>
// Prints "CHECK-IN <seconds since 1970>" (when it is due) on success.

#include "SignedInFolder.h"
#include "Tovrenna/app/ScheduleNotification.h"
#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "platform/json/Value.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/notify/ScriptedAuthorizationPrompt.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
namespace cloud = platform::cloud;
namespace notify = platform::notify;
namespace runtime = platform::runtime;
using namespace tovrenna;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: e2e_shell_fixture <data folder> <seconds until the check-in>\n");
        return 2;
    }
    const fs::path data = argv[1];
    const int seconds = std::atoi(argv[2]);
    if (seconds < 1 || seconds > 3600) {
        std::fprintf(stderr, "e2e_shell_fixture: the delay must be 1 to 3600 seconds\n");
        return 2;
    }
    try {
        fs::create_directories(data);
        runtime::MainLoop loop{std::make_shared<runtime::SystemClock>()};
        auto clock = loop.sharedClock();

        SignedInFolder folder = signedInFolder(loop, data);
        AppServices& services = folder.services;
        services.settings->set(NewEntryModel::sentimentNotificationKey, true);
        services.settings->synchronize();

        // The check-in was scheduled while notifications were allowed; the permission is then
        // reset to undecided, as after a reinstall of the permission, so the app asks at launch.
        auto center = notify::LocalNotificationCenter::open(
            data / "notifications.json", clock, std::make_shared<notify::ScriptedAuthorizationPrompt>());
        center->setNotificationSettings({notify::AuthorizationStatus::authorized, notify::AuthorizationOptions::all()});
        const platform::Date due = clock->now() + std::chrono::seconds(seconds);
        platform::json::Object userInfo;
        userInfo.set(std::string(NewEntryModel::sentimentNotificationKey), true);
        ScheduleNotification(services, center)
            .schedule(std::string(localNotifications::sentiment.title), std::string(localNotifications::sentiment.body), due,
                      std::move(userInfo), false, std::string(localNotifications::sentiment.identifier));
        // The daily reminder falls due a while after the check-in, for the browser's own
        // notifications.
        ScheduleNotification(services, center)
            .schedule(std::string(localNotifications::reminder.title), std::string(localNotifications::reminder.body),
                      due + std::chrono::seconds(seconds), {}, true, std::string(localNotifications::reminder.identifier));
        loop.runUntilIdle();
        if (!center->nextFireDate(localNotifications::sentiment.identifier) ||
            !center->nextFireDate(localNotifications::reminder.identifier)) {
            std::fprintf(stderr, "e2e_shell_fixture: the check-in was not scheduled\n");
            return 1;
        }
        center->setNotificationSettings({notify::AuthorizationStatus::notDetermined, {}});
        std::printf("CHECK-IN %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(due.time_since_epoch()).count()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_shell_fixture: %s\n", e.what());
        return 1;
    }
}

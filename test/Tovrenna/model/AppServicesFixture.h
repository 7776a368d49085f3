#pragma once
// A loop on a manual clock with the real stores behind it (SQLite documents in memory, settings
// in memory), a capturing console, a notification centre and a scripted community client, as the
// store and the entry manager are given them in the app.

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/CommunityRecommendations.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/FaultInjectingDocumentStore.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/json/Codec.h"
#include "platform/json/Parser.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Calendar.h"
#include "platform/text/TimeZone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tovrenna::testing {

namespace cloud = platform::cloud;
namespace json = platform::json;
namespace runtime = platform::runtime;
namespace text = platform::text;
using platform::Date;
using namespace std::chrono_literals;

// A UTC date from its fields, for readable tables.
inline Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour} +
           minutes{minute} + seconds{second};
}

// Answers recommendation requests from a script: a reply, or an error thrown as the transport
// would. While held, requests wait until `release` answers them in order.
class ScriptedRecommendations final : public CommunityRecommendations {
public:
    using Reply = std::variant<json::Value, std::string>;  // a reply, or the text of a failure

    void reply(Reply next) { script_.push_back(std::move(next)); }
    void replyJSON(std::string_view text) { reply(json::parse(text)); }
    void hold(bool on) { holding_ = on; }
    void release() {
        auto waiting = std::move(held_);
        held_.clear();
        for (auto& resolver : waiting) answer(resolver);
    }
    const std::vector<std::string>& requests() const { return requests_; }

    runtime::Task<json::Value> recommend(std::string userID) override {
        requests_.push_back(userID);
        auto wait = runtime::suspendUntil<json::Value>([this](runtime::Resolver<json::Value> resolver) {
            if (holding_) {
                held_.push_back(resolver);
            } else {
                answer(resolver);
            }
        });
        co_return co_await wait;
    }

private:
    void answer(const runtime::Resolver<json::Value>& resolver) {
        if (script_.empty()) {
            resolver.reject(std::make_exception_ptr(std::runtime_error("no reply scripted")));
            return;
        }
        Reply next = std::move(script_.front());
        script_.pop_front();
        if (auto* value = std::get_if<json::Value>(&next)) {
            resolver.resolve(std::move(*value));
        } else {
            resolver.reject(std::make_exception_ptr(std::runtime_error(std::get<std::string>(next))));
        }
    }

    std::deque<Reply> script_;
    std::vector<std::string> requests_;
    std::vector<runtime::Resolver<json::Value>> held_;
    bool holding_ = false;
};

struct AppServicesFixture {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>(utc(2024, 3, 1, 12));
    runtime::MainLoop loop{clock};
    std::shared_ptr<cloud::SqliteDocumentStore> sqlite = cloud::SqliteDocumentStore::open(loop, ":memory:");
    std::shared_ptr<cloud::FaultInjectingDocumentStore> documents = cloud::FaultInjectingDocumentStore::create(loop, sqlite);
    std::shared_ptr<platform::settings::SettingsStore> settings = platform::settings::SettingsStore::inMemory();
    std::shared_ptr<platform::observe::NotificationCenter> notifications =
        std::make_shared<platform::observe::NotificationCenter>();
    std::shared_ptr<cloud::CapturingConsole> console = cloud::CapturingConsole::create();
    std::shared_ptr<ScriptedRecommendations> recommendations = std::make_shared<ScriptedRecommendations>();
    // Berlin, so tests cross midnights and daylight-saving changes away from UTC.
    text::TimeZone zone = *text::TimeZone::named("Europe/Berlin");
    text::Locale locale{"en_US"};

    text::Calendar calendar() const { return text::Calendar::gregorian(locale, zone); }

    AppServices services() {
        AppServices s;
        s.loop = &loop;
        s.settings = settings;
        s.documents = documents;
        s.notifications = notifications;
        s.console = console;
        s.recommendations = recommendations;
        s.calendar = [zone = zone, locale = locale] { return text::Calendar::gregorian(locale, zone); };
        s.locale = [locale = locale] { return locale; };
        s.appShortVersion = "1.4.2";
        return s;
    }

    template <class T>
    T run(runtime::Task<T> task) {
        return runtime::runBlocking(loop, std::move(task));
    }

    // Direct access to the stored documents, under the code being tested.
    void put(const std::string& collection, const std::string& id, json::Object data,
             cloud::Write mode = cloud::Write::replace) {
        run(sqlite->set(collection, id, std::move(data), mode));
    }
    std::optional<json::Object> stored(const std::string& collection, const std::string& id) {
        return run(sqlite->get(collection, id)).data;
    }
};

}  // namespace tovrenna::testing

#pragma once
// A reverse-geocoding service on 127.0.0.1 for tests and browser roads: it answers
// GET /reverse?lat=..&lon=..&format=jsonv2 the way the app's geocoder expects, with the answer
// the test set, and records every query as received.
//
//     test_support::LoopbackGeocoder geocoder{clock};
//     geocoder.answerPlace("Lyon", "France");           // {"address":{"city":"Lyon","country":"France"}}
//     geocoder.answer(200, "not json");                 // anything else
//     geocoder.setDelay(11s);                           // each answer first moves the manual clock on
//
// Thread rules: set answers before the client asks; the server runs on its own thread.

#include "platform/runtime/Clock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace test_support {

class LoopbackGeocoder {
public:
    // With a clock, setDelay moves it on before each answer: a service that took that long.
    explicit LoopbackGeocoder(std::shared_ptr<platform::runtime::ManualClock> clock = nullptr);
    ~LoopbackGeocoder();
    LoopbackGeocoder(const LoopbackGeocoder&) = delete;
    LoopbackGeocoder& operator=(const LoopbackGeocoder&) = delete;

    // "http://127.0.0.1:<port>", no trailing slash.
    std::string url() const;

    // The service's JSON for a place: the locality as "city" (or `localityKey`), and the country
    // when given.
    void answerPlace(const std::string& locality, const std::optional<std::string>& country,
                     const std::string& localityKey = "city");
    void answer(int status, std::string body);
    void setDelay(platform::Duration delay);

    // The raw query text of each lookup, oldest first.
    std::vector<std::string> queries() const;

private:
    std::shared_ptr<platform::runtime::ManualClock> clock_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_ = R"({"error":"Unable to geocode"})";
    platform::Duration delay_{};
    std::vector<std::string> queries_;
};

}  // namespace test_support

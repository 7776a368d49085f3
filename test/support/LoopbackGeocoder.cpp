/*
 * Answers GET /reverse on a loopback port with one stored status and body, the same for each
 * lookup until replaced, and keeps the query text it was asked with. The handler runs on the
 * server's side while a test calls the setters, so the answer, the delay and the queries share one
 * mutex. The port is bound before the listening thread starts, and destruction stops the server
 * before joining that thread.
 */
#include "test/support/LoopbackGeocoder.h"

#include "platform/json/Value.h"
#include "platform/json/Writer.h"

#include <httplib.h>

#include <stdexcept>

namespace test_support {

namespace json = platform::json;

LoopbackGeocoder::LoopbackGeocoder(std::shared_ptr<platform::runtime::ManualClock> clock)
    : clock_(std::move(clock)), server_(std::make_unique<httplib::Server>()) {
    server_->Get("/reverse", [this](const httplib::Request& req, httplib::Response& res) {
        int status;
        std::string body;
        platform::Duration delay;
        {
            // The answer is copied out under the lock, so the clock is moved on without holding
            // it.
            std::lock_guard lock(mutex_);
            auto question = req.target.find('?');
            queries_.push_back(question == std::string::npos ? std::string() : req.target.substr(question + 1));
            status = status_;
            body = body_;
            delay = delay_;
        }
        if (clock_ && delay > platform::Duration::zero()) clock_->advance(delay);
        res.status = status;
        res.set_content(body, "application/json");
    });
    server_->set_keep_alive_max_count(1);
    // Binding on the caller's thread makes url() valid once the constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the loopback geocoder");
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listenEnded_ = true;
    });
}

LoopbackGeocoder::~LoopbackGeocoder() {
    while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
    server_->stop();
    thread_.join();
}

std::string LoopbackGeocoder::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackGeocoder::answerPlace(const std::string& locality, const std::optional<std::string>& country,
                                   const std::string& localityKey) {
    // A null country leaves the key out rather than empty: "Lyon" alone gives an address of `city`
    // and `country_code`.
    json::Object address{{localityKey, locality}, {"country_code", "xx"}};
    if (country) address.set("country", *country);
    json::Object reply{{"place_id", 1}, {"display_name", locality}, {"address", std::move(address)}};
    answer(200, json::write(json::Value(std::move(reply))));
}

void LoopbackGeocoder::answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
}

void LoopbackGeocoder::setDelay(platform::Duration delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

std::vector<std::string> LoopbackGeocoder::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

}  // namespace test_support

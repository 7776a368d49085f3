#pragma once
// A speech-to-text service on 127.0.0.1 for the recording tests. It answers each recognition
// request with the next scripted reply, keeps the audio it was sent (decoded from the request),
// and can hold a reply back until the app has taken in other replies, so a test can make replies
// arrive in the reverse order of their requests without timing luck.
//
//     SpeechServer server;
//     server.script({SpeechServer::transcript("first "), SpeechServer::transcript("second")});
//     auto console = server.appConsole();     // give it to the SpeechRecognitionService
//
//     // Requests that run side by side may arrive in any order: answer and hold by content.
//     server.respond([&](const std::string& audio) { return audio == chunk1 ? one : two; });
//     server.holdWhile([&](const std::string& audio) { return audio == chunk1 ? 1 : 0; });
//     // the reply to chunk1 waits until the app has taken in one other reply
//
// Thread rules: the server answers on its own threads; configure it before the app sends, read
// what it received after the app has finished. A held reply gives up after ten seconds.

#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/Console.h"
#include "platform/json/Parser.h"
#include "platform/json/Value.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace recordingtest {

class SpeechServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
    };
    // A reply whose transcript is `text` (one result, one alternative).
    static Reply transcript(const std::string& text) {
        std::string quoted;
        for (char c : text) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        return Reply{200, R"({"results":[{"alternatives":[{"transcript":")" + quoted +
                              R"(","confidence":0.9}],"resultEndTime":"15s","languageCode":"en-us"}],)"
                              R"("totalBilledTime":"15s","requestId":"R"})"};
    }
    static Reply failure() { return Reply{503, "Service Unavailable"}; }

    static constexpr const char* path = "/v1/speech:recognize";

    SpeechServer() : server_(std::make_unique<httplib::Server>()) {
        server_->Post(path, [this](const httplib::Request& request, httplib::Response& response) {
            Reply reply = answer(request.body);
            response.status = reply.status;
            response.set_content(reply.body, reply.status == 200 ? "application/json" : "text/plain");
        });
        server_->set_keep_alive_max_count(1);
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind the speech server");
        thread_ = std::thread([this] {
            server_->listen_after_bind();
            listenEnded_ = true;
        });
    }
    ~SpeechServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
        server_->stop();
        thread_.join();
    }
    SpeechServer(const SpeechServer&) = delete;
    SpeechServer& operator=(const SpeechServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Request i (in arrival order) gets replies[i]; the last one repeats.
    void script(std::vector<Reply> replies) {
        std::lock_guard lock(mutex_);
        replies_ = std::move(replies);
    }
    // Answers each request by its audio instead of its place in line.
    void respond(std::function<Reply(const std::string& audio)> responder) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }
    // A request is answered only once the app has taken in as many replies as `hold` says for
    // its audio (0: at once).
    void holdWhile(std::function<int(const std::string& audio)> hold) {
        std::lock_guard lock(mutex_);
        hold_ = std::move(hold);
    }
    // A console for the speech client: it tells the server each time the app took in a reply.
    std::shared_ptr<platform::cloud::Console> appConsole() { return std::make_shared<AppConsole>(*this); }

    // The audio of each request, in arrival order.
    std::vector<std::string> audios() const {
        std::lock_guard lock(mutex_);
        return audios_;
    }
    std::size_t requestCount() const { return audios().size(); }

private:
    struct AppConsole final : platform::cloud::Console {
        explicit AppConsole(SpeechServer& s) : server(s) {}
        void print(std::string line) override {
            if (line.rfind("SPEACH TO TEXT RESPONSE", 0) == 0) server.appReceivedReply();
        }
        SpeechServer& server;
    };

    void appReceivedReply() {
        {
            std::lock_guard lock(mutex_);
            ++appReceived_;
        }
        changed_.notify_all();
    }

    static std::string decodeBase64(const std::string& text) {
        std::string out(text.size() / 4 * 3 + 3, '\0');
        int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        if (n < 0) throw std::runtime_error("bad base64");
        std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
        out.resize(static_cast<std::size_t>(n) - padding);
        return out;
    }

    Reply answer(const std::string& body) {
        std::string audio;
        try {
            platform::json::Value request = platform::json::parse(body);
            audio = decodeBase64(request.asObject().find("audio")->asObject().find("content")->asString());
        } catch (const std::exception&) {
            return Reply{400, "{}"};
        }
        std::unique_lock lock(mutex_);
        const std::size_t index = audios_.size();
        audios_.push_back(std::move(audio));
        if (hold_) {
            const int wanted = hold_(audios_.back());
            changed_.wait_for(lock, std::chrono::seconds{10}, [&] { return stopping_ || appReceived_ >= wanted; });
        }
        if (responder_) return responder_(audios_[index]);
        if (replies_.empty()) return Reply{404, ""};
        return replies_[std::min(index, replies_.size() - 1)];
    }

    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    int appReceived_ = 0;
    std::vector<Reply> replies_;
    std::function<Reply(const std::string&)> responder_;
    std::function<int(const std::string&)> hold_;
    std::vector<std::string> audios_;
};

}  // namespace recordingtest

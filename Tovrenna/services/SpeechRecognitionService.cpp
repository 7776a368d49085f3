/*
 * Turns a chunk of recorded audio into a JSON request for the speech service and decodes the
 * reply. recognize builds the request straight away, reading address and key from the current
 * ServiceConfig, and hands either the request or the exception from building it to the perform
 * coroutine, which fetches, logs the size and decodes. Between calls the service keeps just the
 * sample rate and the console.
 */
#include "Tovrenna/services/SpeechRecognitionService.h"

#include "Tovrenna/services/ServiceConfig.h"
#include "platform/json/Codec.h"
#include "platform/json/Writer.h"
#include "platform/net/HttpClient.h"
#include "platform/net/URLEncoding.h"
#include "platform/runtime/Libcrypto.h"

#include <openssl/evp.h>

#include <chrono>
#include <exception>
#include <optional>

namespace tovrenna {

using platform::runtime::libcrypto;  // loaded the first time this file needs it

namespace json = platform::json;
namespace net = platform::net;
namespace runtime = platform::runtime;

namespace {

// Standard Base64 with padding and no line breaks.
std::string base64(const std::string& bytes) {
    // Three input bytes become four characters, rounded up, plus one for the terminating zero that
    // EVP_EncodeBlock writes: 4 bytes give 4 * 2 + 1 = 9, of which 8 are reported as written, and
    // the resize below drops the zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int written = libcrypto().EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                              reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

net::Request recognitionRequest(const std::string& audio, int sampleRate) {
    auto config = ServiceConfig::current();
    const std::string& base = config->require(ServiceSetting::speechBaseURL);
    const std::string& key = config->require(ServiceSetting::cloudAPIKey);

    json::Object body{
        {"config", json::Object{{"encoding", "LINEAR16"},
                                {"sampleRateHertz", sampleRate},
                                {"languageCode", "en-US"},
                                {"maxAlternatives", 30},
                                {"alternativeLanguageCodes", json::Array{"en-GB", "zh", "en-IN", "es-US", "ru"}},
                                {"enableWordTimeOffsets", true},
                                {"enableAutomaticPunctuation", true}}},
        {"audio", json::Object{{"content", base64(audio)}}},
    };
    net::Request request;
    request.method = net::Method::post;
    request.url = net::joinURL(base, "/v1/speech:recognize") + "?key=" + net::percentEncodeQueryComponent(key);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = json::write(json::Value(std::move(body)));
    request.timeout = std::chrono::seconds{60};
    return request;
}

// Takes its arguments by value because the coroutine outlives the call to recognize. With error
// set, request is empty, so the rethrow must come before it is dereferenced.
runtime::Task<SpeechToTextResponse> perform(std::optional<net::Request> request, std::exception_ptr error,
                                            std::shared_ptr<platform::cloud::Console> console) {
    if (error) std::rethrow_exception(error);
    net::Response response = co_await net::HttpClient::shared().fetch(std::move(*request));
    // The reply holds the user's words: its size is all the log gets.
    if (console) console->print("SPEACH TO TEXT RESPONSE  " + std::to_string(response.body.size()) + " bytes");
    co_return json::decodeJSON<SpeechToTextResponse>(response.body);
}

}  // namespace

std::shared_ptr<SpeechRecognitionService> SpeechRecognitionService::shared() {
    static std::shared_ptr<SpeechRecognitionService> instance = create();
    return instance;
}

std::shared_ptr<SpeechRecognitionService> SpeechRecognitionService::create(std::shared_ptr<platform::cloud::Console> console) {
    return std::shared_ptr<SpeechRecognitionService>(new SpeechRecognitionService(std::move(console)));
}

// A plain function, not a coroutine, so the sample rate is read at the call and not at the await.
// perform gets its own copy of console_ and no pointer to the service, so the service may be
// destroyed while a reply is pending.
runtime::Task<SpeechToTextResponse> SpeechRecognitionService::recognize(std::string audio) {
    std::optional<net::Request> request;
    std::exception_ptr error;
    try {
        request = recognitionRequest(audio, sampleRate_);
    } catch (...) {
        error = std::current_exception();
    }
    return perform(std::move(request), error, console_);
}

}  // namespace tovrenna

#pragma once
// Speech to text: sends one chunk of recorded speech (raw 16-bit little-endian mono PCM at
// `sampleRate()` hertz) to the speech service and hands back its decoded reply.
//
//     auto service = SpeechRecognitionService::shared();
//     service->setSampleRate(16000);
//     std::string text = (co_await service->recognize(chunk)).transcript();
//
// Each call builds its request at once, with the sample rate of that moment; several calls may
// be in flight together and each gets its own reply. The address carries the cloud API key in its
// query, so neither the address nor the reply's text is ever printed.
//
// Thread rules: a main-loop object; call and await on the loop.

#include "Tovrenna/services/SpeechToTextResponse.h"
#include "platform/cloud/Console.h"
#include "platform/runtime/Task.h"

#include <memory>
#include <string>

namespace tovrenna {

class SpeechRecognitionService {
public:
    // The app's one instance, made on first use.
    static std::shared_ptr<SpeechRecognitionService> shared();
    static std::shared_ptr<SpeechRecognitionService> create(std::shared_ptr<platform::cloud::Console> console = nullptr);

    int sampleRate() const { return sampleRate_; }
    void setSampleRate(int hertz) { sampleRate_ = hertz; }
    void setConsole(std::shared_ptr<platform::cloud::Console> console) { console_ = std::move(console); }

    // The decoded reply, whatever the HTTP status. Throws platform::net::NetworkError for a
    // transport failure, platform::json::DecodingError for a reply of another shape (an error
    // object included), MissingSettingError when the address or key is not set.
    platform::runtime::Task<SpeechToTextResponse> recognize(std::string audio);

private:
    explicit SpeechRecognitionService(std::shared_ptr<platform::cloud::Console> console) : console_(std::move(console)) {}

    int sampleRate_ = 16000;
    std::shared_ptr<platform::cloud::Console> console_;
};

}  // namespace tovrenna

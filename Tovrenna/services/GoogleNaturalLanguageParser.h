#pragma once
// Sentiment of a journal entry's text from the language service: the score and the magnitude,
// each rounded to one decimal and given as text ("0.3", "-0.0", "1.0").
//
//     GoogleNaturalLanguageParser parser(GoogleNaturalLanguageParser::sentimentURL(), console);
//     auto [score, magnitude] = co_await parser.analyzeSentiment(text);
//
// Never fails: a request that does not complete gives ("0", "0"); a reply without a sentiment
// gives zero in the one-decimal form. The address carries the cloud API key, and the text is
// the user's, so neither is printed (nor the reply), only their sizes.
//
// One parser per analysis; call and await on the main loop. The parser may go away while its
// analysis runs: the task keeps what it needs.

#include "platform/cloud/Console.h"
#include "platform/runtime/Task.h"

#include <memory>
#include <string>
#include <utility>

namespace tovrenna {

class GoogleNaturalLanguageParser {
public:
    // The language service's sentiment address with the key; throws MissingSettingError.
    static std::string sentimentURL();

    explicit GoogleNaturalLanguageParser(std::string googleURL,
                                         std::shared_ptr<platform::cloud::Console> console = nullptr)
        : googleURL_(std::move(googleURL)), console_(std::move(console)) {}

    // (score text, magnitude text).
    platform::runtime::Task<std::pair<std::string, std::string>> analyzeSentiment(std::string text) const;

private:
    std::string googleURL_;
    std::shared_ptr<platform::cloud::Console> console_;
};

// Rounded to one decimal, halves away from zero: 0.25 -> 0.3, -0.25 -> -0.3, -0.04 -> -0.0.
double roundedToTenth(double value);
// The shortest text that reads back as the same double, keeping ".0" on whole numbers and the
// sign of a negative zero: "0.3", "1.0", "-0.0".
std::string sentimentText(double value);

}  // namespace tovrenna

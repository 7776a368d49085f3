#pragma once
// The two classification functions that read a journal entry's text: emoji scores for every row
// of the emoji table, and emotion/topic labels. Both are GETs whose only query member is the text.
//
//     json::Value r = co_await APIManager::request(EmojiEndPoint::emojiFromCloudAPI(transcript));
//     if (auto scores = emojiPredictionScores(r)) ...
//
// The text is percent-encoded so that only unreserved characters stay as they are: "&", "=",
// "+", "/", "?" and "#" in what the user said reach the function as text, never as URL structure.
//
// A plain value; `endPoint()` throws MissingSettingError when the base address is not set.

#include "Tovrenna/services/EndPoint.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::json {
class Value;
}

namespace tovrenna {

class EmojiEndPoint {
public:
    enum class Function { emojiFromCloudAPI, emotionsAndTopics };

    static EmojiEndPoint emojiFromCloudAPI(std::string text) { return EmojiEndPoint(Function::emojiFromCloudAPI, std::move(text)); }
    static EmojiEndPoint emotionsAndTopics(std::string text) { return EmojiEndPoint(Function::emotionsAndTopics, std::move(text)); }

    EmojiEndPoint(Function function, std::string text) : function_(function), text_(std::move(text)) {}

    Function function() const { return function_; }
    const std::string& text() const { return text_; }
    EndPoint endPoint() const;

    bool operator==(const EmojiEndPoint&) const = default;

private:
    Function function_;
    std::string text_;
};

// The first list of "predictions" in an emoji reply: one score per emoji-table row. Nothing when
// the member is missing, empty, or not a list of lists of numbers.
std::optional<std::vector<double>> emojiPredictionScores(const platform::json::Value& reply);

}  // namespace tovrenna

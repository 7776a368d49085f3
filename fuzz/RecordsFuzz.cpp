// Records decoded from documents and replies. The first byte picks the record kind and the form;
// the rest is JSON text (replies, values kept as text) or the stored binary form (documents).
// Every way of decoding the same input must agree: refused by all with a DecodingError, or the
// same record from all. A decoded record encodes to a form that decodes to the same encoding.

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzValues.h"
#include "Tovrenna/journal/EntryDetailDestination.h"
#include "Tovrenna/model/AppVersion.h"
#include "Tovrenna/model/EmojiPredictions.h"
#include "Tovrenna/model/GratitudeHour.h"
#include "Tovrenna/model/GratitudeVoicemail.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/NotificationPreference.h"
#include "Tovrenna/model/PredictionScores.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/model/VoiceAnalysisData.h"
#include "Tovrenna/services/EmotionsAndTopicsResponse.h"
#include "Tovrenna/services/SpeechToTextResponse.h"
#include "Tovrenna/services/VoiceAnalysisResponse.h"
#include "platform/cloud/ValueCodec.h"
#include "platform/json/Codec.h"
#include "platform/json/Parser.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cloud = platform::cloud;
namespace json = platform::json;
using namespace tovrenna;

namespace {

template <class T>
std::optional<T> attempt(auto decode) {
    try {
        return decode();
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

template <class T>
json::Value encoded(const T& record, json::Form form) {
    return json::encode(record, form);
}

// JSON text: the lazy reader and the reader of a parsed Value agree; the text the record writes
// reads back to the same text.
template <class T>
void fromText(std::string_view text) {
    const std::optional<T> lazy = attempt<T>([&] { return json::decodeJSON<T>(text); });
    std::optional<json::Value> parsed;
    try {
        parsed = json::parse(text);
    } catch (const json::ParseError&) {
    }
    const std::optional<T> whole =
        parsed ? attempt<T>([&] { return json::decode<T>(*parsed, json::Form::json); }) : std::nullopt;
    FUZZ_CHECK(lazy.has_value() == whole.has_value());
    if (!lazy) return;
    FUZZ_CHECK(fuzz::identical(encoded(*lazy, json::Form::json), encoded(*whole, json::Form::json)));
    const std::string written = json::encodeJSON(*lazy);
    const std::optional<T> back = attempt<T>([&] { return json::decodeJSON<T>(written); });
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(json::encodeJSON(*back) == written);
}

// The stored binary form: from the member index, from the object and from the value alike.
template <class T>
void fromDocument(std::string_view bytes) {
    cloud::EncodedDocument indexed;
    if (!indexed.read(bytes)) return;
    const json::Object object = *cloud::decodeDocument(bytes);
    const std::optional<T> fields = attempt<T>([&] { return json::decodeFields<T>(indexed); });
    const std::optional<T> members = attempt<T>([&] { return json::decodeObject<T>(object); });
    const std::optional<T> value = attempt<T>([&] { return json::decode<T>(json::Value(object)); });
    FUZZ_CHECK(fields.has_value() == members.has_value());
    FUZZ_CHECK(fields.has_value() == value.has_value());
    if (!fields) return;
    const json::Value stored = encoded(*fields, json::Form::document);
    FUZZ_CHECK(fuzz::identical(stored, encoded(*members, json::Form::document)));
    FUZZ_CHECK(fuzz::identical(stored, encoded(*value, json::Form::document)));
    const std::optional<T> back = attempt<T>([&] { return json::decode<T>(stored); });
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(fuzz::identical(encoded(*back, json::Form::document), stored));
}

template <class T>
void decodeEither(bool binary, std::string_view rest) {
    if (binary)
        fromDocument<T>(rest);
    else
        fromText<T>(rest);
}

// Scores are read leniently, field by field, and never refused; their totals are exact.
void scores(std::string_view bytes) {
    const std::optional<json::Object> object = cloud::decodeDocument(bytes);
    if (!object) return;
    const PredictionScores read = PredictionScores::fromDocument("id", *object, platform::Date{});
    const PredictionScores again = PredictionScores::fromDocument("id", read.toDictionary(), platform::Date{});
    FUZZ_CHECK(again == read);
    const std::string text = scoreText(read.values);
    FUZZ_CHECK(!text.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool binary = data[0] & 0x80;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] & 0x7F) {
        case 0: decodeEither<User>(binary, rest); break;
        case 1: decodeEither<JournalEntry>(binary, rest); break;
        case 2: decodeEither<GratitudeHour>(binary, rest); break;
        case 3: decodeEither<GratitudeVoicemail>(binary, rest); break;
        case 4: decodeEither<AppVersion>(binary, rest); break;
        case 5: decodeEither<EmojiPredictions>(binary, rest); break;
        case 6: decodeEither<NotificationPreference>(binary, rest); break;
        case 7: decodeEither<SpeechToTextResponse>(binary, rest); break;
        case 8: decodeEither<EmotionsAndTopicsResponse>(binary, rest); break;
        case 9: decodeEither<VoiceAnalysisResponse>(binary, rest); break;
        case 10: decodeEither<entryDetail::DepressionTest>(binary, rest); break;
        case 11: decodeEither<entryDetail::AnxietyTest>(binary, rest); break;
        case 12: scores(rest); break;
        default: break;
    }
    return 0;
}

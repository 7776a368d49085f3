/*
 * Checks that records described by a key map convert to and from JSON, both as text and as an
 * in-memory document, and that bad input is refused with an exact path. One sample entry, covering
 * many member types, is paired with its expected text, and most tests change a single member of
 * one or the other. Failing input goes through a helper that repeats the decode by every other
 * route and demands the same error. The two forms differ in their dates: documents hold
 * timestamps, while JSON text holds ISO dates in whole seconds.
 */
#include "platform/json/Codec.h"
#include "platform/json/Keys.h"
#include "platform/json/Parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace json = platform::json;
using json::Array;
using json::Form;
using json::Object;
using json::Value;
using platform::Date;

namespace sample {

enum class Mood { calm, tense };
// Used in both directions: encoding looks up the name and decoding looks up the value. Anything
// not listed fails either way, such as the text "angry" or a Mood cast from 9.
inline constexpr json::EnumName<Mood> moodNames[] = {{Mood::calm, "calm"}, {Mood::tense, "tense"}};

// The values leave a gap on purpose of the tests: 2 and 3 lie between low and high but are still
// refused, because membership in levels decides, not the range.
enum class Level : int { low = 1, high = 5 };
inline constexpr Level levels[] = {Level::low, Level::high};

}  // namespace sample

template <>
struct platform::json::Codec<sample::Mood> : platform::json::StringEnumCodec<sample::Mood, sample::moodNames> {};
template <>
struct platform::json::Codec<sample::Level> : platform::json::IntegerEnumCodec<sample::Level, sample::levels> {};

namespace sample {

// An empty latitude leaves its key out, whereas 0.0 is written, so the two stay distinct after a
// round trip.
struct Place {
    std::string name;
    std::optional<double> latitude;
    bool operator==(const Place&) const = default;
};

void describe(json::Keys<Place>& k) {
    k.required("Name", &Place::name);
    k.optional("Latitude", &Place::latitude);
}

// The defaulted equality compares every member, so one comparison in a test covers the whole
// record. A new member needs a line in describe too, or it would be lost in a round trip.
struct Entry {
    std::string id;
    std::string text;
    bool isNotes = false;
    std::int64_t count = 0;
    int small = 0;
    double score = 0;
    Date createdAt;
    std::optional<Date> updatedAt;
    std::vector<std::string> emotions;
    std::optional<bool> isAlertShown;
    std::optional<Place> place;
    std::vector<Place> visits;
    std::map<std::string, int> tallies;
    Value extra;
    Mood mood = Mood::calm;
    std::optional<Level> level;
    bool operator==(const Entry&) const = default;
};

// The order of these calls is the order of keys in the output, and sampleJSON and the key list in
// the document test both depend on it. With several keys missing, it also settles which is
// reported: {} fails on "ID".
void describe(json::Keys<Entry>& k) {
    k.required("ID", &Entry::id);
    k.required("Text", &Entry::text);
    k.required("IsNotes", &Entry::isNotes);
    k.required("Count", &Entry::count);
    k.required("Small", &Entry::small);
    k.required("Score", &Entry::score);
    k.required("CreatedAt", &Entry::createdAt);
    k.optional("UpdatedAt", &Entry::updatedAt);
    k.required("Emotions", &Entry::emotions);
    k.optional("IsAlertShown", &Entry::isAlertShown);
    k.optional("Place", &Entry::place);
    k.required("Visits", &Entry::visits);
    k.required("Tallies", &Entry::tallies);
    k.required("Extra", &Entry::extra);
    k.required("Mood", &Entry::mood);
    k.optional("Level", &Entry::level);
}

// 2024-03-05T14:07:09Z, a whole second, so it passes through ISO text unchanged.
const Date created{std::chrono::seconds{1'709'647'629}};

// Builds a fresh entry on each call, so a test may change its copy freely. updatedAt stays empty,
// which is why sampleJSON has no "UpdatedAt".
Entry sampleEntry() {
    Entry e;
    e.id = "e1";
    // The UTF-8 bytes of the leaf symbol, which the writer must put into the text as they are, not
    // as an escape.
    e.text = "Walked by the river \xF0\x9F\x8C\xBF";
    e.isNotes = true;
    // The largest 64-bit value can't be held exactly by a double, so a detour through floating
    // point would show.
    e.count = std::numeric_limits<std::int64_t>::max();
    e.small = -3;
    e.score = 0.25;
    e.createdAt = created;
    e.emotions = {"Calm", "Joy"};
    // A set false must be written, unlike an empty optional.
    e.isAlertShown = false;
    e.place = Place{"Park", 51.5};
    e.visits = {Place{"Home", std::nullopt}, Place{"Work", 0.0}};
    // Filled with "b" first, but std::map iterates in key order, so the text has "a" before "b".
    e.tallies = {{"b", 2}, {"a", 1}};
    e.extra = Object{{"free", Array{1, "form", nullptr}}};
    e.mood = Mood::tense;
    e.level = Level::high;
    return e;
}

// The same entry as JSON text, keys in key-map order, dates as ISO text.
constexpr const char* sampleJSON =
    R"({"ID":"e1","Text":"Walked by the river 🌿","IsNotes":true,"Count":9223372036854775807,"Small":-3,)"
    R"("Score":0.25,"CreatedAt":"2024-03-05T14:07:09Z","Emotions":["Calm","Joy"],"IsAlertShown":false,)"
    R"("Place":{"Name":"Park","Latitude":51.5},"Visits":[{"Name":"Home"},{"Name":"Work","Latitude":0.0}],)"
    R"("Tallies":{"a":1,"b":2},"Extra":{"free":[1,"form",null]},"Mood":"tense","Level":5})";

// A custom codec that parses text embedded in a member, as a codec for a stored JSON string would.
struct Embedded {
    Value inner;
    bool operator==(const Embedded&) const = default;
};

}  // namespace sample

template <>
struct platform::json::Codec<sample::Embedded> {
    // The inner value becomes a JSON string inside the outer JSON: {"inner":[1,2]} is stored as
    // quoted text, not as a nested object.
    static Value encode(const sample::Embedded& e, Form) { return Value(json::write(e.inner)); }
    static sample::Embedded decode(const Value& value, Form, CodingPath&) {
        // Starts a second parse while the enclosing record may still be half read.
        return sample::Embedded{json::parse(value.asString())};
    }
};

namespace sample {

// The embedded member sits in the middle so that "After" is still unread when the nested parse
// runs.
struct Holder {
    std::string before;
    Embedded embedded;
    std::string after;
    bool operator==(const Holder&) const = default;
};

void describe(json::Keys<Holder>& k) {
    k.required("Before", &Holder::before);
    k.required("Embedded", &Holder::embedded);
    k.required("After", &Holder::after);
}

}  // namespace sample

using sample::Entry;

namespace {

std::vector<std::string> keysOf(const Object& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object)
        keys.push_back(key);
    return keys;
}

// Returns the error text from decoding straight from text, or "decoded" if that succeeds, which
// matches no expected message. After a failure it repeats the decode by the other routes and adds
// a test failure if one succeeds or reports a different text or path.
std::string decodeFailure(const std::string& text) {
    try {
        json::decodeJSON<Entry>(text);
    } catch (const json::DecodingError& error) {
        // The Value, Object and field-source paths must report exactly what the direct path reports.
        auto expectSame = [&](auto decode) {
            try {
                decode();
                ADD_FAILURE() << "decoded";
            } catch (const json::DecodingError& again) {
                EXPECT_STREQ(again.what(), error.what());
                EXPECT_EQ(again.codingPath, error.codingPath);
            }
        };
        // Parses the same text again, so callers must pass well-formed JSON; malformed text would
        // throw out of this helper.
        const Value parsed = json::parse(text);
        expectSame([&] { json::decode<Entry>(parsed, Form::json); });
        // The two field-based routes need an object, so "[]" and "null" are checked through the
        // Value route alone.
        if (const Object* object = parsed.getIf<Object>()) {
            expectSame([&] { json::decodeObject<Entry>(*object, Form::json); });
            json::ObjectFields fields(*object);
            expectSame([&] { json::decodeFields<Entry>(fields, Form::json); });
        }
        return error.what();
    }
    return "decoded";
}

// sampleJSON with one member replaced (or removed when `replacement` is null).
std::string withMember(std::string_view key, const char* replacement) {
    Object o = json::parseObject(sample::sampleJSON);
    if (replacement)
        o.set(std::string(key), json::parse(replacement));
    else
        o.erase(key);
    return json::write(o);
}

}  // namespace

TEST(Codec, DocumentFormKeepsKeyOrderTimestampsAndLeavesEmptyOptionalsOut) {
    Entry e = sample::sampleEntry();
    e.isAlertShown.reset();
    // Sets the optional that the sample leaves empty and adds half a second, which a format
    // limited to whole seconds would lose.
    e.updatedAt = sample::created + std::chrono::milliseconds{1500};
    const Object doc = json::encodeObject(e);

    // "UpdatedAt" now appears in its key-map position, and "IsAlertShown" is gone because it was
    // reset.
    EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"ID", "Text", "IsNotes", "Count", "Small", "Score", "CreatedAt",
                                                     "UpdatedAt", "Emotions", "Place", "Visits", "Tallies", "Extra",
                                                     "Mood", "Level"}));
    // The date is stored as a timestamp value, not as text.
    EXPECT_EQ(*doc.find("CreatedAt"), Value(sample::created));
    EXPECT_EQ(*doc.find("Visits"), Value(Array{Object{{"Name", "Home"}}, Object{{"Name", "Work"}, {"Latitude", 0.0}}}));
    EXPECT_EQ(*doc.find("Mood"), Value("tense"));
    EXPECT_EQ(*doc.find("Level"), Value(5));
    // Sub-second time survives the document form.
    EXPECT_EQ(json::decode<Entry>(doc), e);
    EXPECT_EQ(json::decode<Entry>(Value(doc)), e);  // the moving path
    EXPECT_EQ(json::decodeObject<Entry>(doc), e);
    json::ObjectFields fields(doc);
    EXPECT_EQ(json::decodeFields<Entry>(fields), e);
    Entry inPlace;
    // Reads the same fields a second time, this time into an existing entry, so the first read
    // must not have used them up.
    json::decodeFields(fields, inPlace);
    EXPECT_EQ(inPlace, e);
}

TEST(Codec, JsonFormWritesIsoDatesAndReadsItsOwnText) {
    const Entry e = sample::sampleEntry();
    // An exact comparison, which also fixes the key order and the way numbers are written.
    EXPECT_EQ(json::encodeJSON(e), sample::sampleJSON);
    EXPECT_EQ(json::decodeJSON<Entry>(sample::sampleJSON), e);
    EXPECT_EQ(json::decode<Entry>(json::parse(sample::sampleJSON), Form::json), e);

    Entry fractional = e;
    // Almost a full second, to tell cutting off from rounding: 14:07:09.999 must come back as
    // 14:07:09, not 14:07:10.
    fractional.createdAt += std::chrono::milliseconds{999};
    EXPECT_EQ(json::decodeJSON<Entry>(json::encodeJSON(fractional)).createdAt, sample::created);
}

TEST(Codec, MissingOrNullOptionalsDecodeEmptyAndUnknownKeysAreIgnored) {
    // Covers both ways for an optional to be empty: "Place" is missing, while "IsAlertShown" and
    // "Level" are present but null.
    Object o = json::parseObject(sample::sampleJSON);
    o.erase("Place");
    o.set("IsAlertShown", Value());
    o.set("Level", Value());
    o.set("SomethingNew", Object{{"x", Array{1, 2}}});
    o.set("AnotherOne", "?");
    const std::string text = json::write(o);
    // Runs the same checks on the text route and the Value route.
    for (const Entry& decoded : {json::decodeJSON<Entry>(text), json::decode<Entry>(o, Form::json)}) {
        EXPECT_EQ(decoded.place, std::nullopt);
        EXPECT_EQ(decoded.isAlertShown, std::nullopt);
        EXPECT_EQ(decoded.level, std::nullopt);
        EXPECT_EQ(decoded.id, "e1");
    }
}

// Each row breaks one member; the whole record fails, naming the member's path.
TEST(Codec, AnyBadMemberFailsTheWholeRecordWithItsPath) {
    struct Case {
        const char* key;
        const char* replacement;  // null removes the key
        const char* message;
    };
    // Several rows sit on a boundary. 9223372036854775808 is one more than a signed 64-bit integer
    // can hold, so it is reported as a number, not an integer. 3000000000 is a valid integer but
    // too large for an int, so it gets the range message. A number is not accepted as a boolean,
    // even 1.
    for (const Case& c : {
             Case{"Text", nullptr, "Text: required key not found"},
             Case{"Text", "null", "Text: expected string, found null"},
             Case{"Text", "42", "Text: expected string, found integer"},
             Case{"IsNotes", "\"yes\"", "IsNotes: expected boolean, found string"},
             Case{"IsNotes", "1", "IsNotes: expected boolean, found integer"},
             Case{"Count", "2.5", "Count: expected integer, found number"},
             Case{"Count", "\"2\"", "Count: expected integer, found string"},
             Case{"Count", "9223372036854775808", "Count: expected integer, found number"},
             Case{"Small", "3000000000", "Small: integer 3000000000 out of range"},
             Case{"Score", "\"0.5\"", "Score: expected number, found string"},
             Case{"CreatedAt", "\"2024-13-01T00:00:00Z\"",
                  "CreatedAt: expected ISO-8601 date text, found \"2024-13-01T00:00:00Z\""},
             Case{"CreatedAt", "1709647629", "CreatedAt: expected ISO-8601 date text, found integer"},
             Case{"UpdatedAt", "\"yesterday\"", "UpdatedAt: expected ISO-8601 date text, found \"yesterday\""},
             Case{"Emotions", "[\"Calm\",\"Joy\",7]", "Emotions[2]: expected string, found integer"},
             Case{"Emotions", "\"Calm, Joy\"", "Emotions: expected array, found string"},
             Case{"IsAlertShown", "\"no\"", "IsAlertShown: expected boolean, found string"},
             Case{"Place", "{\"Latitude\":1}", "Place.Name: required key not found"},
             Case{"Place", "{\"Name\":\"x\",\"Latitude\":\"north\"}", "Place.Latitude: expected number, found string"},
             Case{"Place", "[]", "Place: expected object, found array"},
             Case{"Visits", "[{\"Name\":\"a\"},{\"Latitude\":1}]", "Visits[1].Name: required key not found"},
             Case{"Tallies", "{\"a\":1,\"b\":1.5}", "Tallies.b: expected integer, found number"},
             Case{"Mood", "\"angry\"", "Mood: unknown case \"angry\""},
             Case{"Mood", "0", "Mood: expected string, found integer"},
             Case{"Level", "3", "Level: unknown case 3"},
         }) {
        // A null pointer can't be appended to a string, so a removed key gets a label of its own.
        SCOPED_TRACE(std::string(c.key) + " = " + (c.replacement ? c.replacement : "(removed)"));
        EXPECT_EQ(decodeFailure(withMember(c.key, c.replacement)), c.message);
    }
}

TEST(Codec, DecodingErrorCarriesThePathAsElements) {
    try {
        json::decodeJSON<Entry>(withMember("Visits", "[{\"Name\":\"a\"},{\"Name\":\"b\",\"Latitude\":true}]"));
        FAIL();
    } catch (const json::DecodingError& error) {
        // The index is an element of its own here, although the message text would join it to the
        // name before it, as in "Visits[1].Latitude".
        EXPECT_EQ(error.codingPath, (std::vector<std::string>{"Visits", "[1]", "Latitude"}));
        EXPECT_EQ(error.description, "expected number, found boolean");
    }
}

TEST(Codec, NumbersWidenOnlyWithoutLoss) {
    const Entry e = json::decodeJSON<Entry>(withMember("Score", "2"));
    EXPECT_EQ(e.score, 2.0);
    // A number with a fraction part of zero is accepted as an integer, while 2.5 in the table
    // above is refused.
    EXPECT_EQ(json::decodeJSON<Entry>(withMember("Count", "3.0")).count, 3);
    // Exactly -2^63, the lowest 64-bit value, so the range check must include its lower end.
    EXPECT_EQ(json::decodeJSON<Entry>(withMember("Count", "-9.2233720368547758e18")).count,
              std::numeric_limits<std::int64_t>::min());
    // The literal rounds to 2^64 as a double, so half of it is exactly 2^63: too large for a
    // signed 64-bit integer but within the unsigned range.
    EXPECT_EQ(json::decode<std::uint64_t>(Value(18446744073709551615.0 / 2)), 9223372036854775808ull);
    // A negative value must be refused, not wrapped round to a large unsigned one.
    EXPECT_THROW(json::decode<unsigned>(Value(-1)), json::DecodingError);
}

TEST(Codec, DatesAreStrictAboutTheirForm) {
    Object doc = json::encodeObject(sample::sampleEntry());
    // Valid ISO text, but put into the document form, which accepts timestamps and does not parse
    // strings as dates.
    doc.set("CreatedAt", "2024-03-05T14:07:09Z");
    try {
        json::decode<Entry>(doc);
        FAIL();
    } catch (const json::DecodingError& error) {
        EXPECT_STREQ(error.what(), "CreatedAt: expected timestamp, found string");
    }
    // An offset or a fraction is fine in text.
    const Entry e = json::decodeJSON<Entry>(withMember("CreatedAt", "\"2024-03-05T16:07:09.5+02:00\""));
    // 16:07:09.5 at +02:00 is 14:07:09.5 in UTC, half a second after created. The fraction is kept
    // on reading, even though writing drops it.
    EXPECT_EQ(e.createdAt, sample::created + std::chrono::milliseconds{500});
}

TEST(Codec, TopLevelMustFitTheType) {
    // At the top there is no member to name, so the message has no path in front.
    EXPECT_EQ(decodeFailure("[]"), "expected object, found array");
    EXPECT_EQ(decodeFailure("null"), "expected object, found null");
    try {
        // The text breaks off after a key. Malformed JSON is also reported as a DecodingError, so
        // callers have one type to catch for both kinds of failure.
        json::decodeJSON<Entry>("{\"ID\":");
        FAIL();
    } catch (const json::DecodingError& error) {
        EXPECT_TRUE(error.codingPath.empty());
        // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
        // the parser's own wording open.
        EXPECT_EQ(std::string(error.what()).rfind("invalid JSON: ", 0), 0u) << error.what();
    }
}

TEST(Codec, DecodesContainersOfRecordsAtTheTop) {
    const std::string list = std::string("[") + sample::sampleJSON + "," + sample::sampleJSON + "]";
    EXPECT_EQ(json::decodeJSON<std::vector<Entry>>(list).size(), 2u);
    // A top-level null gives an empty optional, while for a plain Entry it is an error.
    EXPECT_EQ(json::decodeJSON<std::optional<Entry>>("null"), std::nullopt);
    EXPECT_EQ(json::decodeJSON<std::optional<Entry>>(sample::sampleJSON), sample::sampleEntry());
    EXPECT_EQ(json::encodeJSON(std::optional<Entry>()), "null");
    try {
        // The first element is complete, so the error must carry index 1, and "ID" is named
        // because it is the first required key.
        json::decodeJSON<std::vector<Entry>>(std::string("[") + sample::sampleJSON + ",{}]");
        FAIL();
    } catch (const json::DecodingError& error) {
        EXPECT_STREQ(error.what(), "[1].ID: required key not found");
    }
}

TEST(Codec, RepeatedKeyReadsItsLastValueOnEitherPath) {
    std::string text = sample::sampleJSON;
    // Inserts just before the closing brace, so the second "ID" follows all the other members.
    text.insert(text.size() - 1, R"(,"ID":"later")");
    EXPECT_EQ(json::decodeJSON<Entry>(text).id, "later");
    EXPECT_EQ(json::decode<Entry>(json::parse(text), Form::json).id, "later");
}

// decodeJSON reads from the thread's parser while it decodes; a codec that parses meanwhile must
// not disturb the members still to be read.
TEST(Codec, CodecsMayParseWhileARecordIsDecodedFromText) {
    // "After" is read once the embedded text has been parsed; if the nested parse overwrote the
    // outer parser's state, that member would be wrong or missing.
    const sample::Holder h{"first", sample::Embedded{Object{{"inner", Array{1, 2}}}}, "last member"};
    const std::string text = json::encodeJSON(h);
    EXPECT_EQ(json::decodeJSON<sample::Holder>(text), h);
}

TEST(Codec, EncodingFailsOnValuesJsonCannotHold) {
    Entry e = sample::sampleEntry();
    // NaN is a valid double, so the failure comes only when the record is written as JSON text.
    e.score = std::nan("");
    try {
        json::encodeJSON(e);
        FAIL();
    } catch (const json::EncodingError& error) {
        EXPECT_EQ(error.codingPath, std::vector<std::string>{"Score"});
        EXPECT_STREQ(error.what(), "Score: a NaN or infinite number has no JSON form");
    }
    EXPECT_TRUE(std::isnan(json::encodeObject(e).find("Score")->asDouble()));  // documents can hold it

    e = sample::sampleEntry();
    // The bad value is two levels down, so the error must name the list, the index and the member.
    e.visits[1].latitude = std::numeric_limits<double>::infinity();
    try {
        json::encodeJSON(e);
        FAIL();
    } catch (const json::EncodingError& error) {
        EXPECT_EQ(error.codingPath, (std::vector<std::string>{"Visits", "[1]", "Latitude"}));
    }

    e = sample::sampleEntry();
    // An enum class can hold a value with no enumerator. No name exists for it, so unlike NaN it
    // fails in the document form too.
    e.mood = static_cast<sample::Mood>(9);
    EXPECT_THROW(json::encodeObject(e), json::EncodingError);
    e = sample::sampleEntry();
    // Lies between low and high, yet encoding refuses it because it isn't in levels.
    e.level = static_cast<sample::Level>(2);
    EXPECT_THROW(json::encodeObject(e), json::EncodingError);
}

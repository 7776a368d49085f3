// The one-pass read of records made only of texts, flags, dates and lists of texts. It is a
// shortcut: whatever it takes must decode exactly as the keyed read of the parsed Value does, and
// whatever it does not take must still be decoded (or refused, with the same words) by the keyed
// read. Each row says whether the shortcut should take the text itself.

#include "platform/json/Codec.h"
#include "platform/json/Keys.h"
#include "platform/json/Parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace json = platform::json;
using platform::Date;

namespace planned {

struct Note {
    std::string id;
    std::optional<std::string> text;
    bool isNotes = false;
    std::optional<bool> isDeleted;
    Date createdAt{};
    std::optional<Date> updatedAt;
    std::vector<std::string> topics;
    std::optional<std::vector<std::string>> labels;
    bool operator==(const Note&) const = default;
};

void describe(json::Keys<Note>& k) {
    k.required("ID", &Note::id);
    k.optional("Text", &Note::text);
    k.required("IsNotes", &Note::isNotes);
    k.optional("IsDeleted", &Note::isDeleted);
    k.required("CreatedAt", &Note::createdAt);
    k.optional("UpdatedAt", &Note::updatedAt);
    k.required("Topics", &Note::topics);
    k.optional("Labels", &Note::labels);
}

}  // namespace planned

using planned::Note;

namespace {

constexpr const char* created = R"("CreatedAt":"2024-03-05T14:07:09Z")";

// A whole note with `members` after the required ones.
std::string note(const std::string& members = "") {
    return std::string(R"({"ID":"n1","IsNotes":true,)") + created + R"(,"Topics":["Work"])" +
           (members.empty() ? "" : "," + members) + "}";
}

// What the keyed read makes of `text`: the record, or the error's words.
std::optional<Note> keyed(const std::string& text, std::string& error) {
    try {
        return json::decode<Note>(json::parse(text), json::Form::json);
    } catch (const json::ParseError& e) {
        error = e.what();
    } catch (const json::DecodingError& e) {
        error = e.what();
    }
    return std::nullopt;
}

struct Case {
    std::string text;
    bool shortcut;  // whether the one-pass read takes the text itself
};

void expectSameAsKeyed(const Case& c) {
    SCOPED_TRACE(c.text);
    const json::detail::RecordPlan& plan = json::detail::RecordCoder<Note>::plan();
    ASSERT_TRUE(plan.direct);
    Note direct{};
    const bool taken = json::detail::decodePlannedJSON(c.text, plan, &direct);
    EXPECT_EQ(taken, c.shortcut);

    std::string keyedError;
    const std::optional<Note> expected = keyed(c.text, keyedError);
    if (taken) {
        ASSERT_TRUE(expected.has_value()) << "the shortcut took a text the keyed read refuses: " << keyedError;
        EXPECT_EQ(direct, *expected);
    }
    try {
        const Note decoded = json::decodeJSON<Note>(c.text);
        ASSERT_TRUE(expected.has_value()) << "decoded a text the keyed read refuses: " << keyedError;
        EXPECT_EQ(decoded, *expected);
    } catch (const json::DecodingError& e) {
        EXPECT_FALSE(expected.has_value()) << e.what();
        EXPECT_EQ(e.what(), keyedError);
    }
}

TEST(PlannedRead, TakesWellFormedRecordsInAnyOrderAndSpacing) {
    for (const Case& c : {
             Case{note(), true},
             Case{note(R"("Text":"walked","IsDeleted":false,"UpdatedAt":"2024-03-06T08:00:00.250+01:00","Labels":["a","b"])"),
                  true},
             Case{R"({"Topics":[],"CreatedAt":"2024-03-05T14:07:09Z","IsNotes":false,"ID":""})", true},
             Case{" \t\r\n{ \"ID\" : \"n1\" ,\n\"IsNotes\"\t:\rtrue , \"CreatedAt\":\"2024-03-05T14:07:09Z\", "
                  "\"Topics\" : [ \"Work\" , \"Home\" ] } \n",
                  true},
             // Nulls empty optional members; an empty list stays a list.
             Case{note(R"("Text":null,"IsDeleted":null,"UpdatedAt":null,"Labels":null)"), true},
             Case{note(R"("Labels":[])"), true},
             // Unknown members of any scalar kind are passed over.
             Case{note(R"("Other":"x","N":-12.5,"Zero":0,"Big":12345678901234567,"T":true,"F":false,"Z":null)"), true},
             // The last of a repeated unknown member; the last of a repeated known one, the keyed way.
             Case{note(R"("Other":1,"Other":2)"), true},
             Case{note(R"("Text":"first","Text":"last")"), false},
             // Escapes, multi-byte text and a long text.
             Case{note(R"("Text":"say \"hi\" \\ \/ \b\f\n\r\t \u00e9\u20AC \ud83c\udf3f end")"), true},
             Case{note("\"Text\":\"caf\xC3\xA9 \xF0\x9F\x8C\xBF\",\"\xC3\xA9\":\"\xE2\x82\xAC\""), true},
             Case{note("\"Text\":\"" + std::string(3000, 'x') + "\\n" + std::string(40, 'y') + "\""), true},
             // Left to the keyed read: a key with an escape, an exponent, a long number, nesting.
             Case{note(R"("Te\u0078t":"escaped key")"), false},
             Case{note(R"("N":1e5)"), false},
             Case{note(R"("N":123456789012345678901234)"), false},
             Case{note(R"("Nested":{"a":[1,{"b":null}]})"), false},
             Case{note(R"("List":[1,2])"), false},
         })
        expectSameAsKeyed(c);
}

TEST(PlannedRead, GivesUpOnWhatTheKeyedReadRefusesOrReportsItself) {
    for (const Case& c : {
             // Records that do not fit: each error comes from the keyed read.
             Case{R"({"ID":"n1","IsNotes":true,"Topics":[]})", false},
             Case{note(R"("Text":5)"), false},
             Case{R"({"ID":null,"IsNotes":true,"CreatedAt":"2024-03-05T14:07:09Z","Topics":[]})", false},
             Case{note(R"("IsDeleted":"yes")"), false},
             Case{note(R"("UpdatedAt":"yesterday")"), false},
             Case{note(R"("Labels":["a",7])"), false},
             Case{note(R"("Labels":"a")"), false},
             Case{"[]", false},
             Case{"{}", false},
             // Text that is not JSON.
             Case{note() + " x", false},
             Case{note() + "{}", false},
             Case{note(R"("Text":"a",)"), false},
             Case{R"({"ID":"n1" "IsNotes":true})", false},
             Case{R"({"ID" "n1"})", false},
             Case{note().substr(0, 30), false},
             Case{note(R"("T":tru)"), false},
             Case{note(R"("T":truex)"), false},
             Case{note(R"("T":nul)"), false},
             Case{note(R"("N":01)"), false},
             Case{note(R"("N":-)"), false},
             Case{note(R"("N":1.)"), false},
             Case{note(R"("N":.5)"), false},
             Case{note(R"("N":+1)"), false},
             Case{note(R"("Text":"bad \x escape")"), false},
             Case{note(R"("Text":"short \u12")"), false},
             Case{note(R"("Text":"lone \ud800 surrogate")"), false},
             Case{note(R"("Text":"lone \udc00 surrogate")"), false},
             Case{note("\"Text\":\"raw\ttab\""), false},
             Case{note("\"Text\":\"raw\nline\""), false},
             Case{note(std::string("\"Text\":\"nul\0byte\"", 17)), false},
             Case{note() + std::string(1, '\0'), false},
             Case{note("\"Text\":\"bad \xC3\x28 utf-8\""), false},
             Case{note("\"Text\":\"cut \xF0\x9F\x8C\""), false},
             Case{note("\"\xFF\":\"bad key\""), false},
             Case{note("\"Text\":\"" + std::string(40, 'x') + "\xE2\x82\""), false},
             Case{note(R"("Text":"unterminated)"), false},
         })
        expectSameAsKeyed(c);
}

// The dates written are read back to the same instant, fractions and offsets included.
TEST(PlannedRead, ReadsDatesAsTheKeyedReadDoes) {
    const Note n = json::decodeJSON<Note>(note(R"("UpdatedAt":"2024-03-05T16:07:09.5+02:00")"));
    EXPECT_EQ(n.updatedAt, Date{std::chrono::seconds{1'709'647'629}} + std::chrono::milliseconds{500});
    EXPECT_EQ(n.createdAt, Date{std::chrono::seconds{1'709'647'629}});
}

}  // namespace

// Records made only of texts, flags, dates and lists of texts are read in one pass over a text or
// a stored document (platform/json/RecordPlan.h). That pass must come to exactly what the keyed
// read of the parsed value comes to: the same record, or a refusal with the same error.

#include "platform/cloud/ValueCodec.h"
#include "platform/json/Codec.h"
#include "platform/json/Keys.h"
#include "platform/json/Parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace json = platform::json;
using json::Form;
using json::Object;
using json::Value;
using platform::Date;

namespace plan {

// A record with required and optional members side by side. Optional ones can say that they are
// absent, while id, pinned, created and owners cannot, so input without them has to be refused.
struct Note {
    std::optional<std::string> title = "untitled";  // a default the read must still empty
    std::string id;
    bool pinned = false;
    std::optional<bool> done;
    Date created{};
    std::optional<Date> due;
    std::optional<std::vector<std::string>> tags;
    std::vector<std::string> owners;
    platform::text::OptionalText mood = "a default held on the heap";  // compact; the read must empty it too
};

// Ties each member to its key and says whether it may be left out. The keys are not the member
// names: "CreatedAt" fills created, for example. The encoding in shown() goes by this list too.
void describe(json::Keys<Note>& k) {
    k.optional("Title", &Note::title);
    k.required("ID", &Note::id);
    k.required("Pinned", &Note::pinned);
    k.optional("Done", &Note::done);
    k.required("CreatedAt", &Note::created);
    k.optional("Due", &Note::due);
    k.optional("Tags", &Note::tags);
    k.required("Owners", &Note::owners);
    k.optional("Mood", &Note::mood);
}

// Everything a note holds, as the keyed read sees it.
std::string shown(const Note& n) {
    // The suffixes name an empty title or mood outright, so the comparison does not depend on how
    // the encoding writes an empty member. A default that survived by mistake therefore shows.
    return json::write(json::encode(n, Form::json)) + (n.title ? "" : " (no title)") + (n.mood ? "" : " (no mood)");
}

// Holds each of the nine members once, so a test can swap or cut a single piece and leave the rest
// well-formed.
constexpr const char* whole =
    R"({"Title":"Walk","ID":"n1","Pinned":true,"Done":false,"CreatedAt":"2024-03-05T14:07:09Z",)"
    R"("Due":"2024-03-06T00:00:00Z","Tags":["a","b"],"Owners":["ann"],"Mood":"calm"})";

// The keyed read of the same text: from its parsed value, never planned.
std::optional<std::string> keyed(const std::string& text, std::string& error) {
    // Parsing to a value first and decoding that value keeps this read off the planned path, which
    // makes it the yardstick for the other one.
    try {
        return shown(json::decode<Note>(json::parse(text), Form::json));
    } catch (const json::ParseError& e) {
        // The prefix marks input that was not JSON at all, which the comparison later treats
        // differently from a record refused for its content.
        error = std::string("parse: ") + e.what();
    } catch (const json::DecodingError& e) {
        error = e.what();
    }
    return std::nullopt;
}

}  // namespace plan

TEST(PlannedRead, JsonTextComesToWhatTheKeyedReadComesTo) {
    using std::string;
    const string base = plan::whole;
    // Changes the first place where the piece occurs: "true" means the one after "Pinned", "false"
    // the one after "Done". The piece must be present, since replace throws when find comes back
    // empty-handed.
    auto replaced = [&](const string& from, const string& to) {
        string text = base;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each text is read both ways. Moods of 15 and 16 bytes stand beside a longer one, so short
    // and long texts are both covered. Texts with a zero byte give their length, as a bare literal
    // would end at the zero: "Title" in quotes, a colon, null and the zero make 13. Of repeated
    // keys the last decides, so an ID of 5 followed by "n1" is accepted, while a good "Pinned"
    // followed by "no" is refused.
    const std::vector<string> texts = {
        base,
        "  \n" + base + " \t\r\n",
        // other key orders, members left out, nulls
        R"({"Owners":[],"CreatedAt":"2024-03-05T14:07:09.25+02:00","Pinned":false,"ID":"x"})",
        replaced(R"("Title":"Walk",)", ""),
        replaced(R"("Title":"Walk")", R"("Title":null)"),
        replaced(R"("Tags":["a","b"])", R"("Tags":null)"),
        replaced(R"(,"Mood":"calm")", ""),
        replaced(R"("calm")", "null"),
        replaced(R"("calm")", R"("")"),
        replaced(R"("calm")", R"("fifteen bytes..")"),
        replaced(R"("calm")", R"("sixteen bytes...")"),
        replaced(R"("calm")", R"("a mood of many words, \u00e9 \ud83d\ude00")"),
        replaced(R"("calm")", "7"),
        replaced(R"("Mood":"calm")", R"("Mood":"a long first mood to be replaced","Mood":"calm")"),
        replaced(R"("Due":"2024-03-06T00:00:00Z")", R"("Due":null)"),
        replaced(R"("ID":"n1")", R"("ID":null)"),
        replaced(R"("Pinned":true)", R"("Pinned":null)"),
        replaced(R"("ID":"n1",)", ""),
        replaced(R"("Owners":["ann"])", R"("Owners":null)"),
        // escapes in values and keys
        replaced(R"("Walk")", R"("W\"a\\l\u00e9k\ud83d\ude00\n")"),
        replaced(R"("Title")", R"("T\u0069tle")"),
        replaced(R"(["a","b"])", R"(["\u0041", "b" , "c\t"])"),
        // unknown members of every kind
        replaced(R"("ID")", R"("n":-1.5e3,"s":"x\"y","b":true,"z":null,"big":123456789012345678901234567890,"ID")"),
        replaced(R"("ID")", R"("o":{"a":[1,{"b":null}]},"a":[1,"x"],"ID")"),
        // wrong types
        replaced(R"("Walk")", "7"),
        replaced(R"(true)", R"("true")"),
        replaced(R"("Done":false)", R"("Done":0)"),
        replaced(R"("2024-03-05T14:07:09Z")", R"("2024-13-05T14:07:09Z")"),
        replaced(R"("2024-03-05T14:07:09Z")", "1709647629"),
        replaced(R"(["a","b"])", R"(["a",1])"),
        replaced(R"(["a","b"])", R"(["a",null])"),
        replaced(R"(["a","b"])", R"("a")"),
        replaced(R"(["ann"])", R"({"0":"ann"})"),
        // repeated keys: the last one counts, whatever the first held
        replaced(R"("Owners")", R"("ID":"again","Owners")"),
        replaced(R"("ID":"n1")", R"("ID":5,"ID":"n1")"),
        replaced(R"("Pinned":true)", R"("Pinned":true,"Pinned":"no")"),
        // not JSON, or not one object
        base + " x",
        base + "}",
        base + base,
        base.substr(0, base.size() - 1),
        replaced(R"("ID":"n1",)", R"("ID":"n1",,)"),
        replaced(R"("ID":"n1")", R"("ID" "n1")"),
        replaced(R"("Walk")", R"("Walk": [{"x": [{"y": "z"}]}],]}])"),
        replaced(R"("2024-03-06T00:00:00Z")", R"("2024-03-06T00:00:00Z" 1 : ])"),
        replaced(R"(true)", R"(true : {]})"),
        replaced(R"(["a","b"])", R"(["a" : [1}],"b"])"),
        replaced(R"("ID":"n1",)", R"("ID":"n1" )"),
        replaced(R"("Owners":["ann"])", R"("Owners":["ann",])"),
        replaced(R"("Owners":["ann"])", R"("Owners":["ann" "bob"])"),
        replaced(R"(false)", "fals"),
        replaced(R"(false)", "falsey"),
        replaced(R"(true)", "tru"),
        replaced(R"("ID")", R"("n":01,"ID")"),
        replaced(R"("ID")", R"("n":1.,"ID")"),
        replaced(R"("ID")", R"("n":-,"ID")"),
        replaced(R"("ID")", R"("z":nul,"ID")"),
        replaced(R"("Walk")", "\"Wa\x01lk\""),
        replaced(R"("Walk")", "\"Wa\xff" "lk\""),
        replaced(R"("Walk")", R"("Wa\qlk")"),
        replaced(R"("Walk")", R"("Wa\ud800lk")"),
        replaced(R"("Walk")", string("\"Wa\0lk\"", 7)),
        base + string(1, '\0'),
        replaced("true", string("true\0", 5)),
        replaced(R"("Title":"Walk")", string("\"Title\":null\0", 13)),
        replaced(R"("ID")", string("\"n\":1\0,\"ID\"", 11)),
        replaced(R"("ID")", string("\"n\":\0,\"ID\"", 10)),
        R"({"ID":"n1","Pinned":true,"CreatedAt":"2024-03-05T14:07:09Z","Owners":[]})",
        "{}",
        "[]",
        "null",
        "\"text\"",
        "",
        "   ",
        "{",
    };
    for (const string& text : texts) {
        SCOPED_TRACE(text);
        string expectedError;
        // The keyed read goes first, so its record or its error is at hand whichever way the other
        // read ends.
        const std::optional<string> expected = plan::keyed(text, expectedError);
        try {
            const string got = plan::shown(json::decodeJSON<plan::Note>(text));
            // Reaching this line means the planned read accepted the text, so the keyed read must
            // have a record as well.
            ASSERT_TRUE(expected) << "the keyed read refuses it: " << expectedError;
            EXPECT_EQ(got, *expected);
        } catch (const json::DecodingError& error) {
            // Bad JSON has to arrive as a DecodingError too, the only kind caught here; anything
            // else would fail the test.
            ASSERT_FALSE(expected) << "the keyed read takes it: " << *expected;
            // For input that is not JSON it is enough that both refuse. For a record with wrong
            // content the two messages must be the same, word for word.
            if (!expectedError.starts_with("parse: ")) {
                EXPECT_EQ(error.what(), expectedError);
            }
        }
    }
}

// The stored form: the record read from the member index, beside the keyed read of the object.
TEST(PlannedRead, StoredDocumentsComeToWhatTheKeyedReadComesTo) {
    // The same moment as 2024-03-05T14:07:09Z in the JSON text above, held as a date and not as
    // text.
    const Date created = Date{std::chrono::seconds{1'709'647'629}};
    // Due and Mood are left out on purpose, so the unchanged object already covers optional
    // members that are absent.
    const Object base{{"Title", "Walk"}, {"ID", "n1"},        {"Pinned", true},
                      {"Done", false},   {"CreatedAt", created}, {"Tags", json::Array{"a", "b"}},
                      {"Owners", json::Array{"ann"}}};
    // No value removes the member, while an empty Value stores a null. The two are separate cases:
    // a required key can be absent, or present and null.
    auto with = [&](const std::string& key, std::optional<Value> value) {
        Object o = base;
        if (value)
            o.set(key, *value);
        else
            o.erase(key);
        return o;
    };
    // Covers members that are absent, null, of the wrong type or unknown to the record. The
    // numbers given for a flag and for a mood must be refused here just as in JSON text.
    const std::vector<Object> documents = {
        base,
        with("Title", std::nullopt),
        with("Title", Value()),
        with("Extra", Value(json::Object{{"deep", json::Array{1, 2}}})),
        with("ID", Value()),
        with("ID", Value(3)),
        with("ID", std::nullopt),
        with("Pinned", Value(1)),
        with("Done", Value("no")),
        with("CreatedAt", Value("2024-03-05T14:07:09Z")),  // text is no timestamp in a document
        with("Due", Value(created)),
        with("Due", Value()),
        with("Tags", Value(json::Array{"a", 2})),
        with("Tags", Value(json::Array{})),
        with("Owners", Value()),
        with("Owners", Value("ann")),
        with("Mood", Value("calm")),
        with("Mood", Value("a mood too long to be held in place")),
        with("Mood", Value("")),
        with("Mood", Value()),
        with("Mood", Value(3)),
    };
    for (const Object& document : documents) {
        SCOPED_TRACE(json::write(Value(document)));
        std::optional<std::string> expected;
        std::string expectedError;
        try {
            // This overload starts from the object itself, so its outcome is the measure for the
            // read from encoded bytes below.
            expected = plan::shown(json::decodeObject<plan::Note>(document));
        } catch (const json::DecodingError& e) {
            expectedError = e.what();
        }
        platform::cloud::EncodedDocument stored;
        const std::string bytes = platform::cloud::encodeDocument(document);
        ASSERT_TRUE(stored.read(bytes));
        try {
            plan::Note note;
            // The record starts out with values of its own. A read that skipped a member without
            // setting or emptying it would leave them behind, and the comparison would show it.
            note.id = "left over";
            note.done = true;
            json::decodeFields(stored, note);
            ASSERT_TRUE(expected) << "the keyed read refuses it: " << expectedError;
            EXPECT_EQ(plan::shown(note), *expected);
        } catch (const json::DecodingError& error) {
            ASSERT_FALSE(expected) << "the keyed read takes it: " << *expected;
            // Both sides start from the same valid object here, so the messages are compared in
            // each case, with no exception for bad syntax.
            EXPECT_EQ(error.what(), expectedError);
        }
    }
}

// The tables above hold whether or not the one pass is taken; these show it is taken where it
// should be, and left where it must be.
TEST(PlannedRead, WellFormedInputIsReadInOnePass) {
    const json::detail::RecordPlan& layout = json::detail::RecordCoder<plan::Note>::plan();
    // The checks below mean something only if this record can be read by plan at all, so the test
    // stops here when it cannot.
    ASSERT_TRUE(layout.direct);
    plan::Note note;
    EXPECT_TRUE(json::detail::decodePlannedJSON(plan::whole, layout, &note));
    EXPECT_EQ(note.id, "n1");
    EXPECT_EQ(note.tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(note.mood, "calm");
    // The one pass answers false for trailing text and for a number where text belongs. It reports
    // this without throwing, which leaves the caller free to take the other path and get the
    // proper error from there.
    EXPECT_FALSE(json::detail::decodePlannedJSON(std::string(plan::whole) + " x", layout, &note));
    EXPECT_FALSE(json::detail::decodePlannedJSON(R"({"ID":5})", layout, &note));

    platform::cloud::EncodedDocument stored;
    // The record may have been touched by the two refused reads above. That does no harm, since
    // the result is compared with this same record.
    const std::string bytes = platform::cloud::encodeDocument(json::encodeObject(note));
    ASSERT_TRUE(stored.read(bytes));
    plan::Note again;
    // Asks the stored form for its planned read by name. Going through decodeFields would not show
    // which path had been taken.
    EXPECT_TRUE(stored.decodePlanned(layout, &again));
    EXPECT_EQ(plan::shown(again), plan::shown(note));
}

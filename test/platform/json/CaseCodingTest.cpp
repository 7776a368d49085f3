/*
 * Checks how a variant is stored as a JSON object in which one key names the chosen alternative
 * and the value under it holds that alternative's payload. The hand-written codec passes each
 * value through encodeCase on the way out and decodeCase on the way in, then reads the payload's
 * fields itself. A small record holding such a variant shows how the outer key, the case name and
 * the payload field join into one error path. The tests compare exact text, round trips and exact
 * error messages.
 */
#include "platform/json/CaseCoding.h"
#include "platform/json/Codec.h"
#include "platform/json/Parser.h"

#include <gtest/gtest.h>

#include <variant>

namespace json = platform::json;
using json::Form;
using json::Object;
using json::Value;

namespace flow {

struct RecordView {
    // Has no members, so two of them compare equal and its payload is written as {}.
    bool operator==(const RecordView&) const = default;
};
struct ForgotPasswordSuccess {
    std::string emailId;
    bool operator==(const ForgotPasswordSuccess&) const = default;
};
struct Report {
    std::vector<int> scores;
    bool operator==(const Report&) const = default;
};
using Destination = std::variant<RecordView, ForgotPasswordSuccess, Report>;

}  // namespace flow

// Written the way an app destination's codec is written.
template <>
struct platform::json::Codec<flow::Destination> {
    // decodeCase looks for exactly these keys, so they must match the names that encode writes.
    static constexpr std::string_view names[] = {"recordView", "forgotPasswordSuccess", "report"};

    static Value encode(const flow::Destination& d, Form form) {
        if (std::holds_alternative<flow::RecordView>(d))
            return encodeCase("recordView");
        if (const auto* f = std::get_if<flow::ForgotPasswordSuccess>(&d))
            return encodeCase("forgotPasswordSuccess", Object{{"emailId", f->emailId}});
        // The last alternative is reached by elimination; std::get would throw if the variant held
        // anything else. Its vector has no label of its own, so it goes under "_0", and form is
        // passed on to the nested encoding.
        return encodeCase("report", Object{{"_0", json::encode(std::get<flow::Report>(d).scores, form)}});
    }

    static flow::Destination decode(const Value& value, Form form, CodingPath& path) {
        // Once this returns, name is one of names and the payload is an object, which is why the
        // code below can dereference payload and treat "report" as the remaining case.
        const auto [name, payload] = decodeCase(value, names, path);
        // Adds the case name to the path while the payload is read. It must stay alive across the
        // decodeField calls, or an error would read "Next._0" instead of "Next.report._0".
        CodingPath::Scope scope(path, name);
        if (name == "recordView")
            return flow::RecordView{};
        if (name == "forgotPasswordSuccess")
            return flow::ForgotPasswordSuccess{decodeField<std::string>(*payload, "emailId", form, path)};
        return flow::Report{decodeField<std::vector<int>>(*payload, "_0", form, path)};
    }
};

namespace flow {

struct Screen {
    Destination next;
    bool operator==(const Screen&) const = default;
};

void describe(json::Keys<Screen>& k) {
    k.required("Next", &Screen::next);
}

}  // namespace flow

namespace {

// The same message covers no known key and more than one.
constexpr const char* invalidKeys = "Invalid number of keys found, expected one.";

}  // namespace

TEST(CaseCoding, EncodesEachCaseUnderItsNameWithItsPayload) {
    struct Case {
        flow::Destination destination;
        const char* text;
    };
    // Text is compared exactly, so spacing counts as well as content.
    for (const Case& c : {Case{flow::RecordView{}, R"({"recordView":{}})"},
                          Case{flow::ForgotPasswordSuccess{"a@b.c"}, R"({"forgotPasswordSuccess":{"emailId":"a@b.c"}})"},
                          Case{flow::Report{{3, 1, 2}}, R"({"report":{"_0":[3,1,2]}})"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::encodeJSON(c.destination), c.text);
        EXPECT_EQ(json::decodeJSON<flow::Destination>(c.text), c.destination);
    }
}

// Known keys are what gets counted: "note" and "other" beside "recordView" are ignored, while
// "recordView" beside "report" makes two and fails. Keys inside the payload don't count.
TEST(CaseCoding, NeedsExactlyOneKnownCaseKeyHoldingAnObject) {
    struct Case {
        const char* text;
        const char* outcome;  // the case found, or the error text
    };
    for (const Case& c : {
             Case{R"({"recordView":{}})", "recordView"},
             Case{R"({"note":1,"recordView":{},"other":[]})", "recordView"},
             Case{R"({"recordView":{"extra":1}})", "recordView"},
             Case{"{}", invalidKeys},
             Case{R"({"unknown":{}})", invalidKeys},
             Case{R"({"recordView":{},"report":{"_0":[]}})", invalidKeys},
             Case{R"({"recordView":{},"recordView":{}})", "recordView"},  // one key once repeats are merged
             Case{R"({"recordView":1})", "recordView: expected object, found integer"},
             Case{R"({"recordView":null})", "recordView: expected object, found null"},
             Case{"[]", "expected object, found array"},
             Case{"\"recordView\"", "expected object, found string"},
         }) {
        SCOPED_TRACE(c.text);
        // Holds either the case name or the error text, so a row that expects an error also fails
        // when decoding succeeds.
        std::string outcome;
        try {
            outcome = json::decodeCase(json::parse(c.text), {"recordView", "forgotPasswordSuccess", "report"}).first;
        } catch (const json::DecodingError& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(CaseCoding, ErrorsCarryTheContainersPath) {
    try {
        // Two known keys mean no case is chosen, so the path stops at "Next" with no case name
        // after it.
        json::decodeJSON<flow::Screen>(R"({"Next":{"recordView":{},"report":{}}})");
        // Without this, a decode that wrongly succeeded would let the test pass.
        FAIL();
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.description, invalidKeys);
        EXPECT_EQ(error.codingPath, std::vector<std::string>{"Next"});
        EXPECT_EQ(std::string(error.what()), std::string("Next: ") + invalidKeys);
    }
    // Given a path, decodeCase reports at it unchanged.
    try {
        json::decodeCase(json::parse("{}"), {"recordView"}, json::CodingPath{"path", "to"});
        FAIL();
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.codingPath, (std::vector<std::string>{"path", "to"}));
        EXPECT_EQ(error.description, invalidKeys);
    }
}

TEST(CaseCoding, PayloadErrorsNameTheCaseAndMember) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {
             Case{R"({"Next":{"report":{"_0":[1,"x"]}}})", "Next.report._0[1]: expected integer, found string"},
             Case{R"({"Next":{"report":{}}})", "Next.report._0: required key not found"},
             Case{R"({"Next":{"forgotPasswordSuccess":{"emailId":5}}})",
                  "Next.forgotPasswordSuccess.emailId: expected string, found integer"},
         }) {
        SCOPED_TRACE(c.text);
        // The first pass decodes straight from text and the second from a parsed Value; both must
        // give the same message.
        for (int viaValue = 0; viaValue < 2; ++viaValue) {
            try {
                if (viaValue)
                    json::decode<flow::Screen>(json::parse(c.text), Form::json);
                else
                    json::decodeJSON<flow::Screen>(c.text);
                // Doesn't leave the test, so the other route and the remaining rows still run.
                ADD_FAILURE();
            } catch (const json::DecodingError& error) {
                EXPECT_STREQ(error.what(), c.message);
            }
        }
    }
}

TEST(CaseCoding, PathsOfDestinationsRoundTripInsideRecords) {
    // One of each alternative, out of declaration order, so both the choice of case and the
    // element order have to survive.
    const std::vector<flow::Destination> path{flow::RecordView{}, flow::Report{{1}},
                                              flow::ForgotPasswordSuccess{"x@y.z"}};
    const std::string text = json::encodeJSON(path);
    EXPECT_EQ(text, R"([{"recordView":{}},{"report":{"_0":[1]}},{"forgotPasswordSuccess":{"emailId":"x@y.z"}}])");
    EXPECT_EQ(json::decodeJSON<std::vector<flow::Destination>>(text), path);
    // The same round trip through a Value, with the form left at its default on both sides.
    EXPECT_EQ(json::decode<std::vector<flow::Destination>>(json::encode(path)), path);
}

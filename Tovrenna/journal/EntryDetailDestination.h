#pragma once
// EntryDetailDestination: the twelve follow-up screens of an entry's details, pushed on the
// entry-details flow's path (or on any router that is an EntryDetailsRouter).
//
//     router->navigate(EntryDetailDestination{entryDetail::ClouserView{}});
//     router->navigate(EntryDetailDestination{entryDetail::DepressionTest{.isFromAccurateTest = true}});
//
// Coded in the one-key form with the case names as they stand ({"tellmeMore":{}},
// {"depressionTest":{"isFromAccurateTest":true}}, {"anxietyTest":{"isFromInAccurateTest":false}});
// the self-test flows find their place on a path by these names. Decoding needs exactly one key
// that names a case: "Invalid number of keys found, expected one." otherwise.
//
// Equal when the same case with the same payload; the hash is the case's position in declaration
// order, then the Boolean payload of the two test cases. Plain values.

#include "platform/json/Keys.h"
#include "platform/json/Value.h"

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

namespace tovrenna {

namespace entryDetail {
#define TOVRENNA_ENTRY_DETAIL_CASE(Type, name)                   \
    struct Type {                                                \
        static constexpr const char* caseName = name;            \
        bool operator==(const Type&) const = default;            \
    };
TOVRENNA_ENTRY_DETAIL_CASE(TellmeMore, "tellmeMore")
TOVRENNA_ENTRY_DETAIL_CASE(MindfulBreathingPrompt, "mindfulBreathingPrompt")
TOVRENNA_ENTRY_DETAIL_CASE(BreathPrompt, "breathPrompt")
TOVRENNA_ENTRY_DETAIL_CASE(AnxietyView, "anxietyView")
TOVRENNA_ENTRY_DETAIL_CASE(DepressionView, "depressionView")

struct DepressionTest {
    static constexpr const char* caseName = "depressionTest";
    bool isFromAccurateTest = false;
    bool operator==(const DepressionTest&) const = default;
};
struct AnxietyTest {
    static constexpr const char* caseName = "anxietyTest";
    bool isFromInAccurateTest = false;
    bool operator==(const AnxietyTest&) const = default;
};
void describe(platform::json::Keys<DepressionTest>& k);
void describe(platform::json::Keys<AnxietyTest>& k);

TOVRENNA_ENTRY_DETAIL_CASE(SelectTest, "selectTest")
TOVRENNA_ENTRY_DETAIL_CASE(ClouserView, "clouserView")
TOVRENNA_ENTRY_DETAIL_CASE(AnxietyTestResultView, "anxietyTestResultView")
TOVRENNA_ENTRY_DETAIL_CASE(DepressionTestResultView, "depressionTestResultView")
TOVRENNA_ENTRY_DETAIL_CASE(EnableVoiceAnalysisPromptView, "enableVoiceAnalysisPromptView")
#undef TOVRENNA_ENTRY_DETAIL_CASE
}  // namespace entryDetail

struct EntryDetailDestination {
    using Cases = std::variant<entryDetail::TellmeMore, entryDetail::MindfulBreathingPrompt, entryDetail::BreathPrompt,
                               entryDetail::AnxietyView, entryDetail::DepressionView, entryDetail::DepressionTest,
                               entryDetail::AnxietyTest, entryDetail::SelectTest, entryDetail::ClouserView,
                               entryDetail::AnxietyTestResultView, entryDetail::DepressionTestResultView,
                               entryDetail::EnableVoiceAnalysisPromptView>;
    Cases value;

    const char* caseName() const;
    bool operator==(const EntryDetailDestination&) const = default;
};

platform::json::Value encodeDestination(const EntryDetailDestination& destination);
// Throws json::DecodingError (see the header comment).
EntryDetailDestination decodeEntryDetailDestination(const platform::json::Value& value);

}  // namespace tovrenna

template <>
struct std::hash<tovrenna::EntryDetailDestination> {
    std::size_t operator()(const tovrenna::EntryDetailDestination& destination) const noexcept;
};

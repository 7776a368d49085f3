#pragma once
// RecordDestination: the steps of the recording flow pushed on its stack after the prompt picker:
// the entry's details, the record screen and the emotion and topic tagging screen.
//
//     router->navigate(RecordDestination::recordView());
//
// Coded in the one-key form: {"entryDetailView":{}}, {"recordView":{}}, {"emotionTopicAnalysis":{}}.
// Equal when the same case; the hash is the case's position. Plain values.

#include "platform/json/Value.h"

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

namespace tovrenna {

namespace record {
struct EntryDetailView {
    static constexpr const char* caseName = "entryDetailView";
    bool operator==(const EntryDetailView&) const = default;
};
struct RecordView {
    static constexpr const char* caseName = "recordView";
    bool operator==(const RecordView&) const = default;
};
struct EmotionTopicAnalysis {
    static constexpr const char* caseName = "emotionTopicAnalysis";
    bool operator==(const EmotionTopicAnalysis&) const = default;
};
}  // namespace record

struct RecordDestination {
    using Cases = std::variant<record::EntryDetailView, record::RecordView, record::EmotionTopicAnalysis>;
    Cases value;

    static RecordDestination entryDetailView() { return {record::EntryDetailView{}}; }
    static RecordDestination recordView() { return {record::RecordView{}}; }
    static RecordDestination emotionTopicAnalysis() { return {record::EmotionTopicAnalysis{}}; }

    const char* caseName() const;
    bool operator==(const RecordDestination&) const = default;
};

platform::json::Value encodeDestination(const RecordDestination& destination);
// Throws json::DecodingError: "Invalid number of keys found, expected one." unless exactly one key
// names a case.
RecordDestination decodeRecordDestination(const platform::json::Value& value);

}  // namespace tovrenna

template <>
struct std::hash<tovrenna::RecordDestination> {
    std::size_t operator()(const tovrenna::RecordDestination& destination) const noexcept {
        return std::hash<std::size_t>{}(destination.value.index());
    }
};

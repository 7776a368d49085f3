// Decoding 10,000 varied journal entry documents (bench/Journal.h: every transcript its own, about
// one kilobyte each) from JSON text into the app's own JournalEntry record, beside nlohmann/json
// reading the same texts into the same records. Each iteration decodes all 10,000 texts, so the
// reported time is per 10,000. Goal: the app's decoder within 20 ms.
//   - DecodeEntries: json::decodeJSON, the app's path from text to record, each record decoded in
//     place at the end of the list as the store fills its lists. Freeing the records of the
//     iteration before is not decoding: it is timed apart and reported as free_ms, for both
//     decoders.
//   - DecodeEntriesWithNlohmann: nlohmann::json::parse, then each field into the record by hand
//     (dates through the same ISO-8601 reader), the peer.
//   - DecodeEntriesFromValues: the record from already parsed Values.
//   - ParseEntriesToValues / ParseEntriesWithNlohmann: the parse alone, into each library's tree.
//
//     build/bench/bench_JsonDecode

#include "bench/Journal.h"
#include "bench/Statistics.h"

#include "Tovrenna/model/JournalEntry.h"
#include "platform/json/Json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace json = platform::json;
using tovrenna::JournalEntry;

constexpr int documentCount = 10'000;

const std::vector<std::string>& documents() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        out.reserve(documentCount);
        for (const JournalEntry& entry : bench::variedJournal(documentCount)) out.push_back(json::encodeJSON(entry));
        return out;
    }();
    return texts;
}

void setCounters(benchmark::State& state) {
    std::size_t bytes = 0;
    for (const std::string& text : documents()) bytes += text.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes_per_doc"] = static_cast<double>(bytes) / documentCount;
}

// The decoded entries are kept, as the app keeps its entry list; the list itself is reused so
// that its own growth is not what gets measured. The records of the iteration before are freed
// outside the timed part, their time reported as free_ms.
template <class DecodeOne>
void decodeAll(benchmark::State& state, DecodeOne decodeOne) {
    const auto& texts = documents();
    std::vector<JournalEntry> entries;
    entries.reserve(texts.size());
    std::chrono::steady_clock::duration freeing{};
    for (auto _ : state) {
        state.PauseTiming();
        const auto freeStart = std::chrono::steady_clock::now();
        entries.clear();
        freeing += std::chrono::steady_clock::now() - freeStart;
        state.ResumeTiming();
        for (const std::string& text : texts) decodeOne(text, entries.emplace_back());
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["free_ms"] =
        std::chrono::duration<double, std::milli>(freeing).count() / static_cast<double>(state.iterations());
    setCounters(state);
}

void DecodeEntries(benchmark::State& state) {
    decodeAll(state, [](const std::string& text, JournalEntry& entry) { json::decodeJSON(text, entry); });
}

// The peer's reading of one entry: what decodeJSON checks, written by hand against nlohmann.
template <class Member>
void text(const nlohmann::json& object, const char* key, Member& member) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return;
    member = found->template get_ref<const std::string&>();
}

template <class Member>
void flag(const nlohmann::json& object, const char* key, Member& member) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return;
    member = found->template get<bool>();
}

template <class Member>
void date(const nlohmann::json& object, const char* key, Member& member) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return;
    auto parsed = platform::json::parseISO8601(found->template get_ref<const std::string&>());
    if (!parsed) throw std::runtime_error("not a date");
    member = *parsed;
}

void entryWithNlohmann(const std::string& textOfEntry, JournalEntry& e) {
    const nlohmann::json object = nlohmann::json::parse(textOfEntry);
    text(object, "Tag", e.tag);
    text(object, "LastName", e.lastName);
    text(object, "Inspiration_Location", e.inspirationLocation);
    if (auto found = object.find("Topics"); found != object.end() && !found->is_null())
        e.topics = found->get<std::vector<std::string>>();
    e.transcription = object.at("Transcription").get<std::string>();
    e.journalEntryID = object.at("JournalEntryID").get<std::string>();
    date(object, "Inspiration_Date", e.inspirationDate);
    flag(object, "IsAudioUpload", e.isAudioUpload);
    flag(object, "Inspiration_PublicFlag", e.inspirationPublicFlag);
    text(object, "duration", e.duration);
    date(object, "UpdatedAt", e.updatedAt);
    text(object, "Emojis", e.emojis);
    e.userFK = object.at("User_FK").get<std::string>();
    text(object, "QuestionPrompt", e.questionPrompt);
    text(object, "SentimentScore", e.sentimentScore);
    flag(object, "Transcription_UpdatedFlag", e.transcriptionUpdatedFlag);
    flag(object, "IsAlertShown", e.isAlertShown);
    e.isNotes = object.at("IsNotes").get<bool>();
    date(object, "CreatedAt", e.createdAt);
    text(object, "Places", e.places);
    text(object, "AppVersion", e.appVersion);
    text(object, "FirstName", e.firstName);
    text(object, "Named", e.named);
    flag(object, "IsDeleted", e.isDeleted);
    text(object, "Email", e.email);
    text(object, "Emotions", e.emotions);
    text(object, "MagnitudeScore", e.magnitudeScore);
}

void DecodeEntriesWithNlohmann(benchmark::State& state) {
    decodeAll(state, entryWithNlohmann);
}

// The record from Values already parsed, each decode copying what it keeps.
void DecodeEntriesFromValues(benchmark::State& state) {
    std::vector<json::Value> values;
    for (const std::string& text : documents()) values.push_back(json::parse(text));
    std::vector<JournalEntry> entries;
    entries.reserve(values.size());
    for (auto _ : state) {
        entries.clear();
        for (const json::Value& value : values) entries.push_back(json::decode<JournalEntry>(value, json::Form::json));
        benchmark::DoNotOptimize(entries.data());
    }
    setCounters(state);
}

void ParseEntriesToValues(benchmark::State& state) {
    const auto& texts = documents();
    for (auto _ : state) {
        for (const std::string& text : texts) {
            json::Value value = json::parse(text);
            benchmark::DoNotOptimize(&value);
        }
    }
    setCounters(state);
}

void ParseEntriesWithNlohmann(benchmark::State& state) {
    const auto& texts = documents();
    for (auto _ : state) {
        for (const std::string& text : texts) {
            nlohmann::json value = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(&value);
        }
    }
    setCounters(state);
}

// The records must come out the same both ways, or the comparison means nothing.
void SameRecords(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : documents()) {
            JournalEntry ours = json::decodeJSON<JournalEntry>(text);
            JournalEntry theirs;
            entryWithNlohmann(text, theirs);
            if (json::encodeJSON(ours) != json::encodeJSON(theirs) || json::encodeJSON(ours) != text) {
                state.SkipWithError("the two decoders disagree");
                return;
            }
        }
    }
}

void repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->Apply(bench::minMedianMax);
}

}  // namespace

BENCHMARK(SameRecords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeEntries)->Apply(repeated);
BENCHMARK(DecodeEntriesWithNlohmann)->Apply(repeated);
BENCHMARK(DecodeEntriesFromValues)->Apply(repeated);
BENCHMARK(ParseEntriesToValues)->Apply(repeated);
BENCHMARK(ParseEntriesWithNlohmann)->Apply(repeated);

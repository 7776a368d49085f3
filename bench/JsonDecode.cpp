// Decoding speed of entry documents: 10,000 JSON texts of about one kilobyte each, shaped like
// stored journal entries, decoded into a record through the app's parser and key-map codec, with
// a general-purpose JSON library's plain parse of the same texts as the reference.
// Each benchmark iteration handles all 10,000 texts, so the reported time is per 10,000.
//
//     cmake -B build -DTOVRENNA_BENCH=ON && cmake --build build --target bench_JsonDecode
//     build/bench/bench_JsonDecode

#include "platform/json/Json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace json = platform::json;
using platform::Date;

struct EntryRecord {
    std::optional<std::string> tag, lastName, inspirationLocation;
    std::optional<std::vector<std::string>> topics;
    std::string transcription, journalEntryID, userFK;
    std::optional<Date> inspirationDate, updatedAt;
    std::optional<bool> isAudioUpload, inspirationPublicFlag, transcriptionUpdatedFlag, isAlertShown, isDeleted;
    std::optional<std::string> duration, emojis, questionPrompt, sentimentScore, appVersion, places, named, email,
        firstName, magnitudeScore, title;
    bool isNotes = false;
    Date createdAt;
    std::optional<std::vector<std::string>> emotions;
    bool operator==(const EntryRecord&) const = default;
};

void describe(json::Keys<EntryRecord>& k) {
    k.optional("Tag", &EntryRecord::tag);
    k.optional("LastName", &EntryRecord::lastName);
    k.optional("Inspiration_Location", &EntryRecord::inspirationLocation);
    k.optional("Topics", &EntryRecord::topics);
    k.required("Transcription", &EntryRecord::transcription);
    k.required("JournalEntryID", &EntryRecord::journalEntryID);
    k.optional("Inspiration_Date", &EntryRecord::inspirationDate);
    k.optional("IsAudioUpload", &EntryRecord::isAudioUpload);
    k.optional("Inspiration_PublicFlag", &EntryRecord::inspirationPublicFlag);
    k.optional("duration", &EntryRecord::duration);
    k.optional("UpdatedAt", &EntryRecord::updatedAt);
    k.optional("Emojis", &EntryRecord::emojis);
    k.required("User_FK", &EntryRecord::userFK);
    k.optional("QuestionPrompt", &EntryRecord::questionPrompt);
    k.optional("SentimentScore", &EntryRecord::sentimentScore);
    k.optional("Transcription_UpdatedFlag", &EntryRecord::transcriptionUpdatedFlag);
    k.optional("IsAlertShown", &EntryRecord::isAlertShown);
    k.required("IsNotes", &EntryRecord::isNotes);
    k.required("CreatedAt", &EntryRecord::createdAt);
    k.optional("Places", &EntryRecord::places);
    k.optional("AppVersion", &EntryRecord::appVersion);
    k.optional("FirstName", &EntryRecord::firstName);
    k.optional("Named", &EntryRecord::named);
    k.optional("IsDeleted", &EntryRecord::isDeleted);
    k.optional("Email", &EntryRecord::email);
    k.optional("Emotions", &EntryRecord::emotions);
    k.optional("MagnitudeScore", &EntryRecord::magnitudeScore);
    k.optional("Title", &EntryRecord::title);
}

constexpr int documentCount = 10'000;

std::string transcriptionFor(int i) {
    static const std::string words[] = {"today", "I", "walked", "by", "the", "river", "and", "felt", "calm",
                                        "after", "a", "long", "week", "of", "work", "with", "friends", "café"};
    std::string text;
    for (int w = 0; text.size() < 560; ++w)
        text += words[(i * 7 + w * 5 + w / 18) % 18] + (w % 11 == 10 ? ". " : " ");
    text += "\"quoted\"\n";
    return text;
}

EntryRecord sampleEntry(int i) {
    const Date base{std::chrono::seconds{1'700'000'000 + i * 3600}};
    EntryRecord e;
    e.topics = std::vector<std::string>{"Work", "Nature", "Friends"};
    e.transcription = transcriptionFor(i);
    e.journalEntryID = "entry" + std::to_string(100000 + i) + "abcdefghijk";
    e.inspirationDate = base;
    e.isAudioUpload = i % 2 == 0;
    e.inspirationPublicFlag = i % 3 == 0;
    e.duration = "01:2" + std::to_string(i % 10);
    e.updatedAt = base + std::chrono::seconds{60};
    e.emojis = "😊🌿";
    e.userFK = "user0123456789abcdefghij";
    e.sentimentScore = "0.6";
    e.transcriptionUpdatedFlag = false;
    e.isNotes = i % 5 == 0;
    e.createdAt = base;
    e.appVersion = "2.4.1";
    e.isDeleted = false;
    e.emotions = std::vector<std::string>{"Calm", "Joy", "Gratitude"};
    e.magnitudeScore = "1.2";
    e.title = "Evening walk";
    return e;
}

const std::vector<std::string>& documents() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        out.reserve(documentCount);
        for (int i = 0; i < documentCount; ++i)
            out.push_back(json::encodeJSON(sampleEntry(i)));
        return out;
    }();
    return texts;
}

void setCounters(benchmark::State& state) {
    std::size_t bytes = 0;
    for (const std::string& text : documents())
        bytes += text.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes_per_doc"] = static_cast<double>(bytes) / documentCount;
}

// The decoded entries are kept, as the app keeps its entry list; the list itself is reused so
// that its own growth is not what gets measured.
void DecodeEntriesWithCodec(benchmark::State& state) {
    const auto& texts = documents();
    std::vector<EntryRecord> entries;
    entries.reserve(texts.size());
    for (auto _ : state) {
        entries.clear();
        for (const std::string& text : texts)
            entries.push_back(json::decodeJSON<EntryRecord>(text));
        benchmark::DoNotOptimize(entries.data());
    }
    setCounters(state);
}

// The document store's path: the texts are already Values, and each decode copies what it keeps.
void DecodeEntriesFromValues(benchmark::State& state) {
    std::vector<json::Value> values;
    for (const std::string& text : documents())
        values.push_back(json::parse(text));
    std::vector<EntryRecord> entries;
    entries.reserve(values.size());
    for (auto _ : state) {
        entries.clear();
        for (const json::Value& value : values)
            entries.push_back(json::decode<EntryRecord>(value, json::Form::json));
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

}  // namespace

BENCHMARK(DecodeEntriesWithCodec)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeEntriesFromValues)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseEntriesToValues)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseEntriesWithNlohmann)->Unit(benchmark::kMillisecond);

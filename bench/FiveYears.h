#pragma once
// What the benchmarks over years of entries share: the device's calendar, UTC days, a random
// instant of 2020 to 2024, and a transcript of one kilobyte of everyday words.

#include "platform/runtime/Clock.h"
#include "platform/text/Calendar.h"
#include "platform/text/TimeZone.h"

#include <chrono>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

namespace bench {

inline platform::text::Calendar deviceCalendar() {
    namespace text = platform::text;
    return text::Calendar::gregorian(text::Locale{"en_US"}, *text::TimeZone::named("Europe/Berlin"));
}

inline platform::Date utcDay(int year, unsigned month, unsigned day) {
    return std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
}

// A random instant of the five years.
inline platform::Date instantInFiveYears(std::mt19937_64& random) {
    const platform::Date from = utcDay(2020, 1, 1);
    const auto span = std::chrono::duration_cast<std::chrono::seconds>(utcDay(2025, 1, 1) - from).count();
    return from + std::chrono::seconds(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span)));
}

template <class Random>
std::string kilobyteTranscript(Random& random) {
    static const char* words[] = {"walked", "the", "dog", "felt", "calm", "after", "work", "today", "talked",
                                  "with", "my", "sister", "about", "plans", "tired", "but", "hopeful"};
    std::string text;
    while (text.size() < 1024) {
        text += words[random() % std::size(words)];
        text += ' ';
    }
    text.resize(1024);
    return text;
}

}  // namespace bench

/*
 * Formats dates through a process-wide cache of ICU formatters. A call builds a key from
 * everything that shapes the output, finds or builds the matching formatter, and runs it while
 * still holding the lock. Failures to build or to format come out as an empty string.
 */
#include "platform/text/DateFormatting.h"

#include "platform/text/detail/IcuBridge.h"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unicode/smpdtfmt.h>

namespace platform::text {

namespace {

// Building a formatter loads names and patterns for its locale, which costs far more than
// formatting; screens format many dates with few styles. ICU formatters are not safe to use from
// two threads at once, so each one is used under the cache's lock.
class FormatterCache {
public:
    std::string format(Date date, std::string_view pattern, const Locale& locale, const TimeZone& timeZone,
                       const Calendar& calendar) {
        // The calendar's own zone is left out because build() replaces it with `timeZone`; its
        // locale is included because the cloned calendar carries that locale's week rules.
        Key key{std::string(pattern), locale.identifier(), timeZone.identifier(), calendar.identifier(),
                calendar.locale().identifier()};
        std::lock_guard lock(mutex_);
        auto found = formatters_.find(key);
        if (found == formatters_.end()) {
            if (formatters_.size() >= capacity) formatters_.clear();
            // A failed build is stored as null, so a bad pattern is not parsed again on every call
            // while its entry remains.
            found = formatters_.emplace(std::move(key), build(pattern, locale, timeZone, calendar)).first;
        }
        if (!found->second) return {};
        icu::UnicodeString text;
        UErrorCode status = U_ZERO_ERROR;
        found->second->format(detail::toUDate(date), text, nullptr, status);
        return U_SUCCESS(status) ? detail::toUTF8(text) : std::string();
    }

private:
    using Key = std::tuple<std::string, std::string, std::string, std::string, std::string>;
    static constexpr std::size_t capacity = 128;

    static std::unique_ptr<icu::SimpleDateFormat> build(std::string_view pattern, const Locale& locale,
                                                        const TimeZone& timeZone, const Calendar& calendar) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(detail::toUnicode(pattern),
                                                                 icu::Locale(locale.identifier().c_str()), status);
        if (U_FAILURE(status)) return nullptr;
        auto fields = calendar.data().clone();
        // Changes the clone, leaving the prototype shared by other calendars untouched.
        fields->setTimeZone(*timeZone.data().zone);
        // The formatter takes ownership of the calendar, so the unique_ptr has to let go of it.
        formatter->adoptCalendar(fields.release());
        formatter->setTimeZone(*timeZone.data().zone);
        return formatter;
    }

    std::mutex mutex_;
    std::map<Key, std::unique_ptr<icu::SimpleDateFormat>> formatters_;
};

}  // namespace

std::string formatDate(Date date, std::string_view pattern, const Locale& locale, const TimeZone& timeZone,
                       const Calendar& calendar) {
    // Created on the first call and shared by all threads.
    static FormatterCache cache;
    return cache.format(date, pattern, locale, timeZone, calendar);
}

}  // namespace platform::text

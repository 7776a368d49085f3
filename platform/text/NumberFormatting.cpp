/*
 * Writes a whole number with the digit grouping of a locale by handing both to ICU's number
 * formatter.
 */
#include "platform/text/NumberFormatting.h"

#include <unicode/numberformatter.h>
#include <unicode/locid.h>

namespace platform::text {

std::string formatGrouped(int64_t value, const Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(locale.identifier().c_str()))
                         .grouping(UNUM_GROUPING_AUTO)
                         .formatInt(value, status);
    std::string text;
    if (U_SUCCESS(status)) text = formatted.toString(status).toUTF8String(text);
    // Covers a failure in either step, formatting or conversion to text: 1234 then comes out as
    // plain "1234".
    if (U_FAILURE(status)) return std::to_string(value);
    return text;
}

}  // namespace platform::text

#pragma once
// Whole numbers written the way a locale groups digits. Thread-safe.
//
//   formatGrouped(79123, Locale("en_US"));   // "79,123"
//   formatGrouped(79123, Locale("de_DE"));   // "79.123"

#include "platform/text/Locale.h"

#include <cstdint>
#include <string>

namespace platform::text {

// Grouping follows the locale entirely, including where it leaves short numbers ungrouped
// (Spanish writes 1234 but 12.345).
std::string formatGrouped(int64_t value, const Locale& locale);

}  // namespace platform::text

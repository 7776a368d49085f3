#pragma once
// The one strict reader of numbers in text, for every caller that turns text into a number.
// Locale-independent and thread-safe.
//
// Accepted, and nothing else (no blanks around, no "+" sign, no thousands separators):
//   parseInteger  -?[0-9]+                          "42", "-7", "007"
//   parseDecimal  -?digits[.digits][e[+-]digits]     "0.25", "-3", "1.", ".5", "1e-3", "2.5E+4"
//                 where digits may be empty on one side of the "." but not both
//   parseHex      [0-9a-fA-F]+                      "ff", "0A" (no "0x" or "#": callers strip them)
// "nan", "inf", hexadecimal floats and an empty text are rejected. A value out of range gives
// nullopt: an integer beyond 64 bits, a decimal beyond double's range (1e309) or so small that it
// would read as zero (1e-400).

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::text {

std::optional<double> parseDecimal(std::string_view text);
std::optional<int64_t> parseInteger(std::string_view text);
std::optional<uint64_t> parseHex(std::string_view text);

}  // namespace platform::text

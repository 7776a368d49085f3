#pragma once
// Unicode helpers over UTF-8 text: normalisation, case mapping, trimming, user-perceived
// characters. All pure and thread-safe.
//
// Every function takes and returns UTF-8. Bytes that are not valid UTF-8 are read as U+FFFD
// (the replacement character), so a malformed input never throws or stops; check
// `isValidUTF8` first where that matters.

#include "platform/text/Locale.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

bool isValidUTF8(std::string_view text);

// Canonical composition (NFC): "e" + U+0301 becomes "é", so equal-looking texts compare equal.
std::string nfc(std::string_view text);

// Without a locale the mapping is language-neutral; with one it follows that language's rules
// (Turkish "i" upper-cases to "İ"). Lengths may change: "ß" upper-cases to "SS".
std::string lowercased(std::string_view text);
std::string lowercased(std::string_view text, const Locale& locale);
std::string uppercased(std::string_view text);
std::string uppercased(std::string_view text, const Locale& locale);
// Each word's first letter in title case and its other letters in lower case.
std::string capitalized(std::string_view text);
std::string capitalized(std::string_view text, const Locale& locale);

// Without white space and line breaks (every Unicode White_Space character: blanks, tabs, line
// feeds, no-break and ideographic spaces, line and paragraph separators) at either end.
std::string trimmed(std::string_view text);

// User-perceived characters (extended grapheme clusters): an emoji with a skin tone, a family
// joined by zero-width joiners, a flag or a letter with combining marks is one.
std::size_t graphemeCount(std::string_view text);
std::vector<std::string> graphemes(std::string_view text);

}  // namespace platform::text

#pragma once
// Writing Values as JSON text.
//
// Output is always valid JSON that parse() reads back equal, with these deliberate exceptions:
// a timestamp is written as ISO-8601 text in UTC with whole seconds (JSON has no date type), a
// double that is NaN or infinite is written as null (JSON has no such numbers), and text that is
// not valid UTF-8 has each bad byte replaced by U+FFFD so the result can always be read again.
// Doubles use the shortest form that reads back to the same double (0.3 is "0.3"), and a whole
// double keeps a ".0" so it reads back as a double, not an integer.
//
// Pure functions, safe from any thread.

#include "platform/json/Value.h"

#include <string>

namespace platform::json {

// Compact: no spaces or line breaks.
std::string write(const Value& value);
// Two-space indentation, one member or element per line.
std::string writePretty(const Value& value);

// Appends `text` as a quoted, escaped JSON string.
void appendQuoted(std::string& out, std::string_view text);

}  // namespace platform::json

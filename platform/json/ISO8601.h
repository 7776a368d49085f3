#pragma once
// ISO-8601 date text, the form dates take in JSON: "2024-03-05T14:07:09Z".
//
// Writing is always UTC with whole seconds (a fraction is dropped, never rounded up, so a time
// never moves into the next second). Reading is strict: a full date and time, optional fractional
// seconds, and either "Z" or a "+hh:mm"/"-hh:mm" offset; anything else is refused rather than
// guessed at. Pure functions, safe from any thread.

#include "platform/runtime/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::json {

std::string formatISO8601(Date date);

// Appends the same text as formatISO8601 to `out` (the JSON writer's path, no temporary).
void appendISO8601(std::string& out, Date date);

// Nothing for text that is not exactly one such date, names a day that does not exist, or falls
// outside the range a Date can hold.
std::optional<Date> parseISO8601(std::string_view text);

}  // namespace platform::json

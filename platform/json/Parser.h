#pragma once
// Reading JSON text into Values.
//
//     json::Object reply = json::parseObject(body);   // throws json::ParseError on bad input
//
// Integers that fit in 64 bits stay integers; every other number (a fraction, an exponent, or an
// integer too large) becomes a double. Input that is not exactly one well-formed JSON value in
// valid UTF-8 (anything but whitespace after the value, a NUL byte included), or that nests
// deeper than maxDepth, is refused with a ParseError; nothing is guessed and nothing crashes. A
// key repeated within one object keeps its first position and its last value.
//
// Safe from any thread: each thread parses with its own reusable parser.

#include "platform/json/Value.h"

#include <stdexcept>
#include <string_view>

namespace platform::json {

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Arrays and objects nested deeper than this are refused.
inline constexpr std::size_t maxDepth = 256;

Value parse(std::string_view text);
// As parse, but the top level must be an object ("expected a JSON object").
Object parseObject(std::string_view text);
// As parse, but the top level must be an array ("expected a JSON array").
Array parseArray(std::string_view text);

}  // namespace platform::json

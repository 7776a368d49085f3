#pragma once
// ValueCodec: the compact binary form in which the document store keeps values. It keeps what
// JSON text would lose (integer vs double, timestamps to the nanosecond, map key order) and
// decodes without parsing text.
//
//     std::string bytes = encodeDocument(object);
//     std::optional<json::Object> back = decodeDocument(bytes);   // nothing if the bytes are damaged
//
// The bytes are stored on disk: the tags and layout below must never change meaning; a new form
// takes a new format version. Decoding never trusts its input: every length is checked against
// the bytes that remain, nesting is bounded, and damage yields nothing rather than a crash.
// Pure functions, safe from any thread.

#include "platform/json/Value.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::cloud {

// A value nested deeper than this (arrays and maps) cannot be encoded, so nothing is stored that
// could not be read back.
inline constexpr std::size_t maxValueDepth = 256;

struct EncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A format-version byte followed by the object. Throws EncodingError for a too deeply nested value.
std::string encodeDocument(const json::Object& document);
std::optional<json::Object> decodeDocument(std::string_view bytes);

// One value without the version byte; the same value always gives the same bytes.
void appendValue(std::string& out, const json::Value& value);
std::string encodeValue(const json::Value& value);
std::optional<json::Value> decodeValue(std::string_view bytes);

}  // namespace platform::cloud

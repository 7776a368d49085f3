#include "platform/json/Codec.h"


namespace platform::json::detail {

void throwMismatch(const CodingPath& path, std::string_view expected, const Value& found) {
    std::string description = "expected ";
    description += expected;
    description += ", found ";
    description += typeName(found.type());
    throw DecodingError(path, std::move(description));
}

std::optional<std::int64_t> wholeNumber(double d) {
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || std::trunc(d) != d)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

}  // namespace platform::json::detail

/*
 * Wraps a payload in an object under its case name, and finds that single case again when reading.
 * decodeCase checks the container, counts the entries whose key is a known case name, and then
 * checks the payload's type. The initializer_list overload only forwards to the span one.
 */
#include "platform/json/CaseCoding.h"

#include <algorithm>

namespace platform::json {

Object encodeCase(std::string_view caseName, Object payload) {
    Object out;
    out.set(std::string(caseName), Value(std::move(payload)));
    return out;
}

std::pair<std::string, const Object*> decodeCase(const Value& value, std::span<const std::string_view> caseNames,
                                                 const CodingPath& path) {
    const Object* container = value.getIf<Object>();
    if (!container)
        throw DecodingError(path, "expected object, found " + std::string(typeName(value.type())));

    const Object::Entry* found = nullptr;
    std::size_t matches = 0;
    for (const auto& entry : *container) {
        if (std::find(caseNames.begin(), caseNames.end(), entry.first) == caseNames.end())
            continue;
        ++matches;
        found = &entry;
    }
    // With cases "a" and "b", {"a":{},"x":1} gives one match, while {"a":{},"b":{}} gives two and
    // {} none. Past this check found is not null.
    if (matches != 1)
        throw DecodingError(path, "Invalid number of keys found, expected one.");

    const Object* payload = found->second.getIf<Object>();
    if (!payload) {
        // The key is added to a copy, so the error names the payload's place and the caller's path
        // stays unchanged.
        CodingPath payloadPath = path;
        payloadPath.push_back(found->first);
        throw DecodingError(payloadPath,
                            "expected object, found " + std::string(typeName(found->second.type())));
    }
    return {found->first, payload};
}

std::pair<std::string, const Object*> decodeCase(const Value& value, std::initializer_list<std::string_view> caseNames,
                                                 const CodingPath& path) {
    return decodeCase(value, std::span<const std::string_view>(caseNames.begin(), caseNames.size()), path);
}

}  // namespace platform::json

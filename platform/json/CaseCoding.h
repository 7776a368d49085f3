#pragma once
// The one-key form of an enum whose cases may carry payloads, such as a navigation destination:
// the case is an object with exactly one key, the case name, whose value is an object holding the
// payload (a labelled value under its label, unlabelled ones under "_0", "_1"...; a case without
// payload has {}).
//
//     {"recordView":{}}
//     {"forgotPasswordSuccess":{"emailId":"a@b.c"}}
//     {"anxietyTestResultReport":{"_0":[1,2,3]}}
//
// A hand-written Codec<Destination> builds the first with encodeCase("recordView") and reads
// with decodeCase, then decodes the payload members with decodeField (Codec.h). Pure functions.

#include "platform/json/CodingPath.h"
#include "platform/json/Value.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace platform::json {

Object encodeCase(std::string_view caseName, Object payload = {});

// Looks only at the keys named in `caseNames` (others are ignored) and needs exactly one of them,
// whose value must be an object. With none or several it throws a DecodingError described as
// "Invalid number of keys found, expected one." at `path`, the container's path. The returned
// payload points into `value`.
std::pair<std::string, const Object*> decodeCase(const Value& value, std::span<const std::string_view> caseNames,
                                                 const CodingPath& path = {});
std::pair<std::string, const Object*> decodeCase(const Value& value, std::initializer_list<std::string_view> caseNames,
                                                 const CodingPath& path = {});

}  // namespace platform::json

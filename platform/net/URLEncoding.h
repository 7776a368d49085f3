#pragma once
// Building addresses from outside text without letting that text change the address's shape.
//
//     base + "/predict/users/" + percentEncodePathSegment(entryID)     // one segment, always
//     base + "/deepmoji-v2?text=" + percentEncodeQueryComponent(transcript)
//     joinURL("https://host/api/", "/v2/initiate") == "https://host/api/v2/initiate"
//
// Pure functions, safe from any thread.

#include <string>
#include <string_view>

namespace platform::net {

// Leaves only the unreserved characters (A-Z a-z 0-9 - . _ ~) as they are; every other byte,
// "&", "=", "+", "/", "?", "#", "%" and each byte of non-ASCII text included, becomes %XX. The
// result is one query name or value that can never end the value or start another.
std::string percentEncodeQueryComponent(std::string_view text);

// As percentEncodeQueryComponent, and a segment made only of dots ("." or "..") has its dots
// encoded too, so no id can climb out of its place in the path.
std::string percentEncodePathSegment(std::string_view segment);

// True when `url` parses as an absolute http or https address (the only kind HttpClient sends).
bool isHTTPAddress(const std::string& url);

// Joins with exactly one "/" between base and path, whatever slashes either brings. An empty
// path gives the base unchanged.
std::string joinURL(std::string_view base, std::string_view path);

}  // namespace platform::net

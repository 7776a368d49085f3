/*
 * Gives the wire names of the HTTP methods and looks up headers by name without regard to case.
 */
#include "platform/net/Request.h"

#include <algorithm>
#include <cctype>

namespace platform::net {

std::string_view methodName(Method method) {
    switch (method) {
        case Method::get: return "GET";
        case Method::post: return "POST";
        case Method::put: return "PUT";
        case Method::patch: return "PATCH";
        case Method::delete_: return "DELETE";
        case Method::head: return "HEAD";
    }
    // Reached only by a value outside the enumerators.
    return "GET";
}

namespace {
bool sameName(std::string_view a, std::string_view b) {
    // The size test comes first because this form of std::equal assumes b is as long as a. tolower
    // is undefined for negative values, hence the casts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

std::optional<std::string> headerValue(const Headers& headers, std::string_view name) {
    for (const Header& h : headers)
        if (sameName(h.name, name)) return h.value;
    return std::nullopt;
}

// A header with an empty value still counts as present.
bool hasHeader(const Headers& headers, std::string_view name) { return headerValue(headers, name).has_value(); }

}  // namespace platform::net

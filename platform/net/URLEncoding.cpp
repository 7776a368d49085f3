/*
 * Escapes text for use in addresses, checks an address with libcurl's URL parser and joins a base
 * with a path.
 */
#include "platform/net/URLEncoding.h"

#include "platform/net/Libcurl.h"

#include <cctype>
#include <cstring>

namespace platform::net {

namespace {
bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // One byte becomes three characters: 0x2F gives "%2F".
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0x0F];
}
}  // namespace

std::string percentEncodeQueryComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // isalnum depends on the locale and could accept bytes from 0x80 up, so those are ruled
        // out first.
        if (c < 0x80 && isUnreserved(c))
            out += ch;
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string percentEncodePathSegment(std::string_view segment) {
    // ".." becomes "%2E%2E", while "a.b" keeps its dot. An empty segment stays empty.
    if (!segment.empty() && segment.find_first_not_of('.') == std::string_view::npos) {
        std::string out;
        for (char c : segment) appendEscaped(out, static_cast<unsigned char>(c));
        return out;
    }
    return percentEncodeQueryComponent(segment);
}

bool isHTTPAddress(const std::string& url) {
    CURLU* parsed = libcurl().url();
    if (!parsed) return false;
    // With no flags set, libcurl does not supply a missing scheme, so "host/path" fails here.
    bool ok = libcurl().url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    if (ok) {
        char* scheme = nullptr;
        ok = libcurl().url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
             (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
        // The string belongs to libcurl's allocator and must go back through its free; it is still
        // null if url_get failed.
        libcurl().free(scheme);
    }
    libcurl().url_cleanup(parsed);
    return ok;
}

std::string joinURL(std::string_view base, std::string_view path) {
    // Returns before the slashes are trimmed, so a base ending in "/" keeps it. A path of "/" is
    // not empty and gives the base with one slash at its end.
    if (path.empty()) return std::string(base);
    while (base.ends_with('/')) base.remove_suffix(1);
    while (path.starts_with('/')) path.remove_prefix(1);
    std::string out(base);
    out += '/';
    out += path;
    return out;
}

}  // namespace platform::net

/*
 * Checks object paths and content types by the rules every BlobStorage shares. The isValid
 * functions answer yes or no from small character and length tests; the check functions wrap them
 * and throw invalidArgument with the offending text made printable by quoted.
 */
#include "platform/cloud/BlobStorage.h"

#include <string>

namespace platform::cloud {

BlobStorage::~BlobStorage() = default;

namespace {

bool isPlainChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A dot is not a plain character, so "." and ".." fail here without a special case.
bool isPlainName(std::string_view name) {
    if (name.empty() || name.size() > maxBlobSegmentLength) return false;
    for (char c : name)
        if (!isPlainChar(c)) return false;
    return true;
}

bool isExtension(std::string_view ext) {
    if (ext.empty() || ext.size() > maxBlobExtensionLength) return false;
    for (char c : ext)
        if (!isAlnum(c)) return false;
    return true;
}

// RFC 9110 token characters.
bool isTokenChar(char c) {
    return isAlnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!isTokenChar(c)) return false;
    return true;
}

// Outside text quoted in an error message: control and non-ASCII bytes shown as "?", cut short,
// so a message can never forge a console line.
std::string quoted(std::string_view text) {
    constexpr std::size_t limit = 80;
    std::string out = "\"";
    // Bytes are counted, not characters: a 100-byte text shows its first 80 and then "...".
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) out += (text[i] >= 0x20 && text[i] < 0x7f) ? text[i] : '?';
    if (text.size() > limit) out += "...";
    return out + "\"";
}

}  // namespace

// Takes one segment per turn. "audio/e1.wav" first yields "audio", then "e1.wav", which splits at
// its dot into the name "e1" and extension "wav". A trailing slash leaves an empty last segment,
// which isPlainName refuses.
bool isValidBlobPath(std::string_view path) {
    std::size_t segments = 0;
    while (true) {
        const std::size_t slash = path.find('/');
        // With no slash left, substr with npos takes the whole rest.
        std::string_view segment = path.substr(0, slash);
        ++segments;
        if (segments > maxBlobPathSegments) return false;
        if (slash == std::string_view::npos) {
            // The last segment: a plain name with at most one extension.
            const std::size_t dot = segment.find('.');
            if (dot == std::string_view::npos) return isPlainName(segment);
            // Splitting at the first dot limits the name to one extension: "a.b.wav" would need
            // "b.wav" as its extension, and the dot in it fails.
            return isPlainName(segment.substr(0, dot)) && isExtension(segment.substr(dot + 1));
        }
        if (!isPlainName(segment)) return false;
        path.remove_prefix(slash + 1);
    }
}

bool isValidContentType(std::string_view contentType) {
    if (contentType.empty() || contentType.size() > maxContentTypeLength) return false;
    for (char c : contentType)
        if (c < 0x20 || c > 0x7e) return false;  // no control characters, CR and LF included
    // Only the part before the first ";" must be type/subtype, so "text/plain ; charset=utf-8" is
    // judged as "text/plain". Parameters are held to the printable and length rules alone.
    std::string_view mediaType = contentType.substr(0, contentType.find(';'));
    while (!mediaType.empty() && mediaType.back() == ' ') mediaType.remove_suffix(1);
    const std::size_t slash = mediaType.find('/');
    if (slash == std::string_view::npos) return false;
    // A second slash fails here, because "/" is not a token character.
    return isToken(mediaType.substr(0, slash)) && isToken(mediaType.substr(slash + 1));
}

void checkBlobPath(std::string_view path) {
    if (!isValidBlobPath(path))
        throw CloudError(CloudError::Code::invalidArgument, "not a storage path: " + quoted(path));
}

void checkContentType(std::string_view contentType) {
    if (!isValidContentType(contentType))
        throw CloudError(CloudError::Code::invalidArgument, "not a content type: " + quoted(contentType));
}

}  // namespace platform::cloud

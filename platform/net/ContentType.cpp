/*
 * Takes a file's last extension, lowercases it and searches a fixed table for the media type; only
 * the name is used, the file is never opened.
 */
#include "platform/net/ContentType.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace platform::net {

std::string contentTypeForFile(const std::filesystem::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> table{{
        {"wav", "audio/wav"},
        {"m4a", "audio/mp4"},
        {"mp4", "video/mp4"},
        {"aac", "audio/aac"},
        {"mp3", "audio/mpeg"},
        {"caf", "audio/x-caf"},
        {"json", "application/json"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
    }};
    std::string extension = file.extension().string();
    // extension() includes the dot, so take.one.WAV gives .WAV and then wav. It is empty for a
    // name without a dot and for one like .json, and both get the fallback type.
    if (!extension.empty()) extension.erase(0, 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [known, type] : table)
        if (extension == known) return std::string(type);
    return "application/octet-stream";
}

}  // namespace platform::net

#pragma once
// The media type of a file, judged by its extension, for multipart file parts. A small fixed
// table of the types the app sends; anything else is "application/octet-stream".
//
// Pure function, safe from any thread.

#include <filesystem>
#include <string>

namespace platform::net {

// "audio/wav" for "entry.wav" (any letter case); "application/octet-stream" when unknown.
std::string contentTypeForFile(const std::filesystem::path& file);

}  // namespace platform::net

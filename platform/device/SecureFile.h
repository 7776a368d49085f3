#pragma once
// Files that hold secrets: read with a size limit, written so that a crash leaves the old file or
// the new one and nobody but the owner can read either. Internal to platform/device.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform::device {

// The file's bytes; none when it is missing, unreadable, not a regular file or larger than `limit`.
std::optional<std::vector<unsigned char>> readSmallFile(const std::filesystem::path& file, std::uintmax_t limit);
bool fileExists(const std::filesystem::path& file);
// Writes a temporary file beside `file` (mode 0600), syncs it, renames it over `file` and syncs
// the folder. False when any step fails; `file` is then as it was.
bool writeFileAtomically(const std::filesystem::path& file, const std::vector<unsigned char>& bytes);

}  // namespace platform::device

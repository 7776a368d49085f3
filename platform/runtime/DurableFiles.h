#pragma once
// Moving a finished file into place so that it survives a crash or a power loss: the file's data
// reaches the disk before the move, and the folder's new entry right after it. Without the first
// a power loss can leave the new name on an empty file; without the second, the old file or none.
// Every replace of data that must survive goes through here (blobs, entry audio, notification
// state, push identity, the keychain, the mail outbox).
//
//     std::error_code error = runtime::moveDurably(temporary, target);   // replaces target
//     if (runtime::moveDurably(temporary, target, runtime::Existing::keep) == std::errc::file_exists) ...
//
// Blocking file work: run it off the main loop for large files. Safe from any thread.

#include <filesystem>
#include <system_error>

namespace platform::runtime {

enum class Existing {
    replace,  // a file at the target is replaced, atomically
    keep,     // a file at the target stays; the move fails with std::errc::file_exists
};

// Moves the file `from` to `to` on the same file system. On an error before the move nothing has
// moved and `from` is left for the caller to remove; an error syncing the folder afterwards is
// reported although the file is in place, as it may not outlive a power loss.
std::error_code moveDurably(const std::filesystem::path& from, const std::filesystem::path& to,
                            Existing existing = Existing::replace);

// Flushes a file's data, or a folder's entries, to the disk.
std::error_code syncFile(const std::filesystem::path& file);
std::error_code syncFolder(const std::filesystem::path& folder);

}  // namespace platform::runtime

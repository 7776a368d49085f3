/*
 * Moves go through one open, fsync and close routine for files and folders alike; failures come
 * back as error codes, and each step of a move runs only if the one before it succeeded.
 */
#include "platform/runtime/DurableFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::runtime {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code sync(const fs::path& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return lastError();
    // Set before the close below, which may overwrite errno.
    std::error_code error;
    // A file system that cannot sync a folder (EINVAL) keeps nothing there to flush.
    if (::fsync(fd) != 0 && !(errno == EINVAL && (flags & O_DIRECTORY))) error = lastError();
    ::close(fd);
    return error;
}

// A bare name such as "a.db" has an empty parent path, which cannot be opened, so its folder is
// the working directory.
fs::path folderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

}  // namespace

std::error_code syncFile(const fs::path& file) { return sync(file, 0); }

std::error_code syncFolder(const fs::path& folder) { return sync(folder, O_DIRECTORY); }

std::error_code moveDurably(const fs::path& from, const fs::path& to, Existing existing) {
    if (std::error_code error = syncFile(from)) return error;
    if (existing == Existing::replace) {
        if (::rename(from.c_str(), to.c_str()) != 0) return lastError();
    } else {
        // A hard link never replaces anything, unlike a rename.
        if (::link(from.c_str(), to.c_str()) != 0)
            return errno == EEXIST ? std::make_error_code(std::errc::file_exists) : lastError();
        ::unlink(from.c_str());
    }
    if (std::error_code error = syncFolder(folderOf(to))) return error;
    // Going from a/x to b/x changes two folders, and the removal of the old name needs its own
    // flush.
    if (folderOf(from) != folderOf(to)) return syncFolder(folderOf(from));
    return {};
}

}  // namespace platform::runtime

/*
 * Reads and replaces small files through POSIX descriptors, checking the outcome of each step. New
 * content is built under a temporary name and moved into place only once it is completely written
 * and closed.
 */
#include "platform/device/SecureFile.h"

#include "platform/runtime/DurableFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::device {

namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        // write may accept only part of the buffer, so pointer and size advance by what it took;
        // an interrupted call is tried again.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::vector<unsigned char>> readSmallFile(const std::filesystem::path& file, std::uintmax_t limit) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    Fd f{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (f.fd < 0) return std::nullopt;
    struct stat st {};
    // Asked of the open descriptor, not the path, so type and size belong to the very file read
    // below.
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > limit)
        return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::read(f.fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;  // shrank while reading
        at += static_cast<std::size_t>(n);
    }
    return bytes;
}

bool fileExists(const std::filesystem::path& file) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(file.c_str(), &st) == 0;
}

bool writeFileAtomically(const std::filesystem::path& file, const std::vector<unsigned char>& bytes) {
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    // The same folder keeps the move within one file system. mkostemp fills in the X's in place,
    // so temp then holds the real name: "key" may give ".key.a1B2c3".
    std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    Fd f{::mkostemp(temp.data(), O_CLOEXEC)};  // made with mode 0600
    if (f.fd < 0) return false;
    bool ok = ::fchmod(f.fd, S_IRUSR | S_IWUSR) == 0 && writeAll(f.fd, bytes.data(), bytes.size());
    // close stands first so that it runs even after a failed write; its own error also counts as
    // failure.
    ok = ::close(f.fd) == 0 && ok;
    // Keeps the destructor from closing a number that may by then belong to another file.
    f.fd = -1;
    // moveDurably's result converts to true on failure, unlike ok.
    if (!ok || runtime::moveDurably(temp, file)) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace platform::device

#include "platform/runtime/DatabaseFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform::runtime {

bool isEmptyDatabaseFile(const std::filesystem::path& file) {
    if (file.empty() || file == ":memory:") return false;
    // As SQLite opens it: never through a link, and with its permissions (the umask decides).
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    const int error = errno;
    ::close(fd);
    if (!known) throw std::system_error(error, std::generic_category(), file.string());
    if (!S_ISREG(info.st_mode) || info.st_size != 0) return false;
    // A log that holds commits belongs to a database, however empty the file itself is.
    std::filesystem::path log = file;
    log += "-wal";
    struct stat logInfo {};
    return ::stat(log.c_str(), &logInfo) != 0 || logInfo.st_size == 0;
}

}  // namespace platform::runtime

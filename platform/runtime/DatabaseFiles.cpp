#include "platform/runtime/DatabaseFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>

namespace platform::runtime::detail {

namespace {

// The files whose set-up is under way in this process.
std::mutex claimsMutex;
std::condition_variable claimEnded;
std::set<std::string> claimed;

bool isEmpty(const std::filesystem::path& file) {
    // As SQLite opens it: never through a link, and with its permissions (the umask decides). A
    // file that is there is looked at without opening it: closing a descriptor of a file would end
    // the locks SQLite holds on it in this process.
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        if (errno != ENOENT) throw std::system_error(errno, std::generic_category(), file.string());
        int fd;
        do {
            fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
        ::close(fd);
        return true;
    }
    if (S_ISDIR(info.st_mode)) throw std::system_error(EISDIR, std::generic_category(), file.string());
    if (!S_ISREG(info.st_mode) || info.st_size != 0) return false;  // SQLite tells what it is
    if (::access(file.c_str(), W_OK) != 0) throw std::system_error(errno, std::generic_category(), file.string());
    // A log that holds commits belongs to a database, however empty the file itself is.
    std::filesystem::path log = file;
    log += "-wal";
    struct stat logInfo {};
    return ::stat(log.c_str(), &logInfo) != 0 || logInfo.st_size == 0;
}

}  // namespace

SetUpClaim::~SetUpClaim() {
    {
        std::lock_guard lock(claimsMutex);
        claimed.erase(key_);
    }
    claimEnded.notify_all();
}

std::unique_ptr<SetUpClaim> claimIfEmpty(const std::filesystem::path& file) {
    if (file.empty() || file == ":memory:") return nullptr;
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
    const std::string key = (absolute.empty() ? file : absolute).lexically_normal().string();
    std::unique_lock lock(claimsMutex);
    claimEnded.wait(lock, [&] { return !claimed.contains(key); });
    if (!isEmpty(file)) return nullptr;
    claimed.insert(key);
    return std::make_unique<SetUpClaim>(key);
}

}  // namespace platform::runtime::detail

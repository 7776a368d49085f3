/*
 * Keeps blobs as plain files: bytes under "objects", content type and update time as JSON under
 * "meta", and unfinished writes under "tmp". Operations on a blob path check it first, then do the
 * file work in a "Now" method on a background thread, holding the storage alive through a shared
 * pointer. A write builds both files in "tmp" without the lock, then moves them into place under
 * mutex_. Metadata reads and removals take the same mutex, so they don't see a pair half replaced
 * by a write; downloads rely on an open descriptor instead. open() must have made the three
 * folders before any of this works.
 */
#include "platform/cloud/LocalBlobStorage.h"

#include "platform/cloud/DocumentId.h"
#include "platform/json/Parser.h"
#include "platform/json/Value.h"
#include "platform/json/Writer.h"
#include "platform/runtime/DurableFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

namespace platform::cloud {

namespace fs = std::filesystem;

// Held through a shared_ptr, so the background lambda copies a pointer rather than the blob's
// bytes. storeNow picks the way to write by the alternative held.
struct LocalBlobStorage::Source {
    std::variant<std::string, fs::path> content;  // bytes, or a local file to copy
};

namespace {

constexpr std::string_view defaultContentType = "application/octet-stream";

// Takes the errno value as an argument because later calls, such as those that build the message
// or close files, may change errno.
CloudError ioError(CloudError::Code code, const std::string& what, int error) {
    return CloudError(code, what + ": " + std::strerror(error));
}

// A file descriptor that closes itself.
class File {
public:
    // Takes ownership of the descriptor. A negative one from a failed open is accepted, so callers
    // test fd() before use.
    explicit File(int fd) : fd_(fd) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    // Closes now, reporting the error a delayed write may only show here.
    int close() {
        int result = ::close(fd_);
        // Forgets the number even when close failed; otherwise the destructor would close it
        // again, and by then another thread may have been given the same number.
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// A temporary file that is deleted unless it was renamed into place.
class TemporaryFile {
public:
    // Takes the path before the file exists, so the guard is in place by the time the file is
    // created. Removing a file that was not created does no harm.
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        // An empty path means the file has been moved and there is nothing left to delete.
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    const fs::path& path() const { return path_; }
    // Moves the file to `target` for good, replacing it. Returns errno, or 0.
    int renameTo(const fs::path& target) {
        if (std::error_code error = runtime::moveDurably(path_, target)) return error.value();
        // Reached after a successful move; on failure the path stays set and the destructor
        // deletes the temporary file.
        path_.clear();
        return 0;
    }

private:
    fs::path path_;
};

// Returns errno or 0. One write may take fewer bytes than asked: if 60 of 100 are taken, the next
// pass offers the remaining 40. A write interrupted by a signal is simply repeated.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Copies everything readable from `in` to `out`; returns {read error, write error}.
std::pair<int, int> copyAll(int in, int out) {
    // A fixed 64 KiB buffer keeps memory use the same whatever the size of the blob.
    char buffer[64 * 1024];
    while (true) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {errno, 0};
        }
        if (n == 0) return {0, 0};
        if (int error = writeAll(out, std::string_view(buffer, static_cast<std::size_t>(n)))) return {0, error};
    }
}

// Creates a new private file at `path` for writing.
int createFile(const fs::path& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }

// Closes `file`; errno or 0. Its data reaches the disk when it is moved into place.
int finish(File& file) { return file.close(); }

// Folders that already exist are not an error, so an existing store opens the same way as a new
// one.
void makeFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw CloudError(CloudError::Code::unavailable, "cannot create " + folder.string() + ": " + error.message());
}

// Percent-encodes a local path for a file:// URL; "/" stays as it is.
std::string fileURL(const fs::path& file) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes must be unsigned: with a signed char, a byte from 0x80 up would be negative and c
    // >> 4 would index outside hex. A space (0x20) becomes "%20", and the two UTF-8 bytes C3 A9
    // become "%C3%A9".
    for (unsigned char c : file.string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

// The form in which storeNow saves the update time; metadataNow turns it back with the opposite
// cast, so the two must keep the same unit.
std::int64_t nanosecondsOf(Date date) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
}

}  // namespace

LocalBlobStorage::LocalBlobStorage(fs::path folder, std::shared_ptr<runtime::Clock> clock, fs::path downloadFolder)
    : folder_(std::move(folder)), clock_(std::move(clock)), downloadFolder_(std::move(downloadFolder)) {}

std::shared_ptr<LocalBlobStorage> LocalBlobStorage::open(fs::path folder, std::shared_ptr<runtime::Clock> clock,
                                                         fs::path downloadFolder) {
    for (const char* part : {"objects", "meta", "tmp"}) makeFolders(folder / part);
    // Temporary files of writes cut short by a crash are of no use to anyone.
    std::error_code ignored;
    // Empties "tmp" completely, so no other storage may be writing in this folder while it is
    // opened. If the folder cannot be listed, the loop has nothing to visit and opening goes on.
    for (const auto& entry : fs::directory_iterator(folder / "tmp", ignored)) fs::remove(entry.path(), ignored);
    // Each operation calls shared_from_this, which needs the object to be owned by a shared_ptr
    // from the start.
    return std::shared_ptr<LocalBlobStorage>(
        new LocalBlobStorage(std::move(folder), std::move(clock), std::move(downloadFolder)));
}

// The blob path is used as a relative path as it stands, so "a/b.png" lies in folder "a". It must
// have passed checkBlobPath, because joining an absolute path would replace the storage folder.
fs::path LocalBlobStorage::objectFile(const std::string& path) const { return folder_ / "objects" / path; }
// Appends ".json" instead of replacing the extension, so "a/b.png" and "a/b.jpg" have separate
// metadata files.
fs::path LocalBlobStorage::metaFile(const std::string& path) const { return folder_ / "meta" / (path + ".json"); }

runtime::Task<BlobMetadata> LocalBlobStorage::put(std::string path, std::string bytes, std::string contentType) {
    auto source = std::make_shared<Source>(Source{std::move(bytes)});
    return store(shared_from_this(), std::move(path), std::move(source), std::move(contentType));
}

runtime::Task<BlobMetadata> LocalBlobStorage::putFile(std::string path, fs::path file, std::string contentType) {
    // Just the path is kept here. The file is read later on the background thread, so it must stay
    // in place and unchanged until the task finishes.
    auto source = std::make_shared<Source>(Source{std::move(file)});
    return store(shared_from_this(), std::move(path), std::move(source), std::move(contentType));
}

runtime::Task<BlobMetadata> LocalBlobStorage::store(std::shared_ptr<LocalBlobStorage> self, std::string path,
                                                    std::shared_ptr<Source> source, std::string contentType) {
    checkBlobPath(path);
    checkContentType(contentType);
    // Read once, so the metadata file and the returned BlobMetadata carry the same time.
    const Date now = self->clock_->now();
    // Each background awaiter is named: GCC 12 destroys a temporary awaiter of the co_await
    // expression twice, which frees the strings its lambda captured twice.
    auto work = runtime::background([self, path, source, contentType, now] { return self->storeNow(path, *source, contentType, now); });
    co_return co_await work;
}

// Writes both files completely under "tmp" before touching the stored object. A failure up to that
// point throws, and the TemporaryFile destructors clean up while the old object stays as it was.
BlobMetadata LocalBlobStorage::storeNow(const std::string& path, const Source& source, const std::string& contentType,
                                        Date now) {
    // A fresh name per write keeps overlapping writes to the same path from sharing a temporary
    // file.
    const std::string name = generateDocumentId();
    TemporaryFile data(folder_ / "tmp" / (name + ".data"));
    {
        File out(createFile(data.path()));
        if (out.fd() < 0) throw ioError(CloudError::Code::unavailable, "cannot write " + data.path().string(), errno);
        int writeError = 0;
        if (const std::string* bytes = std::get_if<std::string>(&source.content)) {
            writeError = writeAll(out.fd(), *bytes);
        } else {
            const fs::path& file = std::get<fs::path>(source.content);
            File in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
            // Trouble reading the caller's file is invalidArgument; trouble writing in the storage
            // folder is unavailable.
            if (in.fd() < 0) throw ioError(CloudError::Code::invalidArgument, "cannot read " + file.string(), errno);
            auto [readError, copyError] = copyAll(in.fd(), out.fd());
            if (readError) throw ioError(CloudError::Code::invalidArgument, "cannot read " + file.string(), readError);
            writeError = copyError;
        }
        // Closing can still reveal a write error, so it counts as part of the write. It is skipped
        // after an earlier error, which is the one worth reporting.
        if (!writeError) writeError = finish(out);
        if (writeError) throw ioError(CloudError::Code::unavailable, "cannot write " + data.path().string(), writeError);
    }

    TemporaryFile meta(folder_ / "tmp" / (name + ".meta"));
    {
        json::Object fields{{"contentType", contentType}, {"updated", nanosecondsOf(now)}};
        File out(createFile(meta.path()));
        if (out.fd() < 0) throw ioError(CloudError::Code::unavailable, "cannot write " + meta.path().string(), errno);
        int error = writeAll(out.fd(), json::write(json::Value(std::move(fields))));
        if (!error) error = finish(out);
        if (error) throw ioError(CloudError::Code::unavailable, "cannot write " + meta.path().string(), error);
    }

    const fs::path target = objectFile(path);
    const fs::path targetMeta = metaFile(path);
    // Taken after the slow copying, so a large write holds up others just for the moves. Of two
    // writes to one path, the later to get the lock replaces both files.
    std::lock_guard lock(mutex_);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (!error) fs::create_directories(targetMeta.parent_path(), error);
    // A path cannot be both an object and a folder. With "a/b" stored, storing "a" finds a
    // directory, and storing "a/b/c" fails because "a/b" is a regular file.
    if (error || fs::is_directory(target))
        throw CloudError(CloudError::Code::failedPrecondition, "cannot store " + path + ": a folder of objects is in the way");
    // Metadata moves first: if this fails, the method throws before the object's bytes are
    // replaced.
    if (int e = meta.renameTo(targetMeta)) throw ioError(CloudError::Code::unavailable, "cannot store " + path, e);
    if (int e = data.renameTo(target)) {
        // The old bytes stay; their content type is gone with the metadata just replaced, which
        // reads back as the default rather than as the new type.
        std::error_code ignored;
        fs::remove(targetMeta, ignored);
        throw ioError(CloudError::Code::unavailable, "cannot store " + path, e);
    }
    // Still under the lock, so the size is that of the file just moved in.
    return BlobMetadata{path, contentType, fs::file_size(target, error), now};
}

runtime::Task<BlobMetadata> LocalBlobStorage::metadata(std::string path) {
    checkBlobPath(path);
    auto self = shared_from_this();
    auto work = runtime::background([self, path] { return self->metadataNow(path); });
    co_return co_await work;
}

// The object file alone decides whether the blob exists and how large it is; the JSON file can
// merely refine the content type and time.
BlobMetadata LocalBlobStorage::metadataNow(const std::string& path) {
    std::lock_guard lock(mutex_);
    const fs::path file = objectFile(path);
    struct stat info {};
    // The regular-file test refuses folders: with "a/b" stored, "a" exists on disk but is not an
    // object.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw CloudError(CloudError::Code::notFound, "no stored object " + path);
    // Starts from the default type and the file's modification time, which stand for whatever the
    // metadata file does not supply.
    BlobMetadata result{path, std::string(defaultContentType), static_cast<std::uint64_t>(info.st_size),
                        Date{std::chrono::duration_cast<Date::duration>(std::chrono::seconds{info.st_mtim.tv_sec} +
                                                                        std::chrono::nanoseconds{info.st_mtim.tv_nsec})}};
    // Damaged or missing metadata is not worth losing the object over: the defaults stand.
    try {
        File in(::open(metaFile(path).c_str(), O_RDONLY | O_CLOEXEC));
        if (in.fd() < 0) return result;
        std::string text;
        char buffer[1024];
        ssize_t n;
        // Bounds how much of a damaged file is read: four full reads reach 4096 bytes, and the
        // fifth is discarded and ends the loop.
        while ((n = ::read(in.fd(), buffer, sizeof buffer)) > 0 && text.size() < 4096)
            text.append(buffer, static_cast<std::size_t>(n));
        json::Object fields = json::parseObject(text);
        // Each field is checked by itself, so an unusable content type does not cost the stored
        // time, or the reverse.
        if (const json::Value* type = fields.find("contentType"); type && type->isString() && isValidContentType(type->asString()))
            result.contentType = type->asString();
        if (const json::Value* updated = fields.find("updated"); updated && updated->isInteger())
            result.updated = Date{std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds{updated->asInt()})};
    } catch (const std::exception&) {
    }
    return result;
}

runtime::Task<std::string> LocalBlobStorage::downloadURL(std::string path) {
    checkBlobPath(path);
    auto self = shared_from_this();
    // Called for its notFound error; the metadata itself is dropped.
    auto work = runtime::background([self, path] { self->metadataNow(path); });
    co_await work;
    co_return fileURL(fs::absolute(objectFile(path)));
}

// Resolves the destination and accepts it when it lies below the download folder. With base "/d",
// both "a.txt" and "/d/a.txt" give "/d/a.txt", while "../x" gives "/x" and is refused.
fs::path LocalBlobStorage::downloadTarget(const fs::path& destination) const {
    const auto refuse = [] { throw CloudError(CloudError::Code::invalidArgument, "not a file in the download folder"); };
    // Refuses an empty path and one ending in "/", which name no file. A NUL byte would end the
    // path early when it reaches the system calls as a C string.
    if (destination.empty() || !destination.has_filename() || destination.native().find('\0') != std::string::npos)
        refuse();
    // Both sides with links followed and "." and ".." resolved, so neither a "../" nor a link
    // inside the folder leads out of it.
    std::error_code error;
    const fs::path base = fs::weakly_canonical(fs::absolute(downloadFolder_), error);
    if (error) refuse();
    const fs::path target = fs::weakly_canonical(base / destination, error);  // an absolute destination replaces base
    if (error) refuse();
    const fs::path inside = target.lexically_relative(base);
    // Relative to the base, a first part ".." means outside and "." means the folder itself. An
    // empty result means no relative path exists.
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == "." || !target.has_filename()) refuse();
    return target;
}

runtime::Task<void> LocalBlobStorage::download(std::string path, fs::path destination) {
    checkBlobPath(path);
    const fs::path target = downloadTarget(destination);
    auto self = shared_from_this();
    auto work = runtime::background([self, path, target] { self->downloadNow(path, target); });
    co_await work;
}

// Takes no lock. Writes replace the object by a move and removal unlinks it, so the open
// descriptor keeps reading the bytes it started with. The destination's folder must already exist;
// it is not created here.
void LocalBlobStorage::downloadNow(const std::string& path, const fs::path& destination) {
    File in(::open(objectFile(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Opening a folder for reading succeeds, so the file type has to be checked too. Using fstat
    // on the open descriptor ties the size compared below to the very file being copied.
    if (in.fd() < 0 || ::fstat(in.fd(), &info) != 0 || !S_ISREG(info.st_mode))
        throw CloudError(CloudError::Code::notFound, "no stored object " + path);

    // Beside the destination, so the final rename stays on one file system.
    TemporaryFile part(destination.parent_path() / ("." + destination.filename().string() + ".part-" + generateDocumentId()));
    File out(createFile(part.path()));
    if (out.fd() < 0) throw ioError(CloudError::Code::unavailable, "cannot write " + part.path().string(), errno);
    auto [readError, writeError] = copyAll(in.fd(), out.fd());
    // A read error here concerns the stored object, hence dataLoss, whereas a write error concerns
    // the destination.
    if (readError) throw ioError(CloudError::Code::dataLoss, "cannot read the stored object " + path, readError);
    // Closed before the size check and the move, so an error that appears on closing still keeps
    // the old destination.
    if (!writeError) writeError = finish(out);
    if (writeError) throw ioError(CloudError::Code::unavailable, "cannot write " + part.path().string(), writeError);
    // A copy shorter than the stored file must never take the destination's place.
    std::error_code error;
    // The left side must run first because it sets error.
    if (fs::file_size(part.path(), error) != static_cast<std::uintmax_t>(info.st_size) || error)
        throw CloudError(CloudError::Code::dataLoss, "the download of " + path + " was cut short");
    if (int e = part.renameTo(destination))
        throw ioError(CloudError::Code::unavailable, "cannot write " + destination.string(), e);
}

runtime::Task<void> LocalBlobStorage::remove(std::string path) {
    checkBlobPath(path);
    auto self = shared_from_this();
    auto work = runtime::background([self, path] { self->removeNow(path); });
    co_await work;
}

void LocalBlobStorage::removeNow(const std::string& path) {
    std::lock_guard lock(mutex_);
    const fs::path file = objectFile(path);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in the object's place counts as not found.
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw CloudError(CloudError::Code::notFound, "no stored object " + path);
    if (::unlink(file.c_str()) != 0) throw ioError(CloudError::Code::unavailable, "cannot remove " + path, errno);
    std::error_code ignored;
    // The object goes first and decides the outcome. Metadata left behind does not bring the blob
    // back, since metadataNow looks for the object first, and the next write to this path replaces
    // it.
    fs::remove(metaFile(path), ignored);
}

}  // namespace platform::cloud

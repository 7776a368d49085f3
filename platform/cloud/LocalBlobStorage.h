#pragma once
// LocalBlobStorage: the embedded BlobStorage, keeping each object as one file under a folder of
// the data folder (the app uses "<data>/blobs").
//
//     auto blobs = LocalBlobStorage::open(dataFolder / "blobs", loop.sharedClock(), dataFolder / "documents");
//     co_await blobs->putFile("audio/" + entryID + ".wav", recording, "audio/wav");
//
// Layout: "objects/<path>" holds an object's bytes, "meta/<path>.json" its content type and
// update time, "tmp/" the files of writes under way. Every write goes to a temporary file that is
// flushed to disk and then renamed over the old one, so readers and a crash see either the old
// object or the new one, never a part. The size reported is always the stored file's own.
// An object path cannot also be a folder of other objects ("a" and "a/b" exclude each other);
// the second put of such a pair fails with CloudError failedPrecondition.
//
// Download addresses are file:// URLs of the stored files; they stay valid until the object is
// replaced or removed.
//
// download() writes only inside the one folder the owner named at open (the app's documents
// folder): a relative destination is taken inside it, and the destination, with "." and ".."
// resolved and symbolic links followed, must be a file within it. Anything else, and any name
// holding a NUL byte, is CloudError invalidArgument and nothing is written.
//
// Call on the main loop thread; the file work runs on the loop's background threads. Safe to
// share between tasks: writes of one object are ordered, last one wins.

#include "platform/cloud/BlobStorage.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace platform::cloud {

class LocalBlobStorage final : public BlobStorage, public std::enable_shared_from_this<LocalBlobStorage> {
public:
    // Creates `folder` (and its parents) when missing. Throws CloudError unavailable when it
    // cannot be created. Downloads go into `downloadFolder` only.
    static std::shared_ptr<LocalBlobStorage> open(std::filesystem::path folder, std::shared_ptr<runtime::Clock> clock,
                                                  std::filesystem::path downloadFolder);

    LocalBlobStorage(const LocalBlobStorage&) = delete;
    LocalBlobStorage& operator=(const LocalBlobStorage&) = delete;

    runtime::Task<BlobMetadata> put(std::string path, std::string bytes, std::string contentType) override;
    runtime::Task<BlobMetadata> putFile(std::string path, std::filesystem::path source,
                                        std::string contentType) override;
    runtime::Task<BlobMetadata> metadata(std::string path) override;
    runtime::Task<std::string> downloadURL(std::string path) override;
    runtime::Task<void> download(std::string path, std::filesystem::path destination) override;
    runtime::Task<void> remove(std::string path) override;

    // The file that holds the object's bytes (whether or not it exists).
    std::filesystem::path objectFile(const std::string& path) const;

private:
    struct Source;

    LocalBlobStorage(std::filesystem::path folder, std::shared_ptr<runtime::Clock> clock,
                     std::filesystem::path downloadFolder);

    static runtime::Task<BlobMetadata> store(std::shared_ptr<LocalBlobStorage> self, std::string path,
                                             std::shared_ptr<Source> source, std::string contentType);

    // The blocking halves, run on a background thread.
    BlobMetadata storeNow(const std::string& path, const Source& source, const std::string& contentType, Date now);
    BlobMetadata metadataNow(const std::string& path);
    void downloadNow(const std::string& path, const std::filesystem::path& destination);
    void removeNow(const std::string& path);

    std::filesystem::path metaFile(const std::string& path) const;
    // The destination inside the download folder; throws CloudError invalidArgument when it lies
    // elsewhere.
    std::filesystem::path downloadTarget(const std::filesystem::path& destination) const;

    std::filesystem::path folder_;
    std::shared_ptr<runtime::Clock> clock_;
    std::filesystem::path downloadFolder_;
    // Held while an object's two files are swapped in or removed, so metadata never pairs the
    // bytes of one write with the content type of another.
    std::mutex mutex_;
};

}  // namespace platform::cloud

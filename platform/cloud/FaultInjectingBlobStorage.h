#pragma once
// FaultInjectingBlobStorage: a BlobStorage for tests that wraps a real one and makes chosen
// operations fail, so upload and download failures can be driven on purpose.
//
//     auto blobs = FaultInjectingBlobStorage::create(LocalBlobStorage::open(folder, clock, downloads));
//     blobs->failNext(FaultInjectingBlobStorage::Operation::put,
//                     CloudError(CloudError::Code::unavailable, "offline"));
//
// A failed operation never reaches the wrapped storage (nothing is stored or written). put and
// putFile count as one operation. Call on the main loop thread.

#include "platform/cloud/BlobStorage.h"

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

namespace platform::cloud {

class FaultInjectingBlobStorage final : public BlobStorage {
public:
    enum class Operation { put, metadata, downloadURL, download, remove };

    static std::shared_ptr<FaultInjectingBlobStorage> create(std::shared_ptr<BlobStorage> inner);

    // The next call of `op` fails with `error`; several calls queue up, one failure per call.
    void failNext(Operation op, CloudError error);
    // How many times `op` was called, failed calls included.
    std::size_t calls(Operation op) const { return calls_[index(op)]; }

    runtime::Task<BlobMetadata> put(std::string path, std::string bytes, std::string contentType) override;
    runtime::Task<BlobMetadata> putFile(std::string path, std::filesystem::path source,
                                        std::string contentType) override;
    runtime::Task<BlobMetadata> metadata(std::string path) override;
    runtime::Task<std::string> downloadURL(std::string path) override;
    runtime::Task<void> download(std::string path, std::filesystem::path destination) override;
    runtime::Task<void> remove(std::string path) override;

private:
    static constexpr std::size_t operationCount = 5;
    static std::size_t index(Operation op) { return static_cast<std::size_t>(op); }

    explicit FaultInjectingBlobStorage(std::shared_ptr<BlobStorage> inner) : inner_(std::move(inner)) {}

    // Counts the call and takes the failure it is due, if any.
    std::optional<CloudError> begin(Operation op);

    std::shared_ptr<BlobStorage> inner_;
    std::array<std::deque<CloudError>, operationCount> nextFailures_;
    std::array<std::size_t, operationCount> calls_{};
};

}  // namespace platform::cloud

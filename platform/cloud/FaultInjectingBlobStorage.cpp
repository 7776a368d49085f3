/*
 * Each storage call first goes through begin, which counts it and takes the oldest failure queued
 * for that operation. If one is due, the call returns a failWith task and the wrapped storage is
 * not called; otherwise the arguments move on to the wrapped storage and its own task is returned
 * unchanged. The queues and counters have no lock.
 */
#include "platform/cloud/FaultInjectingBlobStorage.h"

#include <utility>

namespace platform::cloud {

namespace {

// The co_return is never reached, but it makes this function a coroutine, so the error travels
// through the task instead of being thrown straight out of put or metadata. Taking the error by
// value lets the coroutine frame own it.
template <class T>
runtime::Task<T> failWith(CloudError error) {
    throw error;
    co_return T{};
}

template <>
runtime::Task<void> failWith<void>(CloudError error) {
    throw error;
    co_return;
}

}  // namespace

std::shared_ptr<FaultInjectingBlobStorage> FaultInjectingBlobStorage::create(std::shared_ptr<BlobStorage> inner) {
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<FaultInjectingBlobStorage>(new FaultInjectingBlobStorage(std::move(inner)));
}

void FaultInjectingBlobStorage::failNext(Operation op, CloudError error) {
    nextFailures_[index(op)].push_back(std::move(error));
}

std::optional<CloudError> FaultInjectingBlobStorage::begin(Operation op) {
    ++calls_[index(op)];
    auto& queued = nextFailures_[index(op)];
    if (queued.empty()) return std::nullopt;
    CloudError error = std::move(queued.front());
    queued.pop_front();
    return error;
}

runtime::Task<BlobMetadata> FaultInjectingBlobStorage::put(std::string path, std::string bytes, std::string contentType) {
    if (auto failure = begin(Operation::put)) return failWith<BlobMetadata>(std::move(*failure));
    return inner_->put(std::move(path), std::move(bytes), std::move(contentType));
}

runtime::Task<BlobMetadata> FaultInjectingBlobStorage::putFile(std::string path, std::filesystem::path source,
                                                               std::string contentType) {
    // Shares put's counter and queue: a failure queued for put goes to whichever of the two is
    // called first.
    if (auto failure = begin(Operation::put)) return failWith<BlobMetadata>(std::move(*failure));
    return inner_->putFile(std::move(path), std::move(source), std::move(contentType));
}

runtime::Task<BlobMetadata> FaultInjectingBlobStorage::metadata(std::string path) {
    if (auto failure = begin(Operation::metadata)) return failWith<BlobMetadata>(std::move(*failure));
    return inner_->metadata(std::move(path));
}

runtime::Task<std::string> FaultInjectingBlobStorage::downloadURL(std::string path) {
    if (auto failure = begin(Operation::downloadURL)) return failWith<std::string>(std::move(*failure));
    return inner_->downloadURL(std::move(path));
}

runtime::Task<void> FaultInjectingBlobStorage::download(std::string path, std::filesystem::path destination) {
    if (auto failure = begin(Operation::download)) return failWith<void>(std::move(*failure));
    return inner_->download(std::move(path), std::move(destination));
}

runtime::Task<void> FaultInjectingBlobStorage::remove(std::string path) {
    if (auto failure = begin(Operation::remove)) return failWith<void>(std::move(*failure));
    return inner_->remove(std::move(path));
}

}  // namespace platform::cloud

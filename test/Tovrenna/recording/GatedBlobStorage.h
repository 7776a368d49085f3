#pragma once
// A blob storage for tests that wraps a real one and holds the calls of the operations it gates
// until released, so a test sees what goes on while they are under way and how many are at once.
//
//     auto gated = std::make_shared<GatedBlobStorage>(blobs, GatedBlobStorage::Gate::downloadURL);
//     ... loop.runUntilIdle(); gated->waiting() == 5; gated->release();

#include "platform/cloud/BlobStorage.h"
#include "platform/runtime/Task.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace recordingtest {

class GatedBlobStorage final : public platform::cloud::BlobStorage {
public:
    enum class Gate { none, put, downloadURL };

    explicit GatedBlobStorage(std::shared_ptr<platform::cloud::BlobStorage> inner, Gate gate = Gate::none)
        : inner_(std::move(inner)), gate_(gate) {}

    void setGate(Gate gate) { gate_ = gate; }
    std::size_t waiting() const { return waiting_.size(); }
    std::size_t asked() const { return asked_; }
    // Lets every held call go on.
    void release() {
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& r : waiting) r.resolve();
    }

    platform::runtime::Task<platform::cloud::BlobMetadata> put(std::string path, std::string bytes,
                                                               std::string type) override {
        co_await pass(Gate::put);
        co_return co_await inner_->put(std::move(path), std::move(bytes), std::move(type));
    }
    platform::runtime::Task<platform::cloud::BlobMetadata> putFile(std::string path, std::filesystem::path source,
                                                                   std::string type) override {
        return inner_->putFile(std::move(path), std::move(source), std::move(type));
    }
    platform::runtime::Task<platform::cloud::BlobMetadata> metadata(std::string path) override {
        return inner_->metadata(std::move(path));
    }
    platform::runtime::Task<std::string> downloadURL(std::string path) override {
        co_await pass(Gate::downloadURL);
        co_return co_await inner_->downloadURL(std::move(path));
    }
    platform::runtime::Task<void> download(std::string path, std::filesystem::path destination) override {
        return inner_->download(std::move(path), std::move(destination));
    }
    platform::runtime::Task<void> remove(std::string path) override { return inner_->remove(std::move(path)); }

private:
    platform::runtime::Task<void> pass(Gate gate) {
        if (gate != gate_) co_return;
        ++asked_;
        auto wait = platform::runtime::suspendUntil<void>(
            [this](platform::runtime::Resolver<void> r) { waiting_.push_back(std::move(r)); });
        co_await wait;
    }

    std::shared_ptr<platform::cloud::BlobStorage> inner_;
    Gate gate_;
    std::vector<platform::runtime::Resolver<void>> waiting_;
    std::size_t asked_ = 0;
};

}  // namespace recordingtest

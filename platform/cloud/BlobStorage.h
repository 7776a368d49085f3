#pragma once
// BlobStorage: named binary objects (entry audio, profile photos) kept apart from the documents.
// The embedded LocalBlobStorage keeps them as files under the data folder; a hosted bucket can
// implement the same interface.
//
//     co_await blobs->put("audio/" + entryID + ".wav", bytes, "audio/wav");
//     co_await blobs->download("audio/" + entryID + ".wav", documents / (entryID + ".wav"));
//     std::string url = co_await blobs->downloadURL("Profile_images/" + userID);
//
// Contracts shared by every implementation:
// - An object path is one to eight "/"-separated segments. Each segment is 1 to 128 characters
//   of A-Z a-z 0-9 "_" "-"; the last one may end in one extension ("." and 1 to 16 letters or
//   digits). Nothing else is a path: no "..", no empty segment, no leading or trailing "/", no
//   other character. An id from outside therefore always stays one segment in its folder.
//   A bad path is CloudError invalidArgument, before anything is read or written.
// - A content type is "type/subtype" with optional parameters, printable ASCII, at most 255
//   characters; anything else is invalidArgument.
// - A put replaces the object whole or not at all: a failed put leaves the earlier object (or
//   none) in place. A download writes the destination whole or not at all.
// - A missing object is CloudError notFound for metadata, downloadURL, download and remove.
// - Failures throw CloudError through the awaited task.
//
// Thread rule: call on the main loop thread; the file work runs on the loop's background threads.

#include "platform/cloud/CloudError.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Task.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::cloud {

struct BlobMetadata {
    std::string path;
    std::string contentType;
    std::uint64_t size = 0;
    Date updated{};

    bool operator==(const BlobMetadata&) const = default;
};

class BlobStorage {
public:
    virtual ~BlobStorage();

    // Stores `bytes` (raw, any content) under `path`.
    virtual runtime::Task<BlobMetadata> put(std::string path, std::string bytes, std::string contentType) = 0;
    // Stores the content of the local file `source`; a file that cannot be read is CloudError
    // invalidArgument and nothing is stored.
    virtual runtime::Task<BlobMetadata> putFile(std::string path, std::filesystem::path source,
                                                std::string contentType) = 0;
    virtual runtime::Task<BlobMetadata> metadata(std::string path) = 0;
    // An address from which the object's bytes can be read.
    virtual runtime::Task<std::string> downloadURL(std::string path) = 0;
    // Writes the object's bytes to `destination` (its folder must exist), replacing what is there.
    virtual runtime::Task<void> download(std::string path, std::filesystem::path destination) = 0;
    virtual runtime::Task<void> remove(std::string path) = 0;
};

inline constexpr std::size_t maxBlobPathSegments = 8;
inline constexpr std::size_t maxBlobSegmentLength = 128;
inline constexpr std::size_t maxBlobExtensionLength = 16;
inline constexpr std::size_t maxContentTypeLength = 255;

bool isValidBlobPath(std::string_view path);
bool isValidContentType(std::string_view contentType);
// Throw CloudError invalidArgument unless valid.
void checkBlobPath(std::string_view path);
void checkContentType(std::string_view contentType);

}  // namespace platform::cloud

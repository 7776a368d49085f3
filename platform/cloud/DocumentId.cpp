/*
 * Builds random document ids by drawing secure bytes in batches of 32 and mapping the usable ones
 * onto 62 characters.
 */
#include "platform/cloud/DocumentId.h"

#include "platform/cloud/CloudError.h"

#include "platform/runtime/SecureRandom.h"

#include <array>
#include <string_view>

namespace platform::cloud {

std::string generateDocumentId() {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Bytes at or above 248 (= 4 * 62) are dropped so every character is equally likely.
    constexpr unsigned limit = 248;
    std::string id;
    id.reserve(documentIdLength);
    std::array<unsigned char, 32> bytes{};
    // A batch yields about 31 usable bytes on average, so one usually suffices; the loop draws
    // again when too many were dropped. Byte 247 gives 247 % 62 = 61, the final '9'.
    while (id.size() < documentIdLength) {
        if (!runtime::fillSecureRandom(bytes))
            throw CloudError(CloudError::Code::internal, "the secure random source failed");
        for (unsigned char b : bytes) {
            if (b >= limit) continue;
            id.push_back(alphabet[b % alphabet.size()]);
            if (id.size() == documentIdLength) break;
        }
    }
    return id;
}

}  // namespace platform::cloud

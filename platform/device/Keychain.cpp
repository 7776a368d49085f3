/*
 * Keeps a map of texts in memory and mirrors it to a sealed file. Opening runs load, which unseals
 * and decodes the file into items_. A change goes the other way: set and remove alter a copy of
 * the map, write encodes and seals it, and only after the file is replaced does the copy become
 * items_. The key in key_ is read by load or made by the first write that needs it, and the public
 * members guard this shared state with mutex_.
 */
#include "platform/device/Keychain.h"

#include "platform/cloud/Console.h"
#include "platform/device/SecureFile.h"
#include "platform/runtime/Libcrypto.h"
#include "platform/runtime/SecureRandom.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>

namespace platform::device {

using platform::runtime::libcrypto;  // loaded the first time this file needs it

namespace {

// The sealed file is the header, the IV, the encrypted items and the tag, in that order. GCM does
// not pad, so an empty set, 4 bytes when encoded, takes 5 + 12 + 4 + 16 = 37 bytes.
constexpr std::size_t keyBytes = 32;
constexpr std::size_t ivBytes = 12;
constexpr std::size_t tagBytes = 16;
// "TVKC" and the format's version; also the sealed data's associated data, so a file of another
// version cannot pass for this one.
constexpr unsigned char header[] = {'T', 'V', 'K', 'C', 1};
constexpr std::size_t headerBytes = sizeof header;
// A keychain holds a handful of short texts; anything far larger is not ours.
constexpr std::uintmax_t largestFile = 16u << 20;

using Bytes = std::vector<unsigned char>;
using Items = std::map<std::string, std::string, std::less<>>;

// Frees the context on every return path. `ctx` may be null when allocation fails, so users test
// it first. Do not copy one: both copies would free the same context.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = libcrypto().EVP_CIPHER_CTX_new();
    ~CipherContext() { libcrypto().EVP_CIPHER_CTX_free(ctx); }
};

// Writes four bytes, highest first: 300 becomes 00 00 01 2c. decodeItems reads them back in the
// same order.
void putLength(Bytes& out, std::size_t n) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>((n >> shift) & 0xff));
}

// The item count comes first, then each key and value with its length in front, so texts may hold
// any byte. One item "a" = "bc" takes 4 + (4 + 1) + (4 + 2) = 15 bytes.
Bytes encodeItems(const Items& items) {
    Bytes out;
    putLength(out, items.size());
    for (const auto& [key, value] : items) {
        putLength(out, key.size());
        out.insert(out.end(), key.begin(), key.end());
        putLength(out, value.size());
        out.insert(out.end(), value.begin(), value.end());
    }
    return out;
}

// The items of a plain set; none when it is malformed.
std::optional<Items> decodeItems(const Bytes& in) {
    // `at` never passes the end, because each step checks what is left before moving on. That
    // keeps `in.size() - at` from wrapping around.
    std::size_t at = 0;
    auto length = [&]() -> std::optional<std::size_t> {
        if (in.size() - at < 4) return std::nullopt;
        std::size_t n = 0;
        for (int i = 0; i < 4; ++i) n = (n << 8) | in[at++];
        return n;
    };
    auto text = [&]() -> std::optional<std::string> {
        auto n = length();
        if (!n || in.size() - at < *n) return std::nullopt;
        std::string s(reinterpret_cast<const char*>(in.data() + at), *n);
        at += *n;
        return s;
    };
    auto count = length();
    if (!count) return std::nullopt;
    Items items;
    // The count is not used to reserve memory; one that is too large simply fails at the first
    // missing text.
    for (std::size_t i = 0; i < *count; ++i) {
        auto key = text();
        if (!key) return std::nullopt;
        auto value = text();
        if (!value) return std::nullopt;
        // If a key appears twice, the later value wins.
        items[std::move(*key)] = std::move(*value);
    }
    // Bytes left over after the last item make the whole set malformed.
    if (at != in.size()) return std::nullopt;
    return items;
}

// Builds the complete file contents in `out`, or gives none if the random source or a cipher step
// fails.
std::optional<Bytes> seal(const Bytes& key, const Bytes& plain) {
    Bytes out(header, header + headerBytes);
    Bytes iv(ivBytes);
    // GCM breaks down if an IV is used twice under one key, so each call draws a new one. It is
    // stored unencrypted because unseal needs it to start.
    if (!runtime::fillSecureRandom(iv)) return std::nullopt;
    out.insert(out.end(), iv.begin(), iv.end());
    CipherContext c;
    int len = 0;
    // The order matters: choose the cipher, set the IV length, then give the key and IV. The
    // update with a null output encrypts nothing; it only binds the header into the tag.
    if (!c.ctx ||
        libcrypto().EVP_EncryptInit_ex(c.ctx, libcrypto().EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        libcrypto().EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivBytes), nullptr) != 1 ||
        libcrypto().EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), iv.data()) != 1 ||
        libcrypto().EVP_EncryptUpdate(c.ctx, nullptr, &len, header, static_cast<int>(headerBytes)) != 1)
        return std::nullopt;
    const std::size_t start = out.size();
    out.resize(start + plain.size() + tagBytes);
    if (!plain.empty() && libcrypto().EVP_EncryptUpdate(c.ctx, out.data() + start, &len, plain.data(),
                                                        static_cast<int>(plain.size())) != 1)
        return std::nullopt;
    int tail = 0;
    // The tag exists only once the final step is done. That step adds no bytes in GCM, so the tag
    // goes directly after the encrypted items.
    if (libcrypto().EVP_EncryptFinal_ex(c.ctx, out.data() + start + plain.size(), &tail) != 1 ||
        libcrypto().EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagBytes),
                                        out.data() + start + plain.size()) != 1)
        return std::nullopt;
    return out;
}

// Reverses seal, with the same setup order and the same header as associated data; a difference in
// either makes the tag check fail.
std::optional<Bytes> unseal(const Bytes& key, const Bytes& sealed) {
    // The length test also protects the subtraction for `bodyBytes` below, which would wrap for a
    // file under 33 bytes.
    if (sealed.size() < headerBytes + ivBytes + tagBytes || std::memcmp(sealed.data(), header, headerBytes) != 0)
        return std::nullopt;
    const unsigned char* iv = sealed.data() + headerBytes;
    const unsigned char* body = iv + ivBytes;
    const std::size_t bodyBytes = sealed.size() - headerBytes - ivBytes - tagBytes;
    Bytes tag(sealed.end() - tagBytes, sealed.end());
    CipherContext c;
    int len = 0;
    Bytes plain(bodyBytes);
    if (!c.ctx ||
        libcrypto().EVP_DecryptInit_ex(c.ctx, libcrypto().EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        libcrypto().EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivBytes), nullptr) != 1 ||
        libcrypto().EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), iv) != 1 ||
        libcrypto().EVP_DecryptUpdate(c.ctx, nullptr, &len, header, static_cast<int>(headerBytes)) != 1)
        return std::nullopt;
    if (bodyBytes > 0 &&
        libcrypto().EVP_DecryptUpdate(c.ctx, plain.data(), &len, body, static_cast<int>(bodyBytes)) != 1)
        return std::nullopt;
    // The expected tag must be set before the final step, which is where it is compared. Until
    // then `plain` holds unverified bytes, so it is returned only after that step succeeds.
    if (libcrypto().EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagBytes), tag.data()) != 1)
        return std::nullopt;
    int tail = 0;
    if (libcrypto().EVP_DecryptFinal_ex(c.ctx, plain.data() + bodyBytes, &tail) != 1)
        return std::nullopt;  // tag mismatch
    return plain;
}

}  // namespace

std::shared_ptr<FileKeychain> FileKeychain::open(const std::filesystem::path& folder,
                                                 std::shared_ptr<cloud::Console> console) {
    std::shared_ptr<FileKeychain> keychain(new FileKeychain(folder, std::move(console)));
    // Runs before anyone else holds the object, which is why load takes no lock.
    keychain->load();
    return keychain;
}

FileKeychain::FileKeychain(std::filesystem::path folder, std::shared_ptr<cloud::Console> console)
    : folder_(std::move(folder)), console_(std::move(console)) {}

void FileKeychain::say(const std::string& line) const {
    if (console_) console_->print(line);
}

void FileKeychain::load() {
    const auto file = folder_ / fileName;
    const auto keyFile = folder_ / keyFileName;
    auto sealed = readSmallFile(file, largestFile);
    auto key = readSmallFile(keyFile, keyBytes + 1);
    // Only a key of the exact length is accepted. Otherwise key_ stays empty, which tells write to
    // make a new one.
    if (key && key->size() == keyBytes) key_ = *key;
    if (!sealed) {
        // A good key found without a data file stays in key_ and is used by the next write.
        if (!fileExists(file)) return;  // nothing stored yet
    }
    std::string problem;
    // The cases go from the outside in: reading the file, having a key, unsealing, decoding. The
    // first that fails names the problem, and only full success returns from inside the chain.
    if (!sealed)
        problem = "it cannot be read";
    else if (key_.empty())
        problem = key ? "its key file is damaged" : "its key file is missing";
    else if (auto plain = unseal(key_, *sealed)) {
        if (auto items = decodeItems(*plain)) {
            items_ = std::move(*items);
            return;
        }
        problem = "its contents are malformed";
    } else {
        problem = "it is damaged or sealed with another key";
    }
    // Keep what cannot be read for whoever wants to look at it; the next write starts afresh.
    std::error_code ec;
    // The error-code form keeps a failed rename from throwing. A ".damaged" file from an earlier
    // time is replaced.
    std::filesystem::rename(file, folder_ / (std::string(fileName) + ".damaged"), ec);
    // The key file is moved only when its length was wrong. A key of the right length that did not
    // open the file stays, and the next write seals with it.
    if (key && key_.empty()) std::filesystem::rename(keyFile, folder_ / (std::string(keyFileName) + ".damaged"), ec);
    say("Keychain: " + std::string(fileName) + " could not be opened (" + problem +
        "); starting with an empty keychain, the old file is kept as " + std::string(fileName) + ".damaged");
}

// The caller must hold mutex_. This changes key_ at most and never items_, so a false result
// leaves the held items as they were.
bool FileKeychain::write(const Items& items) {
    if (key_.empty()) {
        Bytes key(keyBytes);
        if (!runtime::fillSecureRandom(key)) return false;
        // The key reaches the disk before anything is sealed with it, so a crash between the two
        // writes cannot leave data whose key was never saved. key_ is set last, so a failed save
        // is tried again next time.
        if (!writeFileAtomically(folder_ / keyFileName, key)) return false;
        key_ = std::move(key);
    }
    auto sealed = seal(key_, encodeItems(items));
    return sealed && writeFileAtomically(folder_ / fileName, *sealed);
}

std::optional<std::string> FileKeychain::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    // Returns a copy, so the caller's text stays valid after the lock is released and the item
    // changes.
    return it->second;
}

bool FileKeychain::set(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    // Works on a copy so that a failed write needs no undoing. The lock is held through the file
    // write, so changes reach the disk one at a time.
    Items next = items_;
    next[std::string(key)] = std::string(value);
    if (!write(next)) return false;
    items_ = std::move(next);
    return true;
}

bool FileKeychain::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    // An absent key needs no change on disk, so nothing is written.
    if (items_.find(key) == items_.end()) return true;
    Items next = items_;
    next.erase(next.find(key));
    if (!write(next)) return false;
    items_ = std::move(next);
    return true;
}

std::vector<std::string> FileKeychain::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [key, value] : items_) out.push_back(key);
    return out;
}

}  // namespace platform::device

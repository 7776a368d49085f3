#pragma once
// Keychain: the device's store for small secrets (a saved password, a provider's tokens), text by
// key. Nothing in it is ever on disk in the clear.
//
//     auto keychain = FileKeychain::open(dataFolder, console);
//     keychain->set("Email", email);
//     std::optional<std::string> password = keychain->get("Password");
//     keychain->remove("Password");
//
// FileKeychain keeps every item in one file ("keychain.bin"), sealed with AES-256-GCM under a
// random key kept in a second file beside it ("keychain.key"); both are readable by the owner
// only. Each write seals the whole set again under a fresh IV and replaces the file atomically
// (temporary file, fsync, rename, fsync of the folder), so a crash leaves the old set or the new
// one. A file that cannot be opened (damaged, cut short, a lost or changed key) counts as empty:
// one line on the console says so, the unreadable file is kept aside as "keychain.bin.damaged",
// and the next write starts a new set.
//
// set and remove report whether the change is on disk; on false the keychain keeps what it held.
// Thread-safe: every member locks.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cloud {
class Console;
}

namespace platform::device {

class Keychain {
public:
    virtual ~Keychain() = default;
    // The text stored under `key`; none when there is none.
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    virtual bool set(std::string_view key, std::string_view value) = 0;
    // True also when the key was absent.
    virtual bool remove(std::string_view key) = 0;
};

class FileKeychain final : public Keychain {
public:
    // Reads the keychain in `folder` (which must exist); never throws for a bad file.
    static std::shared_ptr<FileKeychain> open(const std::filesystem::path& folder,
                                              std::shared_ptr<cloud::Console> console = nullptr);

    std::optional<std::string> get(std::string_view key) const override;
    bool set(std::string_view key, std::string_view value) override;
    bool remove(std::string_view key) override;

    // The keys held, sorted (for tests and diagnostics; never the values).
    std::vector<std::string> keys() const;

    static constexpr std::string_view fileName = "keychain.bin";
    static constexpr std::string_view keyFileName = "keychain.key";

private:
    FileKeychain(std::filesystem::path folder, std::shared_ptr<cloud::Console> console);
    void load();
    bool write(const std::map<std::string, std::string, std::less<>>& items);
    void say(const std::string& line) const;

    std::filesystem::path folder_;
    std::shared_ptr<cloud::Console> console_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> items_;
    std::vector<unsigned char> key_;  // empty until read or made
};

}  // namespace platform::device

#pragma once
// New SQLite files are set up off the thread that opens them. Setting up a new file waits on the
// disk five times (SQLite flushes its journal, the folder, the file, then its write-ahead log and
// the folder again as it turns the file to the log), while there is nothing in it to read: a store
// opened on a file that holds nothing starts from its empty state at once and sets the file up on
// a thread of its own, and only what needs the file (a write, a query) waits for that. The set-up
// is SQLite's own, every flush included: a crash or a power cut during it leaves the file empty
// (SQLite reads an empty file as an empty database) or set up, never half-made.
//
//     if (auto ready = runtime::setUpIfEmpty(file, [&] { return connect(file); })) ... // *ready: its future
//     else connect(file);                                                               // a database already
//
// Safe from any thread.

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform::runtime {

namespace detail {
// A set-up of one file under way in this process; ending it lets the next open of the file go on.
class SetUpClaim {
public:
    explicit SetUpClaim(std::string key) : key_(std::move(key)) {}
    ~SetUpClaim();
    SetUpClaim(const SetUpClaim&) = delete;
    SetUpClaim& operator=(const SetUpClaim&) = delete;

private:
    std::string key_;
};
// See setUpIfEmpty: the claim when `file` is empty, nothing when it holds a database.
std::unique_ptr<SetUpClaim> claimIfEmpty(const std::filesystem::path& file);
}  // namespace detail

// Whether `file` holds no database yet: it is empty, or missing and then made here (empty, without
// waiting for the disk, so a folder that cannot take it fails now), with no write-ahead log beside
// it that holds anything. When it is, runs `setUp` on a thread of its own and returns its future;
// else returns nothing, and the caller opens the file as it is. A set-up of the same file that
// this process has under way is waited for first, so a file is set up once however often it is
// opened. The SQLite names ":memory:" and "" are never files. Throws std::system_error when the
// file cannot be opened for writing or made.
template <class F>
auto setUpIfEmpty(const std::filesystem::path& file, F setUp)
    -> std::optional<std::shared_future<std::invoke_result_t<F&>>> {
    std::shared_ptr<detail::SetUpClaim> claim = detail::claimIfEmpty(file);
    if (!claim) return std::nullopt;
    return std::async(std::launch::async, [setUp = std::move(setUp), claim = std::move(claim)]() mutable {
        // The claim ends with the set-up, whatever its outcome.
        auto ending = std::move(claim);
        return setUp();
    }).share();
}

}  // namespace platform::runtime

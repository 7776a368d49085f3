#pragma once
// The app's localisation table: key -> text. A key the table lacks is shown as it stands, so a
// missing entry is visible but never breaks a screen.
//
//   auto strings = ui::StringTable::load(resources / "strings.json");   // {"Save": "Save", ...}
//   strings.lookup("Loading...");
//
// Immutable after construction; safe to share between threads.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace platform::ui {

class StringTable {
public:
    StringTable() = default;
    explicit StringTable(std::map<std::string, std::string, std::less<>> entries) : entries_(std::move(entries)) {}
    StringTable(std::initializer_list<std::pair<const std::string, std::string>> entries) : entries_(entries) {}

    // A JSON object of string values. Throws std::runtime_error describing what is wrong.
    static StringTable fromJson(std::string_view text);
    // Reads a file in that form; throws std::runtime_error naming the file when it cannot.
    static StringTable load(const std::filesystem::path& file);

    std::string lookup(std::string_view key) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace platform::ui

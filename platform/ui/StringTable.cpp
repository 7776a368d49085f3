/*
 * Builds the text table from a JSON file or string, turning each failure into a
 * std::runtime_error, and answers lookups from it.
 */
#include "platform/ui/StringTable.h"

#include "platform/json/Parser.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace platform::ui {

// Entries are gathered first and the table is made last, so one non-string value rejects the whole
// input.
StringTable StringTable::fromJson(std::string_view text) {
    json::Object object;
    try {
        object = json::parseObject(text);
    } catch (const json::ParseError& e) {
        throw std::runtime_error(std::string("the string table is not a JSON object: ") + e.what());
    }
    std::map<std::string, std::string, std::less<>> entries;
    for (const auto& [key, value] : object) {
        if (!value.isString()) throw std::runtime_error("the string table's entry \"" + key + "\" is not a string");
        entries.emplace(key, value.asString());
    }
    return StringTable(std::move(entries));
}

StringTable StringTable::load(const std::filesystem::path& file) {
    // Binary mode hands the parser the file's bytes with no line-ending translation.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the string table " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return fromJson(text.str());
    } catch (const std::runtime_error& e) {
        // Puts the file name in front of what fromJson() reported.
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

std::string StringTable::lookup(std::string_view key) const {
    // The map's std::less<> lets a string_view be searched without building a std::string.
    auto it = entries_.find(key);
    // An entry whose text is empty is returned empty; only an absent key falls back to itself.
    return it == entries_.end() ? std::string(key) : it->second;
}

}  // namespace platform::ui

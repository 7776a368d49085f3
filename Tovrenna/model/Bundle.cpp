/*
 * Resolves a resource name to a file and reads it as text: `pathForResource` vets the name and
 * joins it to the folder, `readFile` loads the bytes, and `readBundleTextFile` checks the encoding
 * before folding line ends. Each stage reports failure as an empty optional.
 */
#include "Tovrenna/model/Bundle.h"

#include "platform/text/Unicode.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tovrenna {

namespace {

// One plain file name: no separators, no "." or ".." steps, no NUL that would cut the path short.
bool isPlainName(std::string_view part) {
    // The explicit length of 3 keeps the NUL in the set; without it the view would end at the
    // backslash.
    return part.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos && part != "." && part != "..";
}

#ifndef TOVRENNA_RESOURCE_DIR
std::filesystem::path executableFolder() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : executable.parent_path();
}
#endif

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::error_code error;
    // A directory passes the existence check in `pathForResource` but is refused here, so it ends
    // in the printed error.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return content;
}

std::string normalizedLineEnds(std::string text) {
    for (char& c : text)
        if (c == '\r') c = '\n';
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Skipping the second feed keeps pairs from overlapping: "a\r\n\r\nb" is "a\n\n\n\nb" by
        // now and comes out as "a\n\nb".
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // the pair's second
    }
    return out;
}

}  // namespace

Bundle Bundle::main() {
    // A variable that is set but empty counts as unset.
    if (const char* folder = std::getenv("TOVRENNA_RESOURCES"); folder && *folder) return Bundle(folder);
#ifdef TOVRENNA_RESOURCE_DIR
    return Bundle(TOVRENNA_RESOURCE_DIR);
#else
    // An executable at /opt/app/bin/run gives /opt/app/resources.
    return Bundle(executableFolder().parent_path() / "resources");
#endif
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    if (name.empty() || !isPlainName(name) || !isPlainName(type)) return std::nullopt;
    std::string fileName(name);
    if (!type.empty()) fileName += "." + std::string(type);
    if (!isPlainName(fileName)) return std::nullopt;
    auto path = folder_ / fileName;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    return path;
}

std::optional<std::string> readBundleTextFile(std::string_view name, std::string_view type, const Bundle& bundle) {
    auto path = bundle.pathForResource(name, type);
    if (!path) return std::nullopt;
    auto content = readFile(*path);
    if (!content || !platform::text::isValidUTF8(*content)) {
        std::fprintf(stderr, "File Read Error for file %s\n", path->c_str());
        return std::nullopt;
    }
    return normalizedLineEnds(std::move(*content));
}

}  // namespace tovrenna

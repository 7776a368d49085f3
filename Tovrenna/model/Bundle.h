#pragma once
// The app package: the folder of read-only resources shipped with the app (tables, sounds,
// animations), and the reader for its text files.
//
//   auto table = readBundleTextFile("emoji_unicode", "csv");   // std::optional<std::string>
//
// A Bundle is a small value naming its folder; tests make one over a folder of their own.
// Lookups never leave the folder: a name or type holding a path separator or a parent step
// names nothing. Safe from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovrenna {

class Bundle {
public:
    explicit Bundle(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The app's own package: the folder named by the TOVRENNA_RESOURCES environment variable,
    // else the resource folder the build was configured with, else "resources" beside the
    // executable's folder.
    static Bundle main();

    const std::filesystem::path& folder() const { return folder_; }

    // The path of "<name>.<type>" (just "<name>" when the type is empty) directly in the folder,
    // when something by that name exists there.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) const;

private:
    std::filesystem::path folder_;
};

// The resource's text with every "\r" made "\n" and then each "\n\n" pair (left to right, not
// overlapping) made one "\n", so Windows line ends become single line feeds. Absent, silently,
// when there is no such resource; absent after printing "File Read Error for file <path>" to
// stderr when it cannot be read as UTF-8 text.
std::optional<std::string> readBundleTextFile(std::string_view name, std::string_view type,
                                              const Bundle& bundle = Bundle::main());

}  // namespace tovrenna

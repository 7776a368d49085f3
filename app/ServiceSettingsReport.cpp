/*
 * Builds the start-up text from two independent parts, missing settings first and unknown file
 * keys second, each left out when its list is empty. Setting names come from ServiceConfig and go
 * in unchanged, while keys from the user's file pass through shown() first.
 */
#include "app/ServiceSettingsReport.h"

#include <cstddef>

namespace tovrenna::app {

namespace {

// A key from the user's file, shown as plain text: control bytes become "?" and a long key is cut.
std::string shown(std::string_view key) {
    constexpr std::size_t longest = 60;
    std::string out;
    // The cast matters where char is signed: without it, UTF-8 bytes from 0x80 up would be
    // negative, fall below 0x20 and turn into "?".
    for (char c : key.substr(0, longest)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    if (key.size() > longest) out += "...";
    return "\"" + out + "\"";
}

}  // namespace

std::string serviceSettingsReport(const ServiceConfig& config, const std::filesystem::path& dataDir) {
    const std::string file = (dataDir / "config.json").string();
    std::string out;
    const std::vector<ServiceSetting> missing = config.missing();
    if (!missing.empty()) {
        out += "Service settings not set (add them to " + file + " or set the environment variables; README.md lists them):\n";
        // Settings that switch off the same feature are listed together, then what stops once.
        for (std::size_t i = 0; i < missing.size();) {
            const std::string_view withoutIt = ServiceConfig::info(missing[i]).withoutIt;
            std::size_t end = i;
            // Only neighbours are grouped, so equal texts that stand apart in missing() are
            // reported separately. The first test compares entry i with itself, so end passes i
            // and the outer loop advances. Texts A, A, B give i=0, end=2 ("these"), then i=2,
            // end=3 ("it").
            for (; end < missing.size() && ServiceConfig::info(missing[end]).withoutIt == withoutIt; ++end) {
                const ServiceSettingInfo& info = ServiceConfig::info(missing[end]);
                out += "  " + std::string(info.fileKey) + " (" + std::string(info.environmentName) + ")\n";
            }
            out += std::string(end - i > 1 ? "    without these, no " : "    without it, no ") + std::string(withoutIt) + "\n";
            i = end;
        }
    }
    const std::vector<std::string>& unknown = config.unknownFileKeys();
    if (!unknown.empty()) {
        std::string known;
        for (const ServiceSettingInfo& info : ServiceConfig::settings())
            known += (known.empty() ? "" : ", ") + std::string(info.fileKey);
        for (const std::string& key : unknown)
            out += file + ": the key " + shown(key) + " is not a setting and is ignored\n";
        out += "  the settings are: " + known + "\n";
    }
    return out;
}

}  // namespace tovrenna::app

#include "platform/text/Locale.h"

#include <cstdlib>
#include <unicode/locid.h>

namespace platform::text {

namespace {

constexpr std::string_view posixIdentifier = "en_US_POSIX";

std::string canonical(std::string_view identifier) {
    icu::Locale locale(std::string(identifier).c_str());
    if (locale.isBogus()) return std::string(posixIdentifier);
    return locale.getName();
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C", "C.UTF-8", "POSIX" and "" -> no locale of their own.
std::string_view localeNameFromEnvironmentValue(std::string_view value) {
    value = value.substr(0, value.find_first_of(".@"));
    if (value == "C" || value == "POSIX") return {};
    return value;
}

}  // namespace

Locale::Locale() : identifier_(posixIdentifier) {}

Locale::Locale(std::string_view identifier) : identifier_(canonical(identifier)) {}

Locale Locale::current() {
    for (const char* variable : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        // A set but neutral value (LC_ALL=C) decides, just as it does for the C library.
        std::string_view name = localeNameFromEnvironmentValue(value);
        return name.empty() ? Locale() : Locale(name);
    }
    return Locale();
}

std::string Locale::languageCode() const {
    return icu::Locale(identifier_.c_str()).getLanguage();
}

std::string Locale::regionCode() const {
    return icu::Locale(identifier_.c_str()).getCountry();
}

}  // namespace platform::text

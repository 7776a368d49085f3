#pragma once
// Locale: which language and region names, case rules and number grouping follow.
//
// A small value wrapping an ICU locale id ("en_US", "de_DE", "es"). Copyable, comparable and
// hashable; safe to share between threads. The id is kept exactly as ICU names it, so code that
// asks "is this exactly es_US?" can compare identifiers.
//
//   auto de = platform::text::Locale("de_DE");
//   de.languageCode();   // "de"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform::text {

class Locale {
public:
    // The neutral POSIX locale: the fallback when the environment names none.
    Locale();
    // Any ICU or BCP 47 id ("de_DE", "de-DE", "es"); stored in ICU's canonical spelling.
    explicit Locale(std::string_view identifier);

    // The user's locale, read from LC_ALL, then LANG ("de_DE.UTF-8" becomes "de_DE"). The C and
    // POSIX locales, and an empty environment, give "en_US_POSIX". Read afresh on each call.
    static Locale current();

    const std::string& identifier() const { return identifier_; }
    std::string languageCode() const;
    std::string regionCode() const;

    bool operator==(const Locale&) const = default;

private:
    std::string identifier_;
};

}  // namespace platform::text

template <>
struct std::hash<platform::text::Locale> {
    std::size_t operator()(const platform::text::Locale& l) const noexcept {
        return std::hash<std::string>{}(l.identifier());
    }
};

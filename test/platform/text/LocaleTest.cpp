/*
 * Checks that a locale taken from environment variables or built from a string ends up under one
 * underscore-separated identifier, and that language, region, equality and hashing agree with it.
 * The environment cases go through ScopedEnvironment, which puts LC_ALL and LANG back afterwards.
 */
#include "platform/text/Locale.h"

#include "test/platform/text/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <unordered_set>

namespace platform::text {
namespace {

using testing::ScopedEnvironment;

TEST(Locale, CurrentComesFromTheEnvironmentWithPosixFallback) {
    struct Case {
        std::optional<std::string> lcAll, lang;
        const char* expected;
    };
    for (const Case& c : {
             Case{std::nullopt, "de_DE.UTF-8", "de_DE"},
             Case{"es_US.UTF-8", "de_DE.UTF-8", "es_US"},  // LC_ALL wins
             Case{"", "fr_FR@euro", "fr_FR"},              // an empty LC_ALL does not count
             Case{std::nullopt, "es", "es"},
             Case{"C", "de_DE.UTF-8", "en_US_POSIX"},      // a neutral LC_ALL still decides
             Case{std::nullopt, "C.UTF-8", "en_US_POSIX"},
             Case{std::nullopt, "POSIX", "en_US_POSIX"},
             Case{std::nullopt, std::nullopt, "en_US_POSIX"},
         }) {
        SCOPED_TRACE(c.expected);
        // Lives inside the loop so that both variables are restored before the next case starts.
        ScopedEnvironment environment;
        // nullopt removes the variable while "" sets it to an empty text; the table has rows for
        // both.
        environment.set("LC_ALL", c.lcAll);
        environment.set("LANG", c.lang);
        EXPECT_EQ(Locale::current().identifier(), c.expected);
    }
}

TEST(Locale, KeepsIcuSpellingAndSplitsLanguageAndRegion) {
    EXPECT_EQ(Locale("de-DE").identifier(), "de_DE");
    EXPECT_EQ(Locale("es").identifier(), "es");  // callers compare "es" exactly
    EXPECT_EQ(Locale("es_US").languageCode(), "es");
    EXPECT_EQ(Locale("es_US").regionCode(), "US");
    EXPECT_EQ(Locale().identifier(), "en_US_POSIX");
}

TEST(Locale, EqualityAndHashFollowTheIdentifier) {
    EXPECT_EQ(Locale("de-DE"), Locale("de_DE"));
    EXPECT_NE(Locale("es"), Locale("es_US"));
    // "de_DE" and "de-DE" are equal, so they must hash alike too; with differing hashes the set
    // could keep both and hold 3.
    std::unordered_set<Locale> set{Locale("de_DE"), Locale("de-DE"), Locale("en_US")};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace platform::text

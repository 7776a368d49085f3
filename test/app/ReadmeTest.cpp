/*
 * Searches the README's text for names taken from ServiceConfig::settings() and app::usage(), so a
 * setting or flag added there without documentation fails here.
 */
#include "app/Options.h"

#include "Tovrenna/services/ServiceConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

using namespace tovrenna;

// The README is what a new user reads first: every setting (file key and environment variable)
// and every flag of tovrenna must be in it.
TEST(Readme, ListsEverySettingAndEveryFlag) {
    const char* source = std::getenv("TOVRENNA_SOURCE_DIR");
    // Stops the test here, because building a std::string from a null pointer is undefined.
    ASSERT_NE(source, nullptr);
    std::ifstream in(std::string(source) + "/README.md");
    ASSERT_TRUE(in.is_open());
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();

    for (const ServiceSettingInfo& info : ServiceConfig::settings()) {
        EXPECT_NE(readme.find("`" + std::string(info.fileKey) + "`"), std::string::npos) << info.fileKey;
        EXPECT_NE(readme.find("`" + std::string(info.environmentName) + "`"), std::string::npos) << info.environmentName;
        EXPECT_NE(readme.find("\"" + std::string(info.fileKey) + "\":"), std::string::npos)
            << info.fileKey << " is missing from the sample config.json";
    }
    const std::string usage = app::usage();
    const std::regex flag("--[a-z-]+");
    int flags = 0;
    // Only the opening backtick is required, so a flag documented together with its value still
    // matches.
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), flag); it != std::sregex_iterator(); ++it, ++flags)
        EXPECT_NE(readme.find("`" + it->str()), std::string::npos) << it->str();
    // Keeps the loop above from passing merely because the pattern found nothing in the usage
    // text.
    EXPECT_GE(flags, 5);
}

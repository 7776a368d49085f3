/*
 * Checks the translation of hardware identifiers into readable model names, first as a plain table
 * lookup, then for simulator identifiers, where the simulated model comes from an environment
 * variable, and last for the running machine. An identifier the table doesn't know comes back
 * unchanged. The name of the running machine is worked out once and kept, so later changes of the
 * environment don't reach it.
 */
#include "Tovrenna/model/DeviceModel.h"

#include "test/platform/text/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace tovrenna {
namespace {

using platform::text::testing::ScopedEnvironment;

TEST(DeviceModel, NamesKnownIdentifiersAndPassesOthersThrough) {
    struct Case {
        const char* identifier;
        const char* name;
    };
    for (const Case& c : {
             // Neighbouring identifiers such as 7,1 and 7,2 name different models, so the whole
             // text has to match. Case counts as well: "iphone8,4" is unknown and passes through,
             // as does the empty text.
             Case{"iPhone8,4", "iPhone SE"}, Case{"iPad5,1", "iPad mini 4"}, Case{"AudioAccessory1,1", "HomePod"},
             Case{"iPod5,1", "iPod touch (5th generation)"}, Case{"iPhone3,3", "iPhone 4"},
             Case{"iPhone7,1", "iPhone 6 Plus"}, Case{"iPhone7,2", "iPhone 6"}, Case{"iPhone12,5", "iPhone 11 Pro Max"},
             Case{"iPad6,11", "iPad (5th generation)"}, Case{"iPad7,1", "iPad Pro (12.9-inch) (2nd generation)"},
             Case{"iPad8,8", "iPad Pro (12.9-inch) (3rd generation)"}, Case{"AppleTV6,2", "Apple TV 4K"},
             Case{"iPhone15,2", "iPhone15,2"}, Case{"arm64", "arm64"}, Case{"iphone8,4", "iphone8,4"},
             Case{"", ""},
         }) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(modelNameForIdentifier(c.identifier), c.name);
    }
}

TEST(DeviceModel, SimulatorNamesTheModelItSimulates) {
    struct Case {
        const char* identifier;
        std::optional<std::string> simulated;
        const char* name;
    };
    for (const Case& c : {
             // The variable's value goes through the same table and gets a prefix. With no value a
             // general name stands in, and an unknown value is shown as it is.
             Case{"x86_64", "iPhone12,1", "Simulator iPhone 11"},
             Case{"i386", "iPhone12,1", "Simulator iPhone 11"},
             Case{"x86_64", std::nullopt, "Simulator iOS"},
             Case{"x86_64", "iPhone99,9", "Simulator iPhone99,9"},
             Case{"x86_64", "x86_64", "Simulator x86_64"},  // no endless lookup
         }) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that one case's variable is undone before the next case sets
        // its own.
        ScopedEnvironment environment;
        environment.set("SIMULATOR_MODEL_IDENTIFIER", c.simulated);
        EXPECT_EQ(modelNameForIdentifier(c.identifier), c.name);
    }
}

TEST(DeviceModel, DeviceNameIsTheMachineNameLookedUpOnce) {
    struct utsname info {};
    ASSERT_EQ(uname(&info), 0);
    // Kept as a reference because the test later compares addresses: the same address means the
    // same string object, not an equal one built again.
    const std::string& first = deviceModelName();
    EXPECT_EQ(first, modelNameForIdentifier(info.machine));
    ScopedEnvironment environment;
    // On a machine that reports a simulator identifier, a new lookup would now give another name.
    // The comparison with modelNameForIdentifier therefore has to come before this line.
    environment.set("SIMULATOR_MODEL_IDENTIFIER", "iPad8,1");
    EXPECT_EQ(&deviceModelName(), &first);
    EXPECT_EQ(deviceModelName(), first);
}

}  // namespace
}  // namespace tovrenna

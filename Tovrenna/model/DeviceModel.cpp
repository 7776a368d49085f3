/*
 * Turns a machine identifier into a display name by searching a fixed table, handing the
 * identifier back when nothing matches. `deviceModelName` feeds in what `uname` reports and keeps
 * the result, while `modelNameForIdentifier` puts the simulator case in front of the same
 * `tableName` search.
 */
#include "Tovrenna/model/DeviceModel.h"

#include <iterator>
#include <cstdlib>
#include <sys/utsname.h>
#include <utility>

namespace tovrenna {

namespace {

// Both views point at string literals, which last as long as the process, so the table can be a
// compile-time constant and owns no memory.
struct ModelName {
    std::string_view identifier;
    std::string_view name;
};

// Identifiers in the order of the name they map to; each identifier occurs once.
constexpr ModelName modelNames[] = {
    {"iPod5,1", "iPod touch (5th generation)"},
    {"iPod7,1", "iPod touch (6th generation)"},
    {"iPod9,1", "iPod touch (7th generation)"},
    {"iPhone3,1", "iPhone 4"}, {"iPhone3,2", "iPhone 4"}, {"iPhone3,3", "iPhone 4"},
    {"iPhone4,1", "iPhone 4s"},
    {"iPhone5,1", "iPhone 5"}, {"iPhone5,2", "iPhone 5"},
    {"iPhone5,3", "iPhone 5c"}, {"iPhone5,4", "iPhone 5c"},
    {"iPhone6,1", "iPhone 5s"}, {"iPhone6,2", "iPhone 5s"},
    {"iPhone7,2", "iPhone 6"},
    {"iPhone7,1", "iPhone 6 Plus"},
    {"iPhone8,1", "iPhone 6s"},
    {"iPhone8,2", "iPhone 6s Plus"},
    {"iPhone9,1", "iPhone 7"}, {"iPhone9,3", "iPhone 7"},
    {"iPhone9,2", "iPhone 7 Plus"}, {"iPhone9,4", "iPhone 7 Plus"},
    {"iPhone8,4", "iPhone SE"},
    {"iPhone10,1", "iPhone 8"}, {"iPhone10,4", "iPhone 8"},
    {"iPhone10,2", "iPhone 8 Plus"}, {"iPhone10,5", "iPhone 8 Plus"},
    {"iPhone10,3", "iPhone X"}, {"iPhone10,6", "iPhone X"},
    {"iPhone11,2", "iPhone XS"},
    {"iPhone11,4", "iPhone XS Max"}, {"iPhone11,6", "iPhone XS Max"},
    {"iPhone11,8", "iPhone XR"},
    {"iPhone12,1", "iPhone 11"},
    {"iPhone12,3", "iPhone 11 Pro"},
    {"iPhone12,5", "iPhone 11 Pro Max"},
    {"iPad2,1", "iPad 2"}, {"iPad2,2", "iPad 2"}, {"iPad2,3", "iPad 2"}, {"iPad2,4", "iPad 2"},
    {"iPad3,1", "iPad (3rd generation)"}, {"iPad3,2", "iPad (3rd generation)"}, {"iPad3,3", "iPad (3rd generation)"},
    {"iPad3,4", "iPad (4th generation)"}, {"iPad3,5", "iPad (4th generation)"}, {"iPad3,6", "iPad (4th generation)"},
    {"iPad6,11", "iPad (5th generation)"}, {"iPad6,12", "iPad (5th generation)"},
    {"iPad7,5", "iPad (6th generation)"}, {"iPad7,6", "iPad (6th generation)"},
    {"iPad7,11", "iPad (7th generation)"}, {"iPad7,12", "iPad (7th generation)"},
    {"iPad4,1", "iPad Air"}, {"iPad4,2", "iPad Air"}, {"iPad4,3", "iPad Air"},
    {"iPad5,3", "iPad Air 2"}, {"iPad5,4", "iPad Air 2"},
    {"iPad11,4", "iPad Air (3rd generation)"}, {"iPad11,5", "iPad Air (3rd generation)"},
    {"iPad2,5", "iPad mini"}, {"iPad2,6", "iPad mini"}, {"iPad2,7", "iPad mini"},
    {"iPad4,4", "iPad mini 2"}, {"iPad4,5", "iPad mini 2"}, {"iPad4,6", "iPad mini 2"},
    {"iPad4,7", "iPad mini 3"}, {"iPad4,8", "iPad mini 3"}, {"iPad4,9", "iPad mini 3"},
    {"iPad5,1", "iPad mini 4"}, {"iPad5,2", "iPad mini 4"},
    {"iPad11,1", "iPad mini (5th generation)"}, {"iPad11,2", "iPad mini (5th generation)"},
    {"iPad6,3", "iPad Pro (9.7-inch)"}, {"iPad6,4", "iPad Pro (9.7-inch)"},
    {"iPad6,7", "iPad Pro (12.9-inch)"}, {"iPad6,8", "iPad Pro (12.9-inch)"},
    {"iPad7,1", "iPad Pro (12.9-inch) (2nd generation)"}, {"iPad7,2", "iPad Pro (12.9-inch) (2nd generation)"},
    {"iPad7,3", "iPad Pro (10.5-inch)"}, {"iPad7,4", "iPad Pro (10.5-inch)"},
    {"iPad8,1", "iPad Pro (11-inch)"}, {"iPad8,2", "iPad Pro (11-inch)"},
    {"iPad8,3", "iPad Pro (11-inch)"}, {"iPad8,4", "iPad Pro (11-inch)"},
    {"iPad8,5", "iPad Pro (12.9-inch) (3rd generation)"}, {"iPad8,6", "iPad Pro (12.9-inch) (3rd generation)"},
    {"iPad8,7", "iPad Pro (12.9-inch) (3rd generation)"}, {"iPad8,8", "iPad Pro (12.9-inch) (3rd generation)"},
    {"AppleTV5,3", "Apple TV"},
    {"AppleTV6,2", "Apple TV 4K"},
    {"AudioAccessory1,1", "HomePod"},
};
// Adding or dropping a row stops the build until this count is changed too. It does not notice a
// repeated identifier or a wrong name.
static_assert(std::size(modelNames) == 90);

// The comparison is exact, including case: "iPad11,4" gives "iPad Air (3rd generation)", while
// "ipad11,4" comes back as it is. The result is a copy, so it does not depend on the argument's
// lifetime.
std::string tableName(std::string_view identifier) {
    for (const ModelName& entry : modelNames)
        if (entry.identifier == identifier) return std::string(entry.name);
    return std::string(identifier);
}

std::string machineIdentifier() {
    struct utsname info {};
    // A failed call gives an empty identifier, which matches no row, so the device name is then
    // empty too.
    if (uname(&info) != 0) return {};
    std::string identifier;
    // Walks the whole fixed-size array and drops NUL bytes instead of stopping at the first one.
    // The structure starts zeroed, so an unfilled tail adds nothing.
    for (char byte : info.machine)
        if (byte != '\0') identifier += byte;
    return identifier;
}

}  // namespace

std::string modelNameForIdentifier(std::string_view identifier) {
    // With the variable set to "iPhone12,1" the result is "Simulator iPhone 11". Unset, the
    // fallback "iOS" matches no row and passes through, giving "Simulator iOS".
    if (identifier == "i386" || identifier == "x86_64") {
        const char* simulated = std::getenv("SIMULATOR_MODEL_IDENTIFIER");
        // Only the table, never the simulator rule again: a variable holding "x86_64" must not
        // send the lookup round in circles.
        return "Simulator " + tableName(simulated ? simulated : "iOS");
    }
    return tableName(identifier);
}

const std::string& deviceModelName() {
    // Initialisation of a local static runs once even when several threads arrive together, and
    // the others wait for it. The environment variable is therefore read at most once on this
    // path, and later changes to it do not show.
    static const std::string name = modelNameForIdentifier(machineIdentifier());
    return name;
}

}  // namespace tovrenna

/*
 * Binds the record's three text fields to their stored keys, all registered as required.
 */
#include "Tovrenna/model/AppVersion.h"

#include "platform/json/Codec.h"

namespace tovrenna {

void describe(platform::json::Keys<AppVersion>& k) {
    k.required("AppVersion", &AppVersion::appVersion);
    k.required("Build", &AppVersion::build);
    k.required("MinimumVersionAllowed", &AppVersion::minVersion);
}

}  // namespace tovrenna

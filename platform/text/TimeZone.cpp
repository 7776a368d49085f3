/*
 * Finds a time zone by name or from the process environment and answers offset questions through
 * an ICU zone. The search for the user's zone tries the TZ variable, then the system files, and
 * passes what it finds through the same named lookup, so an unknown name leads on to the next step
 * and finally to UTC. Copies of a zone share one ICU object through a shared pointer to const
 * data.
 */
#include "platform/text/TimeZone.h"

#include "platform/text/detail/IcuBridge.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform::text {

namespace {

std::shared_ptr<const detail::TimeZoneData> makeData(const icu::UnicodeString& id) {
    auto data = std::make_shared<detail::TimeZoneData>();
    data->zone.reset(icu::TimeZone::createTimeZone(id));
    return data;
}

const std::shared_ptr<const detail::TimeZoneData>& utcData() {
    // Built on first use, then shared by every UTC value; C++ makes this initialisation
    // thread-safe.
    static const auto data = makeData(icu::UnicodeString(u"UTC"));
    return data;
}

// The IANA id inside a zoneinfo path: ".../zoneinfo/Europe/Berlin" -> "Europe/Berlin", also
// below the "posix/" and "right/" variants.
std::string zoneFromZoneinfoPath(const std::string& path) {
    constexpr std::string_view marker = "zoneinfo/";
    auto at = path.rfind(marker);
    if (at == std::string::npos) return {};
    std::string id = path.substr(at + marker.size());
    for (std::string_view prefix : {"posix/", "right/"})
        if (id.starts_with(prefix)) id.erase(0, prefix.size());
    return id;
}

std::string systemZoneIdentifier() {
    std::error_code error;
    auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        if (auto id = zoneFromZoneinfoPath(target.string()); !id.empty()) return id;
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    // Only the first line is read; blanks or a carriage return at its end would otherwise become
    // part of the id.
    if (file && std::getline(file, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
        return line;
    }
    return {};
}

}  // namespace

TimeZone::TimeZone() : identifier_("UTC"), data_(utcData()) {}

TimeZone::TimeZone(std::string identifier, std::shared_ptr<const detail::TimeZoneData> data)
    : identifier_(std::move(identifier)), data_(std::move(data)) {}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    if (identifier == "UTC") return TimeZone();
    // The last zone built on this thread is kept: the user's zone is asked for again and again
    // (every date text of a screen), and building an ICU zone costs far more than the asking.
    thread_local std::string lastIdentifier;
    thread_local std::shared_ptr<const detail::TimeZoneData> lastData;
    // The returned zone holds its own reference, so it stays valid after another id replaces the
    // cached one.
    if (lastData && identifier == lastIdentifier) return TimeZone(lastIdentifier, lastData);
    auto data = makeData(detail::toUnicode(identifier));
    // ICU answers an unknown id with its "Etc/Unknown" zone rather than an error.
    icu::UnicodeString resolved;
    data->zone->getID(resolved);
    if (resolved == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return std::nullopt;
    // Reached only for known ids, so a failed lookup leaves the cached zone in place.
    lastIdentifier = identifier;
    lastData = data;
    return TimeZone(std::string(identifier), std::move(data));
}

TimeZone TimeZone::current() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view value = tz;
        if (value.starts_with(':')) value.remove_prefix(1);
        if (value.starts_with('/')) {
            // "/usr/share/zoneinfo/Asia/Tokyo" gives "Asia/Tokyo"; a path without the marker gives
            // an empty id, and the search goes on with the system's zone.
            if (auto zone = named(zoneFromZoneinfoPath(std::string(value)))) return *zone;
        } else if (auto zone = named(value)) {
            return *zone;
        }
    }
    if (auto zone = named(systemZoneIdentifier())) return *zone;
    return TimeZone();
}

int TimeZone::secondsFromGMT(Date date) const {
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says that the date is in UTC, not local wall time. Both offsets come in
    // milliseconds: Berlin in summer gives 3600000 + 3600000, so 7200 seconds.
    data_->zone->getOffset(detail::toUDate(date), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const {
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    data_->zone->getOffset(detail::toUDate(date), false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
}

}  // namespace platform::text

/*
 * Turns a named format into text, and formats and styles into JSON and back. One table, indexed by
 * the enumeration's value, supplies both the date pattern and the coded name, so formatting and
 * coding can't disagree about a case. A style carries its locale, zone and calendar with it, and
 * formatting uses those rather than the device's current ones. Decoding checks the shape of each
 * object and reports failures as a DecodingError that carries the path to the value at fault.
 */
#include "Tovrenna/model/AppDateFormat.h"

#include "platform/json/CaseCoding.h"
#include "platform/json/Codec.h"
#include "platform/text/DateFormatting.h"

#include <array>
#include <utility>

namespace tovrenna {

namespace {

namespace json = platform::json;
namespace text = platform::text;

// Both views point at string literals, so they stay valid for the whole run. A row belongs to an
// enumerator by position alone: a row moved or added without the same change in the enumeration
// would silently give other cases the wrong pattern and name.
struct FormatEntry {
    std::string_view name;
    std::string_view pattern;
};

// In the order of the enumeration.
constexpr std::array<FormatEntry, 14> formats{{
    {"todayView", "EEE, MMM dd"},
    {"birthDateInput", "dd MMM y"},
    {"gratitudeHourStyle", "EEE, MMMM dd 'at' KK:mm a v"},
    {"journalEntryListCalanderStyle", "MMM y"},
    {"journalEntryMemories", "EEEE, MMM dd"},
    {"journalEntryCellSubTitle", "MMM dd y"},
    {"anxietyView", "EEE, MMM dd"},
    {"editProfile", "MM/dd/y"},
    {"dailyReminderTime", "hh:mm a"},
    {"communityCellDate", "dd MMM"},
    {"inspirationDateFormat", "M dd, y"},
    {"barSectionMonth", "MMM"},
    {"barSectionTwoDigitDay", "dd"},
    {"insightsSelectedDateDetail", "MMM dd"},
}};

// The names alone, built at compile time for decodeCase. They keep the table's order, so an index
// here is also the enumerator's value.
constexpr std::array<std::string_view, formats.size()> caseNames = [] {
    std::array<std::string_view, formats.size()> names{};
    for (std::size_t i = 0; i < formats.size(); ++i) names[i] = formats[i].name;
    return names;
}();

const FormatEntry& entry(AppDateFormat format) {
    // The enumerators run from 0 to 13. A value cast from outside that range makes at() throw
    // std::out_of_range instead of reading past the table.
    return formats.at(static_cast<std::size_t>(format));
}

// The platform types' coded forms: the identifier, plus for a calendar the locale and zone it
// works in.

json::Object encodeIdentified(const std::string& identifier) { return json::Object{{"identifier", identifier}}; }

// Shared by the locale, zone and calendar decoders, which all expect an object with an
// "identifier" string.
std::string decodeIdentifier(const json::Value& value, json::CodingPath& path) {
    const json::Object* object = value.getIf<json::Object>();
    if (!object) throw json::DecodingError(path, "expected object, found " + std::string(json::typeName(value.type())));
    return json::decodeField<std::string>(*object, "identifier", json::Form::json, path);
}

text::Locale decodeLocale(const json::Value& value, json::CodingPath& path) {
    return text::Locale(decodeIdentifier(value, path));
}

text::TimeZone decodeTimeZone(const json::Value& value, json::CodingPath& path) {
    std::string identifier = decodeIdentifier(value, path);
    // The lookup can fail for a name the platform doesn't know.
    if (auto zone = text::TimeZone::named(identifier)) return *zone;
    // Adds the key to the path before the error is made, so the message points at the identifier
    // and not at the object around it.
    json::CodingPath::Scope scope(path, "identifier");
    throw json::DecodingError(path, "unknown time zone \"" + identifier + "\"");
}

json::Object encodeCalendar(const text::Calendar& calendar) {
    return json::Object{{"identifier", calendar.identifier()},
                        {"locale", encodeIdentified(calendar.locale().identifier())},
                        {"timeZone", encodeIdentified(calendar.timeZone().identifier())}};
}

text::Calendar decodeCalendar(const json::Value& value, json::CodingPath& path) {
    std::string identifier = decodeIdentifier(value, path);
    // decodeIdentifier has already thrown for anything but an object, so asObject needs no check
    // of its own.
    const json::Object& object = value.asObject();
    text::Locale locale;
    text::TimeZone zone;
    // Locale and zone are optional inside a calendar. A missing one leaves the default-constructed
    // value, whereas a present but malformed one still throws.
    if (const json::Value* member = object.find("locale")) {
        json::CodingPath::Scope scope(path, "locale");
        locale = decodeLocale(*member, path);
    }
    if (const json::Value* member = object.find("timeZone")) {
        json::CodingPath::Scope scope(path, "timeZone");
        zone = decodeTimeZone(*member, path);
    }
    if (auto calendar = text::Calendar::withIdentifier(identifier, locale, zone)) return *calendar;
    json::CodingPath::Scope scope(path, "identifier");
    throw json::DecodingError(path, "unknown calendar \"" + identifier + "\"");
}

// For the platform types that are decoded by the functions above. The key joins the path before
// the lookup, so a missing key is reported under its own name.
template <class T, class Decode>
T decodeMember(const json::Object& object, std::string_view key, json::CodingPath& path, Decode decode) {
    json::CodingPath::Scope scope(path, key);
    const json::Value* value = object.find(key);
    if (!value) throw json::DecodingError(path, "required key not found");
    return decode(*value, path);
}

}  // namespace

std::string_view pattern(AppDateFormat format) { return entry(format).pattern; }

std::string_view caseName(AppDateFormat format) { return entry(format).name; }

AppDateFormatType AppDateFormatType::current(AppDateFormat format) {
    // The zone is read once, for the style and its calendar alike.
    text::Locale locale = text::Locale::current();
    text::TimeZone zone = text::TimeZone::current();
    // A Gregorian calendar in the user's locale and zone. It is built before the next line moves
    // both of them into the style.
    text::Calendar calendar = text::Calendar::gregorian(locale, zone);
    return {format, std::move(locale), std::move(zone), std::move(calendar)};
}

std::string AppDateFormatType::format(platform::Date date) const {
    return text::formatDate(date, pattern(appFormat), local, timeZone, calendar);
}

}  // namespace tovrenna

// Mixes the same four members that equality compares, so equal styles get equal hashes. A member
// added to the style may be left out here, but one that equality ignores must not be hashed.
std::size_t std::hash<tovrenna::AppDateFormatType>::operator()(const tovrenna::AppDateFormatType& style) const noexcept {
    std::size_t h = std::hash<int>{}(static_cast<int>(style.appFormat));
    h = h * 31 + std::hash<platform::text::Locale>{}(style.local);
    h = h * 31 + std::hash<platform::text::TimeZone>{}(style.timeZone);
    return h * 31 + std::hash<platform::text::Calendar>{}(style.calendar);
}

namespace platform::json {

Value Codec<tovrenna::AppDateFormat>::encode(tovrenna::AppDateFormat format, Form) {
    return Value(encodeCase(tovrenna::caseName(format)));
}

tovrenna::AppDateFormat Codec<tovrenna::AppDateFormat>::decode(const Value& value, Form, CodingPath& path) {
    // decodeCase gets the list of known names, and the cast below relies on its returning one of
    // them. "birthDateInput" is found at index 1 and becomes the second enumerator.
    auto [name, payload] = decodeCase(value, tovrenna::caseNames, path);
    auto at = std::find(tovrenna::caseNames.begin(), tovrenna::caseNames.end(), name);
    return static_cast<tovrenna::AppDateFormat>(at - tovrenna::caseNames.begin());
}

// The calendar writes its own locale and zone besides the style's, so a style whose calendar
// differs from it in these comes back unchanged.
Value Codec<tovrenna::AppDateFormatType>::encode(const tovrenna::AppDateFormatType& style, Form form) {
    return Value(Object{{"appFormat", Codec<tovrenna::AppDateFormat>::encode(style.appFormat, form)},
                        {"local", tovrenna::encodeIdentified(style.local.identifier())},
                        {"timeZone", tovrenna::encodeIdentified(style.timeZone.identifier())},
                        {"calendar", tovrenna::encodeCalendar(style.calendar)}});
}

tovrenna::AppDateFormatType Codec<tovrenna::AppDateFormatType>::decode(const Value& value, Form form, CodingPath& path) {
    const Object* object = value.getIf<Object>();
    if (!object) throw DecodingError(path, "expected object, found " + std::string(typeName(value.type())));
    // All four members are required. They are decoded in the order written, so with several bad
    // members the error names the first.
    return tovrenna::AppDateFormatType{
        .appFormat = decodeField<tovrenna::AppDateFormat>(*object, "appFormat", form, path),
        .local = tovrenna::decodeMember<platform::text::Locale>(*object, "local", path, tovrenna::decodeLocale),
        .timeZone = tovrenna::decodeMember<platform::text::TimeZone>(*object, "timeZone", path, tovrenna::decodeTimeZone),
        .calendar = tovrenna::decodeMember<platform::text::Calendar>(*object, "calendar", path, tovrenna::decodeCalendar),
    };
}

}  // namespace platform::json

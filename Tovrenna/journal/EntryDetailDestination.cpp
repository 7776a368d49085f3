/*
 * Gives the destination variant its JSON form, its case name and its hash. Coding is left to the
 * shared case helpers, with a key description for the two cases that carry a Boolean.
 */
#include "Tovrenna/journal/EntryDetailDestination.h"

#include "Tovrenna/app/DestinationCoding.h"

namespace tovrenna {

namespace entryDetail {
// The string is the key in the encoded path, so changing it would change the form that older
// encoded values have.
void describe(platform::json::Keys<DepressionTest>& k) {
    k.required("isFromAccurateTest", &DepressionTest::isFromAccurateTest);
}
void describe(platform::json::Keys<AnxietyTest>& k) {
    k.required("isFromInAccurateTest", &AnxietyTest::isFromInAccurateTest);
}
}  // namespace entryDetail

const char* EntryDetailDestination::caseName() const {
    return std::visit([](const auto& item) { return std::decay_t<decltype(item)>::caseName; }, value);
}

platform::json::Value encodeDestination(const EntryDetailDestination& destination) {
    return encodeCases(destination.value);
}

EntryDetailDestination decodeEntryDetailDestination(const platform::json::Value& value) {
    return EntryDetailDestination{decodeCases<EntryDetailDestination::Cases>(value)};
}

}  // namespace tovrenna

std::size_t std::hash<tovrenna::EntryDetailDestination>::operator()(
    const tovrenna::EntryDetailDestination& destination) const noexcept {
    namespace entryDetail = tovrenna::entryDetail;
    // The index seeds the hash, so cases without a payload still differ in their seed. The two
    // tests then mix in their flag, which keeps equal destinations at equal hashes.
    std::size_t seed = std::hash<std::size_t>{}(destination.value.index());
    auto combine = [&seed](bool flag) { seed ^= std::hash<bool>{}(flag) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    if (auto* d = std::get_if<entryDetail::DepressionTest>(&destination.value)) combine(d->isFromAccurateTest);
    if (auto* a = std::get_if<entryDetail::AnxietyTest>(&destination.value)) combine(a->isFromInAccurateTest);
    return seed;
}

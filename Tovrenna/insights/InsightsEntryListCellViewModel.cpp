/*
 * Builds a row that views its entry and two score lists in place, kept alive by one shared holder,
 * and formats its subtitle from them.
 */
#include "Tovrenna/insights/InsightsEntryListCellViewModel.h"

#include <utility>

namespace tovrenna {

InsightsEntryListCellViewModel::InsightsEntryListCellViewModel(SharedEntry entry, VoiceAnalysisData voiceAnalysis)
    : InsightsEntryListCellViewModel(std::make_shared<const Owned>(Owned{std::move(entry), std::move(voiceAnalysis)})) {}

// `owned` is copied, not moved, into the holder: arguments are evaluated in no fixed order, so a
// move could empty it before `owned->entry` is read.
InsightsEntryListCellViewModel::InsightsEntryListCellViewModel(std::shared_ptr<const Owned> owned)
    : InsightsEntryListCellViewModel(owned, owned->entry, owned->values.phq, owned->values.gad) {}

// Stores the address of `entry` and the bare spans, so each must point into what `holder` keeps
// alive or into static storage, like the zeros `computeDays` passes for an absent list.
InsightsEntryListCellViewModel::InsightsEntryListCellViewModel(std::shared_ptr<const void> holder,
                                                               const SharedEntry& entry,
                                                               std::span<const std::int64_t> phq,
                                                               std::span<const std::int64_t> gad)
    : holder_(std::move(holder)), entry_(&entry), phq_(phq), gad_(gad) {}

VoiceAnalysisData InsightsEntryListCellViewModel::voiceAnalysis() const {
    VoiceAnalysisData values;
    values.phq.assign(phq_.begin(), phq_.end());
    values.gad.assign(gad_.begin(), gad_.end());
    return values;
}

std::string InsightsEntryListCellViewModel::subtitle(const std::filesystem::path& documentsFolder) const {
    return subtitle(AppDateFormatType::current(AppDateFormat::journalEntryCellSubTitle), documentsFolder);
}

std::string InsightsEntryListCellViewModel::subtitle(const AppDateFormatType& style,
                                                     const std::filesystem::path& documentsFolder) const {
    std::string text = style.format(entry().createdAt);
    // Without a duration the subtitle is the formatted date alone, with no separator.
    if (std::optional<std::string> duration = entry().durationText(documentsFolder)) text += " . " + *duration;
    return text;
}

}  // namespace tovrenna

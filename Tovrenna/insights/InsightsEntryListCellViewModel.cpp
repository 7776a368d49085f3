#include "Tovrenna/insights/InsightsEntryListCellViewModel.h"

#include <utility>

namespace tovrenna {

namespace {
VoiceAnalysisData fromScores(VoiceAnalysisData values) {
    values.hasGivenPHQTestManually = false;
    values.hasGivenGADTestManually = false;
    return values;
}
}  // namespace

InsightsEntryListCellViewModel::InsightsEntryListCellViewModel(SharedEntry entry, VoiceAnalysisData voiceAnalysis)
    : entry_(std::move(entry)), voiceAnalysis_(fromScores(std::move(voiceAnalysis))) {}

std::string InsightsEntryListCellViewModel::subtitle(const std::filesystem::path& documentsFolder) const {
    return subtitle(AppDateFormatType::current(AppDateFormat::journalEntryCellSubTitle), documentsFolder);
}

std::string InsightsEntryListCellViewModel::subtitle(const AppDateFormatType& style,
                                                     const std::filesystem::path& documentsFolder) const {
    std::string text = style.format(entry_->createdAt);
    if (std::optional<std::string> duration = entry_->durationText(documentsFolder)) text += " . " + *duration;
    return text;
}

}  // namespace tovrenna

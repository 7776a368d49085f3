#pragma once
// One community post: a published entry with the field map of its "CommunityEngaged" reaction
// document (nothing when nobody has reacted yet). The entry manager makes one per post of the
// daily batch; the community screens read the reactions from `engagementData`.
//
// FIXME: the reaction lists and the lookup of reacting users belong here once the community
// screens are built; for now the post carries its raw reaction data.
//
// A reference type shared by the lists and screens that show the post; use on the main loop.

#include "Tovrenna/model/JournalEntry.h"
#include "platform/json/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace tovrenna {

class CommunityEngagementModel {
public:
    static std::shared_ptr<CommunityEngagementModel> create(JournalEntry entry,
                                                            std::optional<platform::json::Object> engagementData) {
        return std::shared_ptr<CommunityEngagementModel>(
            new CommunityEngagementModel(std::move(entry), std::move(engagementData)));
    }

    CommunityEngagementModel(const CommunityEngagementModel&) = delete;
    CommunityEngagementModel& operator=(const CommunityEngagementModel&) = delete;

    // The post's identity: its entry id.
    const std::string& id() const { return entry.journalEntryID; }

    JournalEntry entry;
    std::optional<platform::json::Object> engagementData;

private:
    CommunityEngagementModel(JournalEntry e, std::optional<platform::json::Object> data)
        : entry(std::move(e)), engagementData(std::move(data)) {}
};

}  // namespace tovrenna

#pragma once
// The middle of an opened entry's screen: the wellness-check cards (a self-test offered when the
// entry's emotions, topics or sentiment suggest anxiety or depression), the emotion and topic
// tags, the voice-analysis section of a recorded entry, and the "Share" card with the share
// sheet and the "Publish to community" switch.
//
//     EntryDetailsMiddleContainerView{router, model}
//
// Publishing only changes the entry in its model (the flag and "Inspiration_Date", both ways);
// the next save or cancel writes it. Switching on raises the model's `isShowCommunityToast` for
// 2.5 s on the loop's monotonic clock; a later switch cancels that wait, so on-off-on leaves one
// signal, ended 2.5 s after the last "on". Main loop only.

#include "Tovrenna/journal/EntryDetailsNavigationRouter.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "platform/cloud/Analytics.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

// What "Share to..." hands the share sheet, in this order; an absent link or file keeps its
// place as an empty item. The title and the transcript are never shared.
struct EntryShareItems {
    static constexpr const char* message = "I wanted to share this with you from my Tovrenna journal!\n\n";
    std::string text = message;
    std::optional<std::string> storePageURL;
    std::optional<std::filesystem::path> audioFile;
    bool operator==(const EntryShareItems&) const = default;
};

// The share items of `model`'s entry, printing "SHARING FILE URL <file URL>" (or
// "SHARING FILE URL NO FILE URL Found") to `console`.
EntryShareItems entryShareItems(const NewEntryModel& model, platform::cloud::Console* console);

// The running 2.5 s "published" signal of one screen: at most one at a time.
class CommunityPublishSignal {
public:
    static constexpr std::chrono::milliseconds length{2500};

    // The publish steps of the switch: the entry's date and flag, then the signal.
    void publish(const std::shared_ptr<NewEntryModel>& model, bool isPublic, platform::runtime::MainLoop& loop);
    bool isRunning() const { return task_ && !task_->isDone(); }

private:
    std::optional<platform::runtime::TaskHandle> task_;
};

struct WellnessCheckComponentView {
    std::string subtitle;  // a localisation key
    platform::ui::View body() const;
};

struct EntryDetailsShareContainerView {
    platform::ui::Binding<bool> publishCommunity;
    bool isSharing = false;
    EntryShareItems shareLinkItem;
    std::shared_ptr<platform::cloud::Analytics> analytics;  // "share_journal_entry"

    platform::ui::View body() const;
};

struct EntryDetailsMiddleContainerView {
    std::shared_ptr<EntryDetailPusher> router;
    std::shared_ptr<NewEntryModel> model;

    platform::ui::View body() const;
};

}  // namespace tovrenna

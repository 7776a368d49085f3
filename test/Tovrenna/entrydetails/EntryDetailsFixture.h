/*
 * Seeds a journal entry and opens its details screen in a test window. `openEntry` runs `seed`,
 * which writes the document, an optional recording and the list item, then builds a model from the
 * result, sets it as the tab model's cover and calls `openCover` to mount the window. Tests then
 * act through the window or the model and check the outcome with `storedEntry` for the document
 * store and `listed` for the entry manager's list.
 */
#pragma once
// What the entry-details tests share: the recording flow's fixture (manual clock, in-memory
// document store, blob storage, a signed-in user, a window driven as a person would) with the
// shell's services around the window: a connectivity monitor the test sets, and analytics.
//
//     auto model = openEntry({.transcription = "A walk", .withAudio = true});
//     driver.tap(ui::byIdentifier("entryDetails.save"));

#include "Tovrenna/app/Reachability.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/journal/EntryDetailsView.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "platform/net/PathMonitor.h"
#include "test/Tovrenna/recording/RecordFlowFixture.h"
#include "test/platform/audio/AudioTestFiles.h"

namespace entrydetailstest {

// Kept an aggregate so a test names just the fields it changes. Designated initializers must
// follow declaration order, so moving a field breaks calls such as `{.id = "note-1", .isNotes =
// true}`.
struct SeededEntry {
    std::string id = "entry-1";
    std::string transcription = "I walked by the river today.";
    std::optional<std::string> tag = std::string("River walk");
    bool isNotes = false;
    bool withAudio = false;
    std::optional<std::string> emotions = std::nullopt;
    std::optional<std::string> places = std::nullopt;
    std::optional<std::string> sentimentScore = std::nullopt;
};

struct EntryDetailsFixture : recordingtest::RecordFlowFixture {
    // Members initialize in declaration order: `reachability` takes `monitor`, and `shell` takes
    // `reachability`, so these three must stay in this sequence.
    std::shared_ptr<platform::net::ManualPathMonitor> monitor =
        std::make_shared<platform::net::ManualPathMonitor>(platform::net::ManualPathMonitor::satisfied());
    std::shared_ptr<tovrenna::Reachability> reachability = tovrenna::Reachability::create(monitor);
    std::shared_ptr<tovrenna::ShellServices> shell = std::make_shared<tovrenna::ShellServices>(
        tovrenna::ShellServices{.delegate = nullptr, .window = nullptr, .analytics = analytics, .reachability = reachability,
                                .permissionPrompt = nullptr});

    // The entry as stored in the cloud and listed by the entry manager.
    tovrenna::JournalEntry seed(const SeededEntry& s) {
        tovrenna::JournalEntry e = tovrenna::JournalEntry::newEntry(s.isNotes, store->currentUser.value(), *clock, "1.4.2");
        // Replaces the id of the new entry with a predictable one, which also names the recording:
        // "entry-1" gives "entry-1.wav".
        e.journalEntryID = s.id;
        e.transcription = s.transcription;
        e.tag = s.tag;
        e.isDeleted = false;
        e.emotions = s.emotions;
        e.places = s.places;
        e.sentimentScore = s.sentimentScore;
        run(tovrenna::update(*documentStore, e, platform::cloud::Write::replace));
        if (s.withAudio) audiotest::writeTone(documents / (s.id + ".wav"), 6.0, 16000, 440);
        // Appends without looking for the same id, so seeding "entry-1" twice replaces one
        // document but lists two items. The list holds its own const copy, so changing the
        // returned entry leaves it alone.
        store->journalEntryManager()->allEntries.modify(
            [&](std::vector<tovrenna::SharedEntry>& all) { all.push_back(std::make_shared<const tovrenna::JournalEntry>(e)); });
        return e;
    }

    // Opens the entry as the tab shell's entryDetails cover does.
    std::shared_ptr<tovrenna::NewEntryModel> openEntry(const SeededEntry& s = {}) {
        auto model = tovrenna::NewEntryModel::create(seed(s), false, recording->entry);
        tabs->fullScreenCover.set(tovrenna::MainTabViewFullScreenCovers::entryDetails(model));
        openCover();
        return model;
    }
    // Null until `openCover` runs, and replaced on each call, so a test that opens several entries
    // reads the path of the latest one.
    std::shared_ptr<tovrenna::EntryDetailsNavigationRouter> coverRouter;
    std::shared_ptr<tovrenna::EntryDetailsNavigationRouter> routerOfCover() { return coverRouter; }
    void openCover() {
        auto tabViewModel = tabs;
        auto router = coverRouter = tovrenna::EntryDetailsNavigationRouter::create();
        platform::ui::View root = platform::ui::Text("Tabs").fullScreenCover<tovrenna::MainTabViewFullScreenCovers>(
            platform::ui::bind(tabViewModel, &tovrenna::MainTabViewModel::fullScreenCover),
            [router](const tovrenna::MainTabViewFullScreenCovers& cover) {
                // A cover of another kind gives a null pointer here and draws an empty view.
                auto* c = std::get_if<tovrenna::MainTabViewFullScreenCovers::EntryDetails>(&cover.value);
                return c ? platform::ui::View(tovrenna::EntryDetailsNavigationView{router, c->model}) : platform::ui::EmptyView();
            });
        open(root.environmentObject(store).environmentObject(shell));
    }

    platform::json::Object storedEntry(const std::string& id) {
        // Lets queued work finish first, so a save or delete just triggered by a tap is in the
        // store before the read. An absent document comes back as an empty object.
        loop.runUntilIdle();
        auto doc = run(documentStore->get(std::string(tovrenna::JournalEntry::collection), id));
        return doc.data.value_or(platform::json::Object{});
    }
    bool listed(const std::string& id) {
        for (const auto& e : store->journalEntryManager()->allEntries.value())
            if (e->journalEntryID == id) return true;
        return false;
    }
};

}  // namespace entrydetailstest

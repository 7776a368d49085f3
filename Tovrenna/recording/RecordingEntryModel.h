#pragma once
// What a recording session needs of the entry it records: the entry model reads and replaces the
// entry, says whether an existing entry is being recorded again, and takes the recording over when
// the user saves. The new-entry model implements it; the session holds it for its lifetime.
//
//     entryModel->setIsFromRecordView(true);                      // when the session is made
//     JournalEntry entry = entryModel->journalEntry();
//     entry.transcription = text;
//     entryModel->setJournalEntry(std::move(entry));              // one observable change
//     entryModel->recordingSaved(RecordingHandOff{.localFile = file, ...});
//
// Thread rule: main loop only.

#include "Tovrenna/model/JournalEntry.h"
#include "platform/observe/Published.h"

#include <filesystem>
#include <optional>

namespace tovrenna {

// The save step's hand-off. The recording (16-bit 44.1 kHz mono WAV) may still be in the middle of
// a merge with a continued segment, and the last transcription chunks may still be in flight; the
// two flags tell, and the entry model subscribes to them to learn when each is done. The flags
// belong to the session and stay valid while it lives; a subscription to them may outlive it.
struct RecordingHandOff {
    std::optional<std::filesystem::path> localFile;
    // False while a merge runs; turns true once, when the recording is whole again.
    const platform::observe::Published<bool>* isAudioProcessed = nullptr;
    // True while transcription chunks are in flight; turns false when the transcript is final.
    const platform::observe::Published<bool>* isGettingTranscription = nullptr;

    bool operator==(const RecordingHandOff&) const = default;
};

class RecordingEntryModel {
public:
    virtual ~RecordingEntryModel() = default;

    virtual const JournalEntry& journalEntry() const = 0;
    // Replaces the entry as one observable change.
    virtual void setJournalEntry(JournalEntry entry) = 0;
    // True while the flow records an existing entry again.
    virtual bool isRerecordingEntry() const = 0;
    virtual void setIsFromRecordView(bool fromRecordView) = 0;
    // The user saved: the entry model owns the entry from here on (it is no longer a re-recording)
    // and takes it on to tagging, analysis and saving once the recording and the transcript are
    // ready. Called once per save.
    virtual void recordingSaved(const RecordingHandOff& handOff) = 0;
};

}  // namespace tovrenna

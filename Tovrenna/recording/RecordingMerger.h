#pragma once
// Joins a paused-and-continued recording back into one file: the entry's main file followed by the
// continuation segment are exported as one M4A recording ("recording-<yyyy-MM-dd-HH-mm-ss>-merge.m4a"
// in the documents folder, which stays there), and that recording, converted back to 16-bit 44.1
// kHz mono WAV, replaces the main file under its old name.
//
// The user's audio is never lost on the way:
//   - only an export that completed counts; any other end leaves both files as they were;
//   - the merged audio is written to a temporary file, checked, and renamed over the main file
//     in one step, so the main file is either the old audio or the whole merged audio;
//   - the segment is removed last, after the main file holds its audio;
//   - a missing segment means there is nothing to merge (an empty one is removed, it holds nothing);
//   - a main file or segment that exists but cannot be read fails the merge and keeps both.
//
// The recording view model drives it and owns the flags around it:
//
//     if (!newRecordingUrl) return;
//     isAudioProcessed.set(false);
//     RecordingMergeResult r = co_await merger->mergeRestartedRecording(*filename, *newRecordingUrl);
//     filename = r.mainFile;
//     isAudioProcessed.set(true);
//
// Analytics events: "merged_audio_track_length_rounded_seconds: " + the length ("15.0");
// "audio_export_failed_home_view_controller_line_614: " + the export error; "audio_file_conversion_error : "
// + the error when the merged audio cannot be put in place or the segment cannot be removed.
// Console lines: "Assets count N" per input, the merged file's name, "Recorded audio<path>",
// "Audio file conversion error: ...".
//
// Thread rule: start and await on the main loop; file work runs on the loop's background executor.

#include "platform/cloud/Analytics.h"
#include "platform/cloud/Console.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

struct RecordingMergeResult {
    enum class Outcome { merged, nothingToMerge, failed };

    Outcome outcome = Outcome::nothingToMerge;
    // The entry's audio: always the main file's own name.
    std::filesystem::path mainFile;
    // The exported recording, when the export completed.
    std::optional<std::filesystem::path> mergedFile;
    // What went wrong: why a merge failed, or that a merged segment could not be removed.
    std::optional<std::string> error;

    bool operator==(const RecordingMergeResult&) const = default;
};

class RecordingMerger : public std::enable_shared_from_this<RecordingMerger> {
public:
    // A continuation that could not be merged is kept as "<main file's stem>" + this marker +
    // "<time>-<random>.wav": no recording session writes such a name, so nothing overwrites it,
    // names sort in the order they were kept, and the entry it belongs to starts the name.
    static constexpr std::string_view keptSegmentMarker = ".unmerged-";

    static constexpr const char* mergedLengthEvent = "merged_audio_track_length_rounded_seconds: ";
    static constexpr const char* exportFailedEvent = "audio_export_failed_home_view_controller_line_614: ";
    static constexpr const char* conversionErrorEvent = "audio_file_conversion_error : ";

    static std::shared_ptr<RecordingMerger> create(platform::runtime::MainLoop& loop, std::filesystem::path documentsFolder,
                                                   std::shared_ptr<platform::cloud::Analytics> analytics,
                                                   std::shared_ptr<platform::cloud::Console> console);
    RecordingMerger(const RecordingMerger&) = delete;
    RecordingMerger& operator=(const RecordingMerger&) = delete;

    // Merges `segment` into `mainFile`. Failures come back in the result, never as exceptions.
    platform::runtime::Task<RecordingMergeResult> mergeRestartedRecording(std::filesystem::path mainFile,
                                                                          std::filesystem::path segment);

    // Where an export made at `now` goes: the date and time in the device's locale, calendar and
    // time zone.
    std::filesystem::path mergedFileURL(platform::Date now) const;

private:
    RecordingMerger(platform::runtime::MainLoop& loop, std::filesystem::path documentsFolder,
                    std::shared_ptr<platform::cloud::Analytics> analytics,
                    std::shared_ptr<platform::cloud::Console> console);

    struct Input;
    struct ExportOutcome {
        std::optional<std::filesystem::path> mergedFile;  // none unless the export completed
        std::optional<std::string> error;
        double seconds = 0;  // the length of the composition
    };
    // The export of the inputs that hold audio, one after the other.
    platform::runtime::Task<ExportOutcome> mergeRecordings(std::vector<Input> inputs);
    // Puts the merged audio under the main file's name, then removes the segment.
    platform::runtime::Task<RecordingMergeResult> replaceMainFile(std::filesystem::path merged, std::filesystem::path mainFile,
                                                                  std::filesystem::path segment, double expectedSeconds);
    void log(const std::string& event) const;
    void print(const std::string& line) const;

    platform::runtime::MainLoop& loop_;
    std::filesystem::path documentsFolder_;
    std::shared_ptr<platform::cloud::Analytics> analytics_;
    std::shared_ptr<platform::cloud::Console> console_;
};

}  // namespace tovrenna

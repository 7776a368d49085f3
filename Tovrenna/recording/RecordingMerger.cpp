/*
 * Runs a merge as a chain of coroutines: the two files are inspected, the ones with audio are laid
 * end to end and exported, and the export is converted back and swapped in for the main file. File
 * work goes to the background executor, while decisions and reporting happen between the awaits.
 * Each stage hands its outcome on as a value, and a failure ends the chain before the segment is
 * removed. The composition's length travels from the export to the swap, where it is the measure
 * for spotting lost audio.
 */
#include "Tovrenna/recording/RecordingMerger.h"

#include "platform/audio/AudioComposition.h"
#include "platform/audio/AudioConversion.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioExportSession.h"
#include "platform/runtime/DurableFiles.h"
#include "platform/text/Calendar.h"
#include "platform/text/DateFormatting.h"
#include "platform/text/Locale.h"
#include "platform/text/TimeZone.h"

#include <cmath>
#include <cstdio>
#include <system_error>

using namespace platform::audio;
namespace fs = std::filesystem;

namespace tovrenna {

namespace {
// Serves both as the rate of the converted WAV and as the factor that turns seconds into expected
// frames, so the length check holds only while both use the same value.
constexpr double mergedRate = 44100;

// "15.0": the length rounded to whole seconds, halves away from zero, with one decimal place.
std::string roundedSeconds(double seconds) {
    // 14.5 gives "15.0" and 14.4 gives "14.0"; snprintf cuts an oversized number instead of
    // writing past the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", std::round(seconds));
    return text;
}

// Returns the error text, or nothing on success. A file that is already gone counts as success,
// because fs::remove then returns false without setting ec; cleanup paths can therefore call this
// whether or not the file was ever written.
std::optional<std::string> removeFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::remove(path, ec) && ec) return "could not remove " + path.string() + " (" + ec.message() + ")";
    return std::nullopt;
}
}  // namespace

// The state decides whether a merge goes ahead; the composition itself looks only at the asset's
// tracks.
struct RecordingMerger::Input {
    enum class State { audio, missing, empty, unreadable };
    fs::path url;
    State state = State::missing;
    AudioAsset asset;

    static Input inspect(const fs::path& url) {
        Input input{.url = url, .state = State::audio, .asset = AudioAsset::load(url)};
        std::error_code ec;
        // The order matters: absence and zero size are tested before the load error, so a file
        // that fails to load merely because it is missing or has no bytes is not classed as
        // unreadable, which would fail the whole merge.
        if (!fs::exists(url, ec))
            input.state = State::missing;
        else if (fs::is_regular_file(url, ec) && fs::file_size(url, ec) == 0)
            input.state = State::empty;
        else if (input.asset.loadError)
            input.state = State::unreadable;
        else if (input.asset.audioTracks.empty())
            input.state = State::empty;  // a valid file with no frames
        return input;
    }
};

// The constructor is private, so std::make_shared cannot reach it. Shared ownership is required,
// since the coroutines call shared_from_this to keep the merger alive across their awaits.
std::shared_ptr<RecordingMerger> RecordingMerger::create(platform::runtime::MainLoop& loop, fs::path documentsFolder,
                                                         std::shared_ptr<platform::cloud::Analytics> analytics,
                                                         std::shared_ptr<platform::cloud::Console> console) {
    return std::shared_ptr<RecordingMerger>(
        new RecordingMerger(loop, std::move(documentsFolder), std::move(analytics), std::move(console)));
}

RecordingMerger::RecordingMerger(platform::runtime::MainLoop& loop, fs::path documentsFolder,
                                 std::shared_ptr<platform::cloud::Analytics> analytics,
                                 std::shared_ptr<platform::cloud::Console> console)
    : loop_(loop), documentsFolder_(std::move(documentsFolder)), analytics_(std::move(analytics)), console_(std::move(console)) {}

// Analytics and console are both optional; a null one turns its reports into no-ops.
void RecordingMerger::log(const std::string& event) const {
    if (analytics_) analytics_->logEvent(event);
}

void RecordingMerger::print(const std::string& line) const {
    if (console_) console_->print(line);
}

fs::path RecordingMerger::mergedFileURL(platform::Date now) const {
    std::string stamp = platform::text::formatDate(now, "yyyy-MM-dd-HH-mm-ss", platform::text::Locale::current(),
                                                   platform::text::TimeZone::current(),
                                                   platform::text::Calendar::current());
    return documentsFolder_ / ("recording-" + stamp + "-merge.m4a");
}

platform::runtime::Task<RecordingMergeResult> RecordingMerger::mergeRestartedRecording(fs::path mainFile, fs::path segment) {
    auto self = shared_from_this();  // the recording screen may close while the merge runs
    RecordingMergeResult result{.outcome = RecordingMergeResult::Outcome::nothingToMerge,
                                .mainFile = mainFile,
                                .mergedFile = std::nullopt,
                                .error = std::nullopt};

    // Merging a file into itself would end by removing it.
    std::error_code ec;
    // Canonical paths make different spellings of one file compare equal, such as "a/../b.wav" and
    // "b.wav" where "a" is a plain folder. If neither path can be resolved, both sides are empty
    // and equal, and the files are left alone.
    if (fs::weakly_canonical(mainFile, ec) == fs::weakly_canonical(segment, ec)) co_return result;

    // The main file must come first: the indexes below and the order of the audio in the
    // composition both follow this vector.
    auto inspection = platform::runtime::background(
        [mainFile, segment] { return std::vector<Input>{Input::inspect(mainFile), Input::inspect(segment)}; });
    std::vector<Input> inputs = co_await inspection;
    for (const Input& input : inputs) print("Assets count " + std::to_string(input.asset.audioTracks.size()));
    const Input& main = inputs[0];
    const Input& continuation = inputs[1];

    // The segment is judged before the main file, so a missing or empty segment ends with
    // nothingToMerge even when the main file is unreadable.
    if (continuation.state == Input::State::missing) co_return result;
    if (continuation.state == Input::State::empty) {
        // Nothing was recorded into it; removing it keeps the folder tidy and loses nothing.
        if (auto error = removeFile(segment)) print("Audio file conversion error: " + *error);
        co_return result;
    }
    // Only unreadable inputs stop the merge. A missing or empty main file passes, and the merged
    // recording then consists of the segment alone.
    for (const Input* input : {&main, &continuation}) {
        if (input->state != Input::State::unreadable) continue;
        std::string error = *input->asset.loadError;
        log(conversionErrorEvent + error);
        print("Audio file conversion error: " + error);
        result.outcome = RecordingMergeResult::Outcome::failed;
        result.error = error;
        co_return result;
    }

    ExportOutcome exported = co_await mergeRecordings(inputs);
    if (!exported.mergedFile) {
        result.outcome = RecordingMergeResult::Outcome::failed;
        result.error = exported.error;
        co_return result;
    }
    // The exported file stays on disk even when the swap fails, so its path is filled in for both
    // outcomes.
    RecordingMergeResult replaced = co_await replaceMainFile(*exported.mergedFile, mainFile, segment, exported.seconds);
    replaced.mergedFile = exported.mergedFile;
    co_return replaced;
}

platform::runtime::Task<RecordingMerger::ExportOutcome> RecordingMerger::mergeRecordings(std::vector<Input> inputs) {
    auto self = shared_from_this();
    AudioComposition composition;
    // Each input starts where the composition currently ends: with 10 s and 5 s of audio, the
    // first goes in at 0, the second at 10, and the total is 15.
    for (const Input& input : inputs) {
        auto track = composition.addAudioTrack();
        if (input.asset.audioTracks.empty()) continue;  // a missing main file adds nothing
        const AssetTrack& source = input.asset.audioTracks.front();
        composition.insertTimeRange(track, {0, source.timeRange.duration}, source, composition.duration());
    }
    ExportOutcome outcome;
    // Read before the composition is moved into the export session below.
    outcome.seconds = composition.duration();
    log(mergedLengthEvent + roundedSeconds(outcome.seconds));

    fs::path merged = mergedFileURL(loop_.now());
    print(merged.filename().string());
    auto session = AudioExportSession::create(std::move(composition), ExportPreset::m4a);
    if (!session) {
        outcome.error = "the recordings could not be exported";
        co_return outcome;
    }
    session->setOutputFileType(ExportFileType::m4a);
    session->setOutputURL(merged);
    ExportStatus status = co_await session->exportAsynchronously();
    if (status == ExportStatus::completed) {
        outcome.mergedFile = merged;
        co_return outcome;
    }
    // Only a completed export counts; a cancelled one is a failure like any other.
    std::string description = session->error() ? session->error()->debugDescription() : "nil";
    // Analytics gets the detailed description, while the result carries the shorter what() text.
    log(exportFailedEvent + description);
    outcome.error = session->error() ? std::string(session->error()->what()) : "the export did not complete";
    co_return outcome;
}

platform::runtime::Task<RecordingMergeResult> RecordingMerger::replaceMainFile(fs::path merged, fs::path mainFile,
                                                                               fs::path segment, double expectedSeconds) {
    auto self = shared_from_this();
    RecordingMergeResult result{.outcome = RecordingMergeResult::Outcome::merged,
                                .mainFile = mainFile,
                                .mergedFile = std::nullopt,
                                .error = std::nullopt};
    // Hidden and without the ".wav" ending, so nothing takes it for an entry's audio meanwhile.
    fs::path temporary = mainFile.parent_path() / ("." + mainFile.filename().string() + ".merging");

    // The paths are captured by copy for the background executor, and an AudioError is turned into
    // text, so the code after the await has one kind of failure to handle.
    auto conversion = platform::runtime::background([merged, temporary, mainFile, expectedSeconds]() -> std::optional<std::string> {
        try {
            std::int64_t frames = convertToWav(merged, temporary, mergedRate, 1);
            // The encoder may trim or pad by a frame of 1024 samples; more missing means lost audio.
            const auto expected = static_cast<std::int64_t>(std::llround(expectedSeconds * mergedRate));
            // For 15 s, 661500 frames are expected: 659452 still pass and 659451 fail. Only a
            // shortfall is checked; extra frames are accepted.
            if (frames + 2048 < expected) {
                removeFile(temporary);
                return "the merged audio holds " + std::to_string(frames) + " of " + std::to_string(expected) + " frames";
            }
            if (std::error_code ec = platform::runtime::moveDurably(temporary, mainFile)) {
                removeFile(temporary);
                return "could not replace " + mainFile.string() + " (" + ec.message() + ")";
            }
            return std::nullopt;
        } catch (const AudioError& e) {
            removeFile(temporary);  // convertToWav removes it too; a rename may have left it
            return std::string(e.what());
        }
    });
    std::optional<std::string> failure = co_await conversion;
    if (failure) {
        log(conversionErrorEvent + *failure);
        print("Audio file conversion error: " + *failure);
        result.outcome = RecordingMergeResult::Outcome::failed;
        result.error = failure;
        co_return result;
    }

    // Last: the main file holds the segment's audio now.
    auto removal = platform::runtime::background([segment] { return removeFile(segment); });
    // The outcome stays merged here, because the main file is already replaced; callers must judge
    // success by the outcome and not by the presence of an error.
    if (std::optional<std::string> error = co_await removal) {
        log(conversionErrorEvent + *error);
        print("Audio file conversion error: " + *error);
        result.error = error;
    }
    print("Recorded audio" + mainFile.string());
    co_return result;
}

}  // namespace tovrenna

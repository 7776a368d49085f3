#pragma once
// Exports a composition as one AAC recording in an M4A file (FFmpeg's native "aac" encoder, 44.1
// kHz mono, from the compressed-audio module loaded on first use). The work runs on the loop's background executor; the file appears under its name
// only when the export completed, so a failed or cancelled export leaves nothing half-written.
//
//     auto session = AudioExportSession::create(composition, ExportPreset::m4a);
//     session->setOutputURL(documents / "recording-2024-05-01-10-00-00-merge.m4a");
//     session->setOutputFileType(ExportFileType::m4a);
//     ExportStatus status = co_await session->exportAsynchronously();
//     if (status != ExportStatus::completed) report(session->error());
//
// Thread rule: create, configure and await on the loop; cancelExport from the loop.

#include "platform/audio/AudioComposition.h"
#include "platform/audio/AudioError.h"
#include "platform/runtime/Task.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

namespace platform::audio {

enum class ExportPreset { m4a };
enum class ExportFileType { m4a };
enum class ExportStatus { unknown, waiting, exporting, completed, failed, cancelled };

class AudioExportSession : public std::enable_shared_from_this<AudioExportSession> {
public:
    // None when the preset cannot serve the composition: one without any track.
    static std::shared_ptr<AudioExportSession> create(AudioComposition composition, ExportPreset preset);
    AudioExportSession(const AudioExportSession&) = delete;
    AudioExportSession& operator=(const AudioExportSession&) = delete;

    void setOutputURL(std::filesystem::path url) { outputURL_ = std::move(url); }
    const std::filesystem::path& outputURL() const { return outputURL_; }
    void setOutputFileType(ExportFileType type) { fileType_ = type; }

    // Runs the export and ends with its status: completed, failed (see error()) or cancelled.
    // Export failures are never thrown. Awaiting it a second time returns the first outcome.
    runtime::Task<ExportStatus> exportAsynchronously();
    void cancelExport();

    ExportStatus status() const { return status_; }
    const std::optional<AudioError>& error() const { return error_; }

private:
    AudioExportSession(AudioComposition composition, ExportPreset preset);

    AudioComposition composition_;
    [[maybe_unused]] ExportPreset preset_;
    ExportFileType fileType_ = ExportFileType::m4a;
    std::filesystem::path outputURL_;
    ExportStatus status_ = ExportStatus::unknown;
    std::optional<AudioError> error_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

// The blocking core of an export: renders `composition` (tracks summed) at 44.1 kHz mono and
// writes it to `output` as AAC in M4A, through a temporary file renamed at the end. Throws
// AudioError (exportFailed, writeFailed, or cancelled when `cancel` turns true).
void exportToM4A(const AudioComposition& composition, const std::filesystem::path& output,
                 const std::atomic<bool>* cancel = nullptr);

}  // namespace platform::audio

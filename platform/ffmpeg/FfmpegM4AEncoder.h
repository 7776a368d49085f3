#pragma once
// AAC (FFmpeg's native encoder) in an M4A container, mono, written frame by frame. Throws
// AudioError (exportFailed, writeFailed) naming the file.

#include "platform/audio/CompressedAudio.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform::ffmpeg {

std::unique_ptr<audio::M4AEncoder> createFfmpegM4AEncoder(const std::filesystem::path& path, int sampleRate,
                                                          std::int64_t bitRate);

}  // namespace platform::ffmpeg

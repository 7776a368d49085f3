#pragma once
// Decodes any audio file FFmpeg knows (M4A/AAC above all) to mono float samples at the file's
// own rate. Throws AudioError(unreadableFile) naming the file when it has no decodable audio.

#include "platform/audio/AudioDecoder.h"

#include <filesystem>
#include <memory>

namespace platform::ffmpeg {

std::unique_ptr<audio::AudioDecoder> openFfmpegDecoder(const std::filesystem::path& path);

}  // namespace platform::ffmpeg

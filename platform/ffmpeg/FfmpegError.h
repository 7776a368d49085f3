#pragma once
// FFmpeg's sentence for one of its status codes ("Invalid data found when processing input").

#include <string>

namespace platform::ffmpeg {

std::string describeFfmpegError(int status);

}  // namespace platform::ffmpeg

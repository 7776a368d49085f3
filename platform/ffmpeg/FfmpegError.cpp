/*
 * Turns an FFmpeg status code into readable text by way of a fixed-size buffer.
 */
#include "platform/ffmpeg/FfmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace platform::ffmpeg {

std::string describeFfmpegError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

}  // namespace platform::ffmpeg

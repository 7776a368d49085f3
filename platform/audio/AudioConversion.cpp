/*
 * Pulls mono blocks from the reader at the target rate, turns them into 16-bit samples and hands
 * them to the WAV writer, repeated across the channels. The source is opened first, so an
 * unreadable one leaves the target untouched.
 */
#include "platform/audio/AudioConversion.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioFileReader.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/WavWriter.h"

#include <optional>
#include <system_error>
#include <vector>

namespace platform::audio {

std::int64_t convertToWav(const std::filesystem::path& source, const std::filesystem::path& target, double sampleRate,
                          int channels) {
    auto reader = AudioFileReader::open(source, sampleRate);
    // Throws before anything at the target was touched.
    std::optional<WavWriter> writer(WavWriter::create(target, sampleRate, channels));
    try {
        // 16384 frames of 16-bit mono: 32 KiB a block.
        std::vector<float> block(16384);
        std::vector<std::int16_t> mono(block.size());
        std::vector<std::int16_t> interleaved;
        while (std::size_t n = reader->read(block)) {
            floatToInt16(std::span<const float>(block).first(n), mono.data());
            if (channels == 1) {
                writer->write(std::span<const std::int16_t>(mono).first(n));
                continue;
            }
            // Each mono sample is repeated once per channel: 3 frames for 2 channels become 6
            // samples, a a b b c c.
            interleaved.resize(n * static_cast<std::size_t>(channels));
            for (std::size_t f = 0; f < n; ++f)
                for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
                    interleaved[f * static_cast<std::size_t>(channels) + c] = mono[f];
            writer->write(interleaved);
        }
        std::int64_t frames = writer->framesWritten();
        // Syncing and closing stay inside the try, so a failure in either also removes the target.
        writer->syncToDisk();
        writer->close();
        return frames;
    } catch (...) {
        // The writer goes before its file is removed, and the error_code overload keeps a failed
        // removal from replacing the original exception.
        writer.reset();
        std::error_code ec;
        std::filesystem::remove(target, ec);
        throw;
    }
}

}  // namespace platform::audio

#pragma once
// Audio assets and compositions: what a file holds (its audio tracks, at most one here), and a
// timeline that places ranges of asset tracks on tracks of its own, for export as one recording.
//
//     AudioComposition composition;
//     for (auto& url : inputs) {
//         auto track = composition.addAudioTrack();
//         AudioAsset asset = AudioAsset::load(url);             // never throws: a missing file has no tracks
//         if (!asset.audioTracks.empty()) {
//             auto& source = asset.audioTracks.front();
//             composition.insertTimeRange(track, {0, source.timeRange.duration}, source, composition.duration());
//         }
//     }
//
// Times are seconds. Plain values; loading an asset reads the file's header (blocking file work).

#include "platform/audio/AudioFileReader.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

struct TimeRange {
    double start = 0;
    double duration = 0;
    double end() const { return start + duration; }
    bool operator==(const TimeRange&) const = default;
};

struct AssetTrack {
    std::filesystem::path url;
    TimeRange timeRange;
    AudioFileInfo info;
    bool operator==(const AssetTrack&) const = default;
};

struct AudioAsset {
    std::filesystem::path url;
    std::vector<AssetTrack> audioTracks;
    // Why there is no track, when the file could not be read.
    std::optional<std::string> loadError;

    static AudioAsset load(const std::filesystem::path& url);
};

class AudioComposition {
public:
    struct Segment {
        AssetTrack source;
        TimeRange sourceRange;  // the part of the source that plays
        double at = 0;          // where it plays on the composition's timeline
        bool operator==(const Segment&) const = default;
    };
    struct Track {
        std::vector<Segment> segments;
        bool operator==(const Track&) const = default;
    };

    // The new track's index.
    std::size_t addAudioTrack();
    // Throws AudioError(invalidArgument) for a track that does not exist or a range outside the
    // source (more than a millisecond past its end, negative, or not a number).
    void insertTimeRange(std::size_t track, TimeRange range, const AssetTrack& source, double at);

    // The end of the last segment on any track.
    double duration() const;
    const std::vector<Track>& tracks() const { return tracks_; }

private:
    std::vector<Track> tracks_;
};

}  // namespace platform::audio

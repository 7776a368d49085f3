/*
 * Builds assets from probed files and keeps a timeline of tracks, each a list of segments.
 * insertTimeRange copies the source track into the segment, so the asset need not outlive the
 * call, and duration() is worked out afresh from the segments each time.
 */
#include "platform/audio/AudioComposition.h"

#include "platform/audio/AudioError.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

AudioAsset AudioAsset::load(const std::filesystem::path& url) {
    AudioAsset asset{.url = url, .audioTracks = {}, .loadError = std::nullopt};
    try {
        AudioFileInfo info = probeAudioFile(url);
        // A file with zero frames gets neither a track nor a loadError, so test audioTracks to
        // learn whether there is sound.
        if (info.frames > 0)
            asset.audioTracks.push_back({.url = url, .timeRange = {0, info.duration()}, .info = info});
    } catch (const AudioError& e) {
        asset.loadError = e.what();
    }
    return asset;
}

std::size_t AudioComposition::addAudioTrack() {
    tracks_.emplace_back();
    return tracks_.size() - 1;
}

void AudioComposition::insertTimeRange(std::size_t track, TimeRange range, const AssetTrack& source, double at) {
    if (track >= tracks_.size()) throw AudioError(AudioErrorCode::invalidArgument, "no such composition track");
    const bool finite = std::isfinite(range.start) && std::isfinite(range.duration) && std::isfinite(at);
    if (!finite || range.start < 0 || range.duration < 0 || at < 0 ||
        range.end() > source.timeRange.end() + 0.001)
        throw AudioError(AudioErrorCode::invalidArgument, "the time range lies outside " + source.url.string());
    if (range.duration == 0) return;
    tracks_[track].segments.push_back({.source = source, .sourceRange = range, .at = at});
}

double AudioComposition::duration() const {
    double end = 0;
    // Segments may overlap and come in any order: 5 s placed at 0 and 1 s placed at 2 give 5, not
    // 3.
    for (const Track& t : tracks_)
        for (const Segment& s : t.segments) end = std::max(end, s.at + s.sourceRange.duration);
    return end;
}

}  // namespace platform::audio

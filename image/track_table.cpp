#include "track_table.h"

#include <quendarix/d88_layout.h>

namespace quendarix {

namespace {

// The first byte no track table entry can point below: a track's first
// record lies after the name, the media type and the size fields.
constexpr std::int32_t FirstTrackOffset = TrackTableOffset + TrackEntrySize;

}  // namespace

int TrackTableEntries(const std::int32_t* entries) noexcept {
    std::int32_t lowest = ImageHeaderSize;
    for (int track = 0; track < MaxTracks; ++track) {
        if (entries[track] >= FirstTrackOffset && entries[track] < lowest) {
            lowest = entries[track];
        }
    }
    return (lowest - TrackTableOffset) / TrackEntrySize;
}

}  // namespace quendarix

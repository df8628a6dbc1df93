// The layout of a flat sector image, as flatten makes it and unflatten
// takes it: tracks 0 to T-1 one after another, track t holding R = 1 to S
// of 128 << N bytes in order, where each track may have a layout of its own
// (a track 0 of 26 x 128 bytes).
#ifndef QUENDARIX_CLI_FLAT_GEOMETRY_H
#define QUENDARIX_CLI_FLAT_GEOMETRY_H

#include <cstdint>
#include <string>
#include <vector>

#include <quendarix/d88_layout.h>

namespace quendarix {
namespace cli {

// Sectors of a flat track are 128 << N bytes, N from 0 to 7 (16 KiB).
constexpr int MaxFlatSizeCode = 7;

// The largest flat image made, in bytes.
constexpr std::int64_t MaxFlatImageSize = std::int64_t{1} << 30;

// How one track of the flat image is laid out: R = 1 to sectors, each
// 128 << n bytes.
struct TrackLayout {
    int sectors = 0;
    int n = 0;
};

// What the user asks of the layout; -1 where the disk decides.
struct FlatRequest {
    int tracks = -1;
    int sectors = -1;
    int n = -1;
    // Tracks laid out otherwise than the rest (a track 0 of 26 x 128 bytes).
    struct Exception {
        int track = 0;
        TrackLayout layout;
    };
    std::vector<Exception> exceptions;
};

struct FlatGeometry {
    int tracks = 0;
    // The layout of most tracks.
    int sectors = 0;
    int n = 0;
    int sectorSize = 0;
    // Each track's, from 0 to tracks - 1.
    TrackLayout layout[MaxTracks] = {};
    // The tracks whose own shape differs from the one they are laid out by,
    // a line each.
    std::vector<std::string> differing;

    // Where track `track` starts in the flat image, and its whole size.
    std::int64_t TrackStart(int track) const noexcept;
    std::int64_t Size() const noexcept;
};

// Lays out tracks 0 to tracks - 1 by `common`, each of the request's
// exceptions over it. Returns false with *refusal set when an exception
// names a track past them or the image would be larger than
// MaxFlatImageSize.
bool LayOutTracks(int tracks, const TrackLayout& common, const FlatRequest& request,
                  FlatGeometry* geometry, std::string* refusal);

}  // namespace cli
}  // namespace quendarix

#endif  // QUENDARIX_CLI_FLAT_GEOMETRY_H

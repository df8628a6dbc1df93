// A disk as a flat sector image, as drive emulators and tools that take raw
// images want it: tracks 0 to T-1, each holding R = 1 to S in order, every
// sector 128 << N bytes. T comes from the media type (80 for 2D, 160 for
// 2DD, 154 for 2HD) or is the last present track + 1 where that is more; S
// and N are the shape most of the disk's tracks with records have (a
// track's shape: the size code most of its records have, and the highest R
// among those), so that one odd track does not decide for the rest.
#ifndef QUENDARIX_INSPECT_FLAT_IMAGE_H
#define QUENDARIX_INSPECT_FLAT_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

#include "cli/flat_geometry.h"

namespace quendarix {
namespace inspect {

using cli::FlatGeometry;
using cli::FlatRequest;
using cli::MaxFlatImageSize;
using cli::TrackLayout;

struct FlatImage {
    std::vector<std::uint8_t> bytes;
    // What the image does not hold as the disk does, in track order, each
    // in a line of its own ("track 5: sector R=3 N=1 is missing; it is
    // zeros"): damage (a sector missing from a present track, one that
    // holds fewer bytes than its size, a record left out: R outside 1 to S,
    // another size code) and notes, which lose nothing the disk holds (an
    // absent track, padded with zeros; an R repeated, where the first
    // record in stored order is taken, as the reader takes it).
    struct Line {
        bool damage;
        std::string text;
    };
    std::vector<Line> lines;
    // How many of the lines are damage.
    int damaged = 0;
    // Sectors copied from records that were flagged when the disk was
    // dumped: their bytes may be wrong.
    std::vector<std::string> flagged;
    // A system error that ended the reading (0 for none).
    int readError = 0;
};

// The geometry of the selected disk, as far as `request` does not say it.
// Returns false with *refusal set when the disk cannot be flattened: no
// present track holds records (and the request names no layout), their size
// code is beyond 23, an exception names a track past the image's tracks, or
// the image would be too large. A track of another shape is laid out by the
// one taken: its records of another size code or beyond S are left out and
// the sectors it lacks are missing, each named.
bool PlanFlatImage(D88Reader& reader, const FlatRequest& request, FlatGeometry* geometry,
                   std::string* refusal);

// Reads the selected disk into image->bytes by the plan.
void ReadFlatImage(D88Reader& reader, const FlatGeometry& geometry, FlatImage* image);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_FLAT_IMAGE_H

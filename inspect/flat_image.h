// A disk as a flat sector image, as drive emulators and tools that take raw
// images want it: tracks 0 to T-1, each holding R = 1 to S in order, every
// sector 128 << N bytes. T comes from the media type (80 for 2D, 160 for
// 2DD, 154 for 2HD) or is the last present track + 1 where that is more; S
// and N are those of the disk's first present track with records.
#ifndef QUENDARIX_INSPECT_FLAT_IMAGE_H
#define QUENDARIX_INSPECT_FLAT_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

namespace quendarix {
namespace inspect {

// The largest flat image made, in bytes.
constexpr std::int64_t MaxFlatImageSize = std::int64_t{1} << 30;

struct FlatGeometry {
    int tracks = 0;
    int sectors = 0;
    int n = 0;
    int sectorSize = 0;
};

struct FlatImage {
    std::vector<std::uint8_t> bytes;
    // Sectors that are zeros in the image or hold fewer bytes than their
    // size, and records left out of it (R outside 1 to S, an R repeated),
    // each named in a line of its own ("track 5: sector R=3 N=1 is missing;
    // it is zeros").
    std::vector<std::string> missing;
    // Sectors copied from records that were flagged when the disk was
    // dumped: their bytes may be wrong.
    std::vector<std::string> flagged;
    // A system error that ended the reading (0 for none).
    int readError = 0;
};

// The geometry of the selected disk. Returns false with *refusal set when
// the disk cannot be flattened: no present track holds records, a track
// holds more records than the first or records of another size code, or the
// image would be too large. A track with fewer records has sectors missing.
bool PlanFlatImage(D88Reader& reader, FlatGeometry* geometry, std::string* refusal);

// Reads the selected disk into image->bytes by the plan.
void ReadFlatImage(D88Reader& reader, const FlatGeometry& geometry, FlatImage* image);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_FLAT_IMAGE_H

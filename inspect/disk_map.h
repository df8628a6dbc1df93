// A picture of a disk: one row per track (cylinder and head labelled), one
// cell per record in stored order, as wide as its data, coloured by its
// state; the Rs a track lacks as hollow cells after its records; absent
// tracks grey; a track whose table entry an earlier track has one bar that
// names it; a legend, the disk's name and its verdict. With the
// differences from another disk, the cells are coloured by same, different
// or in one disk only. SVG, written as text; each cell carries its track
// and record (data-track, data-record) so that a reader finds it.
#ifndef QUENDARIX_INSPECT_DISK_MAP_H
#define QUENDARIX_INSPECT_DISK_MAP_H

#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

#include "comparison.h"

namespace quendarix {
namespace inspect {

// The selected disk's map; `differences`, when not null, are those of a
// comparison with it (CompareDisks).
std::string DiskMapSvg(D88Reader& reader, const std::vector<Difference>* differences);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_DISK_MAP_H

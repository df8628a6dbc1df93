/*
 * Computes where tracks lie in a flat image by adding up the sizes of those before them.
 * LayOutTracks fills the layouts that TrackStart and Size read.
 */
#include "cli/flat_geometry.h"

namespace quendarix {
namespace cli {

std::int64_t FlatGeometry::TrackStart(int track) const noexcept {
    std::int64_t start = 0;
    for (int index = 0; index < track && index < tracks; ++index) {
        // With 26 sectors of N = 0 on track 0 and 16 of N = 1 on track 1, track 2 starts at 3328 +
        // 4096 = 7424.
        start += std::int64_t{layout[index].sectors} * NominalSectorLength(layout[index].n);
    }
    return start;
}

std::int64_t FlatGeometry::Size() const noexcept {
    return TrackStart(tracks);
}

bool LayOutTracks(int tracks, const TrackLayout& common, const FlatRequest& request,
                  FlatGeometry* geometry, std::string* refusal) {
    geometry->tracks = tracks;
    geometry->sectors = common.sectors;
    geometry->n = common.n;
    geometry->sectorSize = NominalSectorLength(common.n);
    for (int index = 0; index < MaxTracks; ++index) {
        geometry->layout[index] = index < tracks ? common : TrackLayout{};
    }
    for (const FlatRequest::Exception& exception : request.exceptions) {
        if (exception.track >= tracks) {
            *refusal = "track " + std::to_string(exception.track) +
                       " has a geometry of its own, but the flat image holds tracks 0 to " +
                       std::to_string(tracks - 1);
            return false;
        }
        // When two exceptions name the same track, the later one wins.
        geometry->layout[exception.track] = exception.layout;
    }
    // Checked after the exceptions, since they change the size; exactly 1 GiB still passes.
    if (geometry->Size() > MaxFlatImageSize) {
        *refusal = "the flat image would be larger than 1 GiB";
        return false;
    }
    return true;
}

}  // namespace cli
}  // namespace quendarix

// SectorFinder: finds sectors of one track by their ID, walking the track at
// most once for all the sectors a run reads from it.
#ifndef QUENDARIX_IMAGE_SECTOR_FINDER_H
#define QUENDARIX_IMAGE_SECTOR_FINDER_H

#include <cstdint>

#include <quendarix/d88_layout.h>

#include "file_window.h"
#include "track_walk.h"

namespace quendarix {

// Where a sector's data lie, and the status its header records.
struct SectorData {
    std::int64_t offset;
    int size;
    std::uint8_t status;
};

// A sector is the first record, in the track's stored order, that carries its
// ID; a walk from the track's first record finds it or ends first. The
// sectors of a run on one track share C, H and N and differ in R, so the
// finder walks on from where the last search stopped and remembers, for each
// R it passed with the run's C, H and N, the first record carrying it: each
// sector is then found as a walk from the first record would find it, but the
// track is walked once, not once per sector.
class SectorFinder {
public:
    explicit SectorFinder(FileWindow& source) noexcept : window(source), walk(source, 0) {}

    // Finds the sector with the stored ID `id` (C, H, R, N) on the track whose
    // first record lies at trackStart. Another track, or another C, H or N,
    // starts a new walk.
    bool Find(std::int64_t trackStart, const std::uint8_t* id, SectorData* data) noexcept;

    // After a Find that failed: whether the walk was cut short (the end of
    // the file or a read error) rather than ending where the track ends.
    bool WalkCutShort() const noexcept { return walk.CutShort(); }

private:
    static constexpr int RecordValues = 256;

    void StartTrack(std::int64_t trackStart, const std::uint8_t* id) noexcept;
    bool Passed(int r) const noexcept { return (passed[r / 8] & (1u << (r % 8))) != 0; }

    FileWindow& window;
    TrackWalk walk;
    bool started = false;
    std::int64_t start = 0;
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t n = 0;
    std::uint8_t passed[RecordValues / 8] = {};
    SectorData first[RecordValues] = {};
};

}  // namespace quendarix

#endif  // QUENDARIX_IMAGE_SECTOR_FINDER_H

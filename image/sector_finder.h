// SectorFinder: finds sectors of one track by their ID, walking the track at
// most once for all the sectors the reader's calls read from it.
#ifndef QUENDARIX_IMAGE_SECTOR_FINDER_H
#define QUENDARIX_IMAGE_SECTOR_FINDER_H

#include <cstdint>

#include <quendarix/d88_layout.h>
#include "sector_memo.h"

#include "file_window.h"
#include "track_index.h"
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
// finder asks the reader's memo first, which knows the first record of each
// ID a walk from the same track start passed, in this call or an earlier
// one, and walks on from where the memo stops, adding what it passes. Where
// the memo is full, the finder walks on from there for the sectors of a run
// (which share C, H and N and differ in R), remembering for each R the first
// record carrying it: each sector is the one a walk from the first record
// would find, and the track is walked once, not once per sector.
//
// Before the memo, the finder asks the track index, which holds the first
// records of each track a walk from its start passed: the first time a
// track of up to 16 KiB (its bytes up to the next track's start) is
// searched, its first TrackIndex::Records records are walked and held (its
// bytes read in one read where the window jumps there), so that any of them
// is found later without a walk, whatever track came between.
class SectorFinder {
public:
    SectorFinder(FileWindow& source, detail::SectorMemo& known, detail::TrackIndex& tracks) noexcept
        : window(source), memo(known), indexed(tracks), walk(source, 0) {}

    // An extent that asks the finder to use the track's index where there is
    // one but not to make one: a run reads its tracks in stored order, which
    // their walks serve as well.
    static constexpr int LeaveUnindexed = -1;

    // Finds the sector with the stored ID `id` (C, H, R, N) on track `track`,
    // whose first record lies at trackStart and whose bytes are likely
    // `extent` long (up to the next track's start).
    bool Find(int track, std::int64_t trackStart, int extent, const std::uint8_t* id,
              SectorData* data) noexcept;

    // After a Find that failed: whether the walk was cut short (the end of
    // the file or a read error) rather than ending where the track ends.
    bool WalkCutShort() const noexcept { return cutShort; }

private:
    static constexpr int RecordValues = 256;

    enum class Indexed { Found, NotThere, Unknown };
    Indexed Look(int track, std::uint32_t key, SectorData* data) const noexcept;
    bool IndexTrack(int track, std::int64_t trackStart, int extent) noexcept;
    void StartMemo(std::int64_t trackStart) noexcept;
    bool Recall(std::uint32_t key, SectorData* data) const noexcept;
    bool WalkOn(std::uint32_t key, SectorData* data) noexcept;
    bool FindBeyondMemo(std::int64_t trackStart, const std::uint8_t* id, SectorData* data) noexcept;
    void StartTrack(std::int64_t trackStart, const std::uint8_t* id) noexcept;
    bool Passed(int r) const noexcept { return (passed[r / 8] & (1u << (r % 8))) != 0; }

    FileWindow& window;
    detail::SectorMemo& memo;
    detail::TrackIndex& indexed;
    bool cutShort = false;
    // The walk beyond a full memo, for one track start and one C, H and N.
    TrackWalk walk;
    bool started = false;
    std::int64_t start = 0;
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t n = 0;
    std::uint8_t passed[RecordValues / 8] = {};
    // Only the entries `passed` marks are read: the rest stay as they are.
    SectorData first[RecordValues];
};

}  // namespace quendarix

#endif  // QUENDARIX_IMAGE_SECTOR_FINDER_H

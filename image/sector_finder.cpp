#include "sector_finder.h"

#include <cstring>

namespace quendarix {

namespace {

constexpr int IdC = SectorIdOffset;
constexpr int IdH = SectorIdOffset + 1;
constexpr int IdR = SectorIdOffset + 2;
constexpr int IdN = SectorIdOffset + 3;

using detail::IdKey;

// The slot a key's probe starts at: Fibonacci hashing spreads the IDs of a
// track, which differ in R alone, over the table.
int HomeSlot(std::uint32_t key) {
    constexpr std::uint32_t Golden = 2654435769u;
    return static_cast<int>((key * Golden) >> (32 - detail::SectorMemo::SlotBits));
}

int NextSlot(int slot) {
    return (slot + 1) & (detail::SectorMemo::Slots - 1);
}

// The slot holding `key`, or the free slot where it would go.
int Probe(const detail::SectorMemo& memo, std::uint32_t key) {
    int slot = HomeSlot(key);
    while (memo.stamps[slot] == memo.stamp && memo.ids[slot] != key) {
        slot = NextSlot(slot);
    }
    return slot;
}

bool InUse(const detail::SectorMemo& memo, int slot) {
    return memo.stamps[slot] == memo.stamp;
}

}  // namespace

// A new stamp frees every slot at once; only when the stamps wrap round are
// they cleared.
void SectorFinder::StartMemo(std::int64_t trackStart) noexcept {
    memo.start = trackStart;
    memo.next = trackStart;
    memo.index = 0;
    memo.finished = false;
    memo.full = false;
    memo.entries = 0;
    if (++memo.stamp == 0) {
        std::memset(memo.stamps, 0, sizeof memo.stamps);
        memo.stamp = 1;
    }
}

bool SectorFinder::Recall(std::uint32_t key, SectorData* data) const noexcept {
    const int slot = Probe(memo, key);
    if (!InUse(memo, slot)) {
        return false;
    }
    *data = SectorData{memo.dataOffsets[slot], memo.dataSizes[slot], memo.statuses[slot]};
    return true;
}

// Walks on from where the memo stands, adding the first record of each ID
// it passes, until it adds `key`, the walk ends, or the memo is full (the
// memo then stops before the record it could not add).
bool SectorFinder::WalkOn(std::uint32_t key, SectorData* data) noexcept {
    TrackWalk onward(window, memo.next, memo.index);
    Record record{};
    // A record with the ID of the one before it is no first: long runs of
    // one ID (blank or filler records) cost no probe.
    bool seen = false;
    std::uint32_t previous = 0;
    for (;;) {
        const std::int64_t at = onward.NextOffset();
        const int index = onward.Index();
        if (!onward.Next(&record)) {
            // A walk cut short by a read error or the end of the file may
            // go further another time: that end is not kept.
            cutShort = onward.CutShort();
            if (cutShort) {
                memo.start = -1;
            }
            memo.finished = true;
            return false;
        }
        const std::uint32_t stored = IdKey(record.header + SectorIdOffset);
        if (seen && stored == previous) {
            continue;
        }
        seen = true;
        previous = stored;
        const int slot = Probe(memo, stored);
        if (InUse(memo, slot)) {
            continue;
        }
        if (memo.entries == detail::SectorMemo::MaxEntries) {
            memo.full = true;
            memo.next = at;
            memo.index = index;
            return false;
        }
        memo.stamps[slot] = memo.stamp;
        memo.ids[slot] = stored;
        memo.dataOffsets[slot] = record.dataOffset;
        memo.dataSizes[slot] = static_cast<std::uint16_t>(record.dataSize);
        memo.statuses[slot] = record.header[SectorStatusOffset];
        ++memo.entries;
        if (stored == key) {
            memo.next = onward.NextOffset();
            memo.index = onward.Index();
            memo.finished = onward.Finished();
            *data =
                SectorData{record.dataOffset, record.dataSize, record.header[SectorStatusOffset]};
            return true;
        }
    }
}

void SectorFinder::StartTrack(std::int64_t trackStart, const std::uint8_t* id) noexcept {
    walk = TrackWalk(window, memo.next, memo.index);
    started = true;
    start = trackStart;
    c = id[IdC];
    h = id[IdH];
    n = id[IdN];
    std::memset(passed, 0, sizeof passed);
}

// Beyond a full memo: an ID it does not hold first appears at or after the
// record where it stopped.
bool SectorFinder::FindBeyondMemo(std::int64_t trackStart, const std::uint8_t* id,
                                  SectorData* data) noexcept {
    if (!started || trackStart != start || id[IdC] != c || id[IdH] != h || id[IdN] != n) {
        StartTrack(trackStart, id);
    }
    const int wanted = id[IdR];
    Record record{};
    while (!Passed(wanted) && walk.Next(&record)) {
        const std::uint8_t* stored = record.header + SectorIdOffset;
        const int r = stored[IdR];
        if (stored[IdC] == c && stored[IdH] == h && stored[IdN] == n && !Passed(r)) {
            passed[r / 8] = static_cast<std::uint8_t>(passed[r / 8] | (1u << (r % 8)));
            first[r] =
                SectorData{record.dataOffset, record.dataSize, record.header[SectorStatusOffset]};
        }
    }
    if (!Passed(wanted)) {
        cutShort = walk.CutShort();
        return false;
    }
    *data = first[wanted];
    return true;
}

// The longest track indexed: read in one block, it leaves the window room.
constexpr int MaxIndexedExtent = FileWindow::WindowSize / 2;

// The track's first records, walked from its start once. Returns whether a
// read failed in the walk (and not before it): the failure is the call's
// only where the sector sought lies beyond what the walk reached.
bool SectorFinder::IndexTrack(int track, std::int64_t trackStart, int extent) noexcept {
    const bool failedBefore = window.Failed();
    const int firstRead = extent < SectorHeaderSize ? SectorHeaderSize : extent;
    TrackWalk onward(window, trackStart, 0, firstRead);
    Record record{};
    int count = 0;
    auto& entries = indexed.entries[track];
    while (count < detail::TrackIndex::Records && onward.Next(&record)) {
        entries[count] = detail::TrackIndex::Entry{
            IdKey(record.header + SectorIdOffset), static_cast<std::uint32_t>(record.dataOffset),
            static_cast<std::uint16_t>(record.dataSize), record.header[SectorStatusOffset]};
        ++count;
    }
    indexed.counts[track] = static_cast<std::uint8_t>(count);
    const bool whole = onward.Finished() && !onward.CutShort() && !window.Failed();
    indexed.states[track] = whole ? detail::TrackIndex::Whole : detail::TrackIndex::Partial;
    return !failedBefore && window.Failed();
}

SectorFinder::Indexed SectorFinder::Look(int track, std::uint32_t key,
                                         SectorData* data) const noexcept {
    const detail::TrackIndex::Entry* entry = nullptr;
    switch (indexed.Find(track, key, &entry)) {
        case detail::TrackIndex::Look::Found:
            *data = SectorData{entry->dataOffset, entry->dataSize, entry->status};
            return Indexed::Found;
        case detail::TrackIndex::Look::NotThere:
            return Indexed::NotThere;
        case detail::TrackIndex::Look::Unknown:
            break;
    }
    return Indexed::Unknown;
}

bool SectorFinder::Find(int track, std::int64_t trackStart, int extent, const std::uint8_t* id,
                        SectorData* data) noexcept {
    cutShort = false;
    const std::uint32_t key = IdKey(id);
    if (track >= 0 && track < MaxTracks) {
        // A track is indexed where its bytes come in one block, which the
        // window then holds: reading its sectors in stored order costs no
        // read more than before. Longer tracks are left to the walks.
        bool failed = false;
        if (indexed.states[track] == detail::TrackIndex::Unknown && extent != LeaveUnindexed) {
            if (extent > 0 && extent <= MaxIndexedExtent) {
                failed = IndexTrack(track, trackStart, extent);
            } else {
                indexed.states[track] = detail::TrackIndex::Unindexed;
            }
        }
        switch (Look(track, key, data)) {
            case Indexed::Found:
                if (failed) {
                    window.ForgetFailure();
                }
                return true;
            case Indexed::NotThere:
                return false;
            case Indexed::Unknown:
                if (failed) {
                    // The walk to the sector was cut short by the failure.
                    cutShort = true;
                    return false;
                }
                break;
        }
    }
    if (memo.start != trackStart) {
        StartMemo(trackStart);
        started = false;
    }
    if (Recall(key, data)) {
        return true;
    }
    if (!memo.finished && !memo.full && WalkOn(key, data)) {
        return true;
    }
    if (memo.finished) {
        return false;
    }
    return FindBeyondMemo(trackStart, id, data);
}

}  // namespace quendarix

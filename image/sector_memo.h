// SectorMemo: what walks from one track's first record found, kept between
// the reader's calls.
//
// Internal: it is declared here only because the reader's object holds one.
// It is not part of the library's interface, is not exported from a shared
// build, and may change in any release; use D88Reader.
//
// Track entries may share records: on a damaged or hostile image every
// track can start at one long chain. The memo keeps, for the last track start
// walked, the first record carrying each ID the walk has passed and where
// the walk stands, so a later search from the same start goes on from there
// instead of walking the chain again. Its size is fixed: when its table is
// full, a search for an ID it does not hold walks on from where the memo
// stops knowing.
#ifndef QUENDARIX_SECTOR_MEMO_H
#define QUENDARIX_SECTOR_MEMO_H

#include <cstdint>

namespace quendarix {
namespace detail {

struct SectorMemo {
    // Open addressing over a power of two of slots, filled to three quarters
    // at most, so a probe ends soon.
    static constexpr int SlotBits = 9;
    static constexpr int Slots = 1 << SlotBits;
    static constexpr int MaxEntries = Slots / 4 * 3;

    // The track start the memo is about; -1 for none.
    std::int64_t start = -1;
    // Where the walk stands: the next header, its index in the track, and
    // whether the walk reached the track's end (one cut short by the end of
    // the file or a read error is not kept: it may go further another time).
    std::int64_t next = 0;
    std::int32_t index = 0;
    bool finished = false;
    // No ID the walk passes from here on can be added.
    bool full = false;
    std::int32_t entries = 0;
    // A slot is in use when its stamp is the memo's: forgetting is a new
    // stamp, not a clearing of every slot.
    std::uint32_t stamp = 0;
    std::uint32_t stamps[Slots] = {};
    std::uint32_t ids[Slots] = {};
    std::int64_t dataOffsets[Slots] = {};
    std::uint16_t dataSizes[Slots] = {};
    std::uint8_t statuses[Slots] = {};
};

}  // namespace detail
}  // namespace quendarix

#endif  // QUENDARIX_SECTOR_MEMO_H

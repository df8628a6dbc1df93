// How many entries of a disk's track table are entries: the table ends where
// its first track begins. A table of 160 entries (the first track at 0x2A0)
// holds the first record where a full table's last entries would be, so the
// "entries" from there on are bytes of that record, not offsets.
#ifndef QUENDARIX_IMAGE_TRACK_TABLE_H
#define QUENDARIX_IMAGE_TRACK_TABLE_H

#include <cstdint>

namespace quendarix {

// The entries of the 164 that lie before the lowest entry that points past
// the header's first fields.
int TrackTableEntries(const std::int32_t* entries) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_IMAGE_TRACK_TABLE_H

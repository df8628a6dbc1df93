#include "track_walk.h"

#include <quendarix/d88_layout.h>

namespace quendarix {

namespace {

// The walk stops after the header whose sector count says that it is the
// last record of its track, or that the walk is already past it.
bool IsLastRecord(int index, int sectorCount) {
    return index >= sectorCount - 1;
}

}  // namespace

bool TrackWalk::Next(Record* record) noexcept {
    if (finished) {
        return false;
    }
    const std::uint8_t* header = next <= MaxFileOffset - SectorHeaderSize + 1
                                     ? window->Fetch(next, SectorHeaderSize)
                                     : nullptr;
    const int sectorCount = header != nullptr ? ReadLe16(header + SectorCountOffset) : 0;
    if (sectorCount == 0) {
        finished = true;
        cutShort = header == nullptr;
        return false;
    }
    record->header = header;
    record->dataSize = ReadLe16(header + SectorDataSizeOffset);
    record->dataOffset = next + SectorHeaderSize;
    next = record->dataOffset + record->dataSize;
    finished = IsLastRecord(index, sectorCount);
    ++index;
    return true;
}

}  // namespace quendarix

// TrackWalk: the sector records of a track in stored order, from its first.
#ifndef QUENDARIX_IMAGE_TRACK_WALK_H
#define QUENDARIX_IMAGE_TRACK_WALK_H

#include <cstdint>

#include <quendarix/d88_layout.h>

#include "file_window.h"

namespace quendarix {

// A sector record as a walk sees it: its 16 header bytes, valid until the
// walk moves on, and where and how long its data are.
struct Record {
    const std::uint8_t* header;
    int dataSize;
    std::int64_t dataOffset;
};

// The walk ends at a header whose sector count is 0 (an unusable track),
// after the header whose count marks it as the last record of its track, at
// a header cut short by the end of the file or by a read error, and at the
// largest file offset the reader handles. Counts that disagree from header to
// header cannot carry it on: it never goes beyond the count of the header it
// stands on, so no walk visits more than 65535 headers.
class TrackWalk {
public:
    // A walk from the track's first record at `at`, or one that goes on at
    // the header at `at`, the track's record `recordIndex`.
    // firstRead: how much the window reads where it jumps to the track's
    // first record.
    TrackWalk(FileWindow& source, std::int64_t at, int recordIndex = 0,
              int firstRead = FileWindow::TrackStartReadSize) noexcept
        : window(&source), next(at), index(recordIndex), startRead(firstRead) {}

    // Moves to the next record; false when the walk is over. Inline: it is
    // the loop every search and listing turns in, once per header.
    bool Next(Record* record) noexcept {
        if (finished) {
            return false;
        }
        const std::uint8_t* header =
            next <= MaxFileOffset - SectorHeaderSize + 1
                ? window->Fetch(next, SectorHeaderSize,
                                index == 0 ? startRead : FileWindow::JumpReadSize)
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

    // Walks past `count` records; false when the track holds fewer.
    bool Skip(int count) noexcept {
        Record record{};
        for (int i = 0; i < count; ++i) {
            if (!Next(&record)) {
                return false;
            }
        }
        return true;
    }

    // Whether the walk ended at a header it could not fetch: the end of the
    // file, a read error, or the largest offset the reader handles.
    bool CutShort() const noexcept { return cutShort; }

    // Where the walk goes on: the next header and its index in the track;
    // Finished once the walk is over.
    std::int64_t NextOffset() const noexcept { return next; }
    int Index() const noexcept { return index; }
    bool Finished() const noexcept { return finished; }

private:
    // The walk stops after the header whose sector count says that it is the
    // last record of its track, or that the walk is already past it.
    static bool IsLastRecord(int index, int sectorCount) noexcept {
        return index >= sectorCount - 1;
    }

    FileWindow* window;
    std::int64_t next;
    int index = 0;
    int startRead = FileWindow::TrackStartReadSize;
    bool finished = false;
    bool cutShort = false;
};

}  // namespace quendarix

#endif  // QUENDARIX_IMAGE_TRACK_WALK_H

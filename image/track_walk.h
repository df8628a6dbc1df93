// TrackWalk: the sector records of a track in stored order, from its first.
#ifndef QUENDARIX_IMAGE_TRACK_WALK_H
#define QUENDARIX_IMAGE_TRACK_WALK_H

#include <cstdint>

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
    TrackWalk(FileWindow& source, std::int64_t trackStart) noexcept
        : window(&source), next(trackStart) {}

    // Moves to the next record; false when the walk is over.
    bool Next(Record* record) noexcept;

    // Whether the walk ended at a header it could not fetch: the end of the
    // file, a read error, or the largest offset the reader handles.
    bool CutShort() const noexcept { return cutShort; }

private:
    FileWindow* window;
    std::int64_t next;
    int index = 0;
    bool finished = false;
    bool cutShort = false;
};

}  // namespace quendarix

#endif  // QUENDARIX_IMAGE_TRACK_WALK_H

#include "file_window.h"

#include <cstring>

namespace quendarix {

// An offset inside the window (a header that straddles its end), at its end,
// or less than a read's size (or ShortGap) beyond it continues the reading:
// the block grows by a read twice as large as the last, up to WindowSize, and
// slides (keeping KeptBehind bytes before offset) only when it has no room
// left. So walks that start again at a track the window holds, call after
// call, read nothing, and a walk over records of up to a few KiB reads on.
// Anywhere else (a jump to another track, or over a larger record) the
// window jumps and reads a small block there: a walk pays for each header it
// visits, not for the data it skips.
//
// A block that runs into a spot that cannot be read brings the bytes before
// it. A read error is the caller's only when the bytes it needs cannot be
// read: if the block fails short of them, just those bytes are read again
// (some disks fail a whole request for one bad sector; where the block failed
// in bytes the walk skips, the window starts again at the needed ones), and a
// failure of the read ahead alone is dropped.
void FileWindow::MoveTo(std::int64_t offset, int needed, int jumpRead) noexcept {
    const std::int64_t end = held.start + held.length;
    const int gap = held.readSize > ShortGap ? held.readSize : ShortGap;
    bool continuing = held.length > 0 && offset >= held.start && offset - end < gap;
    if (continuing) {
        held.readSize = held.readSize < WindowSize / 2 ? 2 * held.readSize : WindowSize;
        const int wanted = needed > held.readSize ? needed : held.readSize;
        if (offset + wanted - held.start > WindowSize) {
            // Up to a track's worth before offset stays, so that the next
            // walk from the start of this track finds it still there.
            std::int64_t from = offset - KeptBehind > held.start ? offset - KeptBehind : held.start;
            from = from < end ? from : end;
            const int kept = static_cast<int>(end - from);
            std::memmove(held.bytes, held.bytes + (from - held.start),
                         static_cast<std::size_t>(kept));
            held.start = from;
            held.length = kept;
        }
        // The bytes a walk skipped to reach offset are read with it, when
        // they fit.
        continuing = offset + needed - held.start <= WindowSize;
    }
    if (!continuing) {
        held.readSize = jumpRead;
        held.start = offset;
        held.length = 0;
    }
    const std::int64_t missing = offset + needed - (held.start + held.length);
    int count = WindowSize - held.length < held.readSize ? WindowSize - held.length : held.readSize;
    if (count < missing) {
        count = static_cast<int>(missing);
    }
    const bool failedBefore = file.Error() != 0;
    const int got = file.ReadAt(held.start + held.length, held.bytes + held.length, count);
    if (got > 0) {
        held.length += got;
    }
    if (failedBefore || file.Error() == 0) {
        return;
    }
    file.ClearError();
    if (held.start + held.length < offset) {
        // The block failed in bytes the walk skips: read just the needed ones.
        held.start = offset;
        held.length = 0;
        held.readSize = JumpReadSize;
    }
    const std::int64_t stillMissing = offset + needed - (held.start + held.length);
    if (stillMissing > 0) {
        const int more = file.ReadAt(held.start + held.length, held.bytes + held.length,
                                     static_cast<int>(stillMissing));
        if (more > 0) {
            held.length += more;
        }
    }
}

int FileWindow::CopyHeld(std::int64_t offset, std::uint8_t* buffer, int count) const noexcept {
    const std::int64_t end = held.start + held.length;
    if (held.length <= 0 || offset < held.start || offset >= end) {
        return 0;
    }
    const int copied = end - offset < count ? static_cast<int>(end - offset) : count;
    std::memcpy(buffer, held.bytes + (offset - held.start), static_cast<std::size_t>(copied));
    return copied;
}

// An image in memory is copied from where it lies. From a file, data that
// end a little beyond the window are read with the records after them, into
// the window, for the walks that follow; longer data go straight into
// buffer and leave the window as it is.
int FileWindow::CopyOut(std::int64_t offset, std::uint8_t* buffer, int count) noexcept {
    if (offset >= limit) {
        return 0;
    }
    if (limit - offset < count) {
        count = static_cast<int>(limit - offset);
    }
    if (file.MemoryBytes() != nullptr) {
        const int got = file.ReadAt(offset, buffer, count);
        return got > 0 ? got : 0;
    }
    int copied = CopyHeld(offset, buffer, count);
    if (copied == count) {
        return count;
    }
    const std::int64_t rest = offset + copied;
    if (count - copied <= JumpReadSize && held.length > 0 && rest == held.start + held.length) {
        MoveTo(rest, count - copied);
        return copied + CopyHeld(rest, buffer + copied, count - copied);
    }
    const int got = file.ReadAt(rest, buffer + copied, count - copied);
    return got > 0 ? copied + got : copied;
}

}  // namespace quendarix

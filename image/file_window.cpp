#include "file_window.h"

#include <cstring>

namespace quendarix {

// An offset inside the window (a header that straddles its end) or right at
// its end continues the reading: the kept bytes move to the front and the
// block doubles. Anywhere else the window has jumped and reads a small block.
//
// A block that runs into a spot that cannot be read brings the bytes before
// it. A read error is the caller's only when the bytes it needs cannot be
// read: if the block fails short of them, just those bytes are read again
// (some disks fail a whole request for one bad sector), and a failure of the
// read ahead alone is dropped.
void FileWindow::MoveTo(std::int64_t offset, int needed) noexcept {
    const std::int64_t end = held.start + held.length;
    int kept = 0;
    if (held.length > 0 && offset >= held.start && offset <= end) {
        kept = static_cast<int>(end - offset);
        std::memmove(held.bytes, held.bytes + (offset - held.start),
                     static_cast<std::size_t>(kept));
        held.readSize = held.readSize < WindowSize / 2 ? 2 * held.readSize : WindowSize;
        held.readSize = held.readSize < JumpReadSize ? JumpReadSize : held.readSize;
    } else {
        held.readSize = JumpReadSize;
    }
    held.start = offset;
    held.length = kept;
    const bool failedBefore = file.Error() != 0;
    const int got = file.ReadAt(offset + kept, held.bytes + kept, held.readSize - kept);
    if (got > 0) {
        held.length += got;
    }
    if (failedBefore || file.Error() == 0) {
        return;
    }
    file.ClearError();
    if (held.length < needed) {
        const int more =
            file.ReadAt(offset + held.length, held.bytes + held.length, needed - held.length);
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

// Data that end a little beyond the window are read with the records after
// them, into the window, for the walks that follow; longer data go straight
// into buffer and leave the window as it is.
int FileWindow::CopyOut(std::int64_t offset, std::uint8_t* buffer, int count) noexcept {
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

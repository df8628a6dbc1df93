// FileWindow: reading the image file through the reader's FileBlock. Headers
// are parsed where they lie in the block, so a walk costs no system call per
// record, and the walks of one run, or of calls one after another, share it,
// so a track that lies inside it is read once.
#ifndef QUENDARIX_IMAGE_FILE_WINDOW_H
#define QUENDARIX_IMAGE_FILE_WINDOW_H

#include <cstdint>

#include "image_file.h"

namespace quendarix {

class FileWindow {
public:
    // The largest block: several tracks of common formats.
    static constexpr int WindowSize = detail::FileBlock::Size;
    // The block read where the window jumps to: a header and the start of its
    // data. Reading on from there doubles the block up to WindowSize, so a
    // walk through small records reads large blocks, while one that jumps
    // over large records pays for each header, not for the bytes it skips.
    static constexpr int JumpReadSize = 1024;
    // A gap this much shorter beyond the window's end is read through, not
    // jumped over: copying a few KiB costs less than a read call of its
    // own, so a walk over records of up to about 4 KiB reads on in large
    // blocks as one over smaller records does.
    static constexpr int ShortGap = 4096;
    // The block read where a walk starts a track: a track of common formats
    // (16 records of 256 bytes, 26 of 256, 8 of 1024) in one read.
    static constexpr int TrackStartReadSize = 8192;
    // What a sliding window keeps before the offset it slides for: more than
    // a track of common formats (16 records of 256 bytes and their headers).
    static constexpr int KeptBehind = WindowSize / 4;

    // limit: the end of the selected disk. No byte at or beyond it is handed
    // out, as if the file ended there.
    FileWindow(detail::ImageFile& image, detail::FileBlock& block, std::int64_t end) noexcept
        : file(image), held(block), limit(end) {}

    // The count bytes at offset (count at most JumpReadSize), or null when
    // the disk or the file ends before them, or the file cannot be read (the
    // file keeps the error).
    // The bytes stay valid until the next call.
    // jumpRead: how much to read where the window jumps there.
    const std::uint8_t* Fetch(std::int64_t offset, int count,
                              int jumpRead = JumpReadSize) noexcept {
        if (offset + count > limit) {
            return nullptr;
        }
        if (const std::uint8_t* memory = file.MemoryBytes()) {
            // An image in memory is read where it lies, not copied.
            return offset >= 0 && offset + count <= file.Size() ? memory + offset : nullptr;
        }
        if (held.length > 0 && offset >= held.start && offset + count <= held.start + held.length) {
            return held.bytes + (offset - held.start);
        }
        MoveTo(offset, count, jumpRead);
        return offset + count <= held.start + held.length ? held.bytes + (offset - held.start)
                                                          : nullptr;
    }

    // Copies count bytes from offset into buffer. Returns the number of bytes
    // copied, short at the end of the disk or the file, or on a read error;
    // after a short read nothing more is read.
    int CopyOut(std::int64_t offset, std::uint8_t* buffer, int count) noexcept;

    // Whether a read of the file has failed, and forgetting it: for reads
    // ahead of what a call asked, whose failure is not the call's.
    bool Failed() const noexcept { return file.Error() != 0; }
    void ForgetFailure() noexcept { file.ClearError(); }

private:
    // Makes the window hold the `needed` bytes at offset, reading on from
    // its end or jumping there; what is read beyond them is read ahead, and a
    // failure there costs nothing.
    void MoveTo(std::int64_t offset, int needed, int jumpRead = JumpReadSize) noexcept;
    // Copies what the window holds of the count bytes at offset, from the first.
    int CopyHeld(std::int64_t offset, std::uint8_t* buffer, int count) const noexcept;

    detail::ImageFile& file;
    detail::FileBlock& held;
    std::int64_t limit;
};

}  // namespace quendarix

#endif  // QUENDARIX_IMAGE_FILE_WINDOW_H

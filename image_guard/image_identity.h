// Which files are the image: the file the reader opened and, when that is a
// loop device (Linux), the file behind it; which files hold exactly its
// bytes, where an identity may lie; and which devices show or store it.
// Writing any of them would destroy the input.
#ifndef QUENDARIX_IMAGE_GUARD_IMAGE_IDENTITY_H
#define QUENDARIX_IMAGE_GUARD_IMAGE_IDENTITY_H

#include <quendarix/d88_reader.h>
#include <quendarix/file_identity.h>

#include "image_guard/image_content.h"
#include "platform/path_char.h"

namespace quendarix {

// What writing into a file would do to the image.
enum class ImageMatch {
    // Nothing: it is another file.
    Apart,
    // It is the image: the same file, the same device, or a loop device
    // whose backing file is the image.
    IsImage,
    // It holds exactly the image's bytes (the image seen through another
    // path, or a copy).
    HoldsImageBytes,
    // It is the block device whose file system stores the image.
    StoresImage,
};

struct ImageIdentity {
    FileIdentity file;
    // The loop device's backing file; kind Absent when there is none.
    FileIdentity backing;

    // The reader that holds the image open: its bytes are read through it.
    D88Reader* reader;

    bool Is(const FileIdentity& other) const noexcept {
        return other.kind != FileIdentity::Kind::Absent && (other == file || other == backing);
    }
    // Whether the image's size now is not its size at the open: someone
    // writes it while this run reads it, and what the run read may be
    // neither whole nor the image's. Returns 0 with *resized set, or the
    // errno value when the size cannot be asked.
    int CheckSize(bool* resized) const noexcept { return ImageSizeChanged(*reader, resized); }
    // Whether an open file with another identity holds the image's bytes.
    // Returns 0 with *same set, or the errno value when it cannot be told.
    int HeldBy(NativeFile other, bool* same) const noexcept {
        return FileHoldsImage(other, *reader, same);
    }
    // The same for the file a path leads to.
    template <typename Char>
    int HeldAt(const Char* path, bool* same) const noexcept {
        return PathHoldsImage(path, *reader, same);
    }
    // The same for a regular file of a size just read.
    int HeldAt(const char* path, std::int64_t size, bool* same) const noexcept {
        return SizedPathHoldsImage(path, size, *reader, same);
    }
#ifndef _WIN32
    // Whether the open block device `device` is the image (its own device,
    // or a loop device whose backing file is the image or the image's
    // backing file), stores it (the device of the image's file system), or
    // shows its bytes (a loop device over a view of it, another device over
    // the same file). Returns 0 with *match set, or the errno value when it
    // cannot be told (the device cannot be read).
    int JudgeDevice(NativeFile device, ImageMatch* match) const noexcept;
#endif
};

// The identities of the image that `reader` opened from path.
ImageIdentity IdentifyImage(const PathChar* path, D88Reader& reader) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_IMAGE_GUARD_IMAGE_IDENTITY_H

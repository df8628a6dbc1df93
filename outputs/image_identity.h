// Which files are the image: the file the reader opened and, when that is a
// loop device (Linux), the file behind it; and which files hold exactly its
// bytes, where an identity may lie. Writing any of them would destroy the
// input.
#ifndef QUENDARIX_OUTPUTS_IMAGE_IDENTITY_H
#define QUENDARIX_OUTPUTS_IMAGE_IDENTITY_H

#include <quendarix/d88_reader.h>
#include <quendarix/file_identity.h>

#include "image_content.h"
#include "interrupts.h"

namespace quendarix {

struct ImageIdentity {
    FileIdentity file;
    // The loop device's backing file; kind Absent when there is none.
    FileIdentity backing;

    // The reader that holds the image open: its bytes are read through it.
    D88Reader* reader;

    bool Is(const FileIdentity& other) const noexcept {
        return other.kind != FileIdentity::Kind::Absent && (other == file || other == backing);
    }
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
};

// The identities of the image that `reader` opened from path.
ImageIdentity IdentifyImage(const PathChar* path, D88Reader& reader) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_OUTPUTS_IMAGE_IDENTITY_H

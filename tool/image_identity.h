// Which files are the image: the file the reader opened and, when that is a
// loop device (Linux), the file behind it. Writing any of them would destroy
// the input.
#ifndef QUENDARIX_TOOL_IMAGE_IDENTITY_H
#define QUENDARIX_TOOL_IMAGE_IDENTITY_H

#include <quendarix/file_identity.h>

#include "interrupts.h"

namespace quendarix {

struct ImageIdentity {
    FileIdentity file;
    // The loop device's backing file; kind Absent when there is none.
    FileIdentity backing;

    bool Is(const FileIdentity& other) const noexcept {
        return other.kind != FileIdentity::Kind::Absent && (other == file || other == backing);
    }
};

// The identities of the image opened from path, whose open file is `opened`.
ImageIdentity IdentifyImage(const PathChar* path, const FileIdentity& opened) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_TOOL_IMAGE_IDENTITY_H

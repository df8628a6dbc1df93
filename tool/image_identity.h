// Which files are the image: the file the reader opened and, when that is a
// loop device (Linux), the file behind it; and which files look like it
// (the same size and times), where an identity may lie. Writing any of them
// would destroy the input.
#ifndef QUENDARIX_TOOL_IMAGE_IDENTITY_H
#define QUENDARIX_TOOL_IMAGE_IDENTITY_H

#include <quendarix/file_identity.h>

#include "fingerprint.h"
#include "interrupts.h"

namespace quendarix {

struct ImageIdentity {
    FileIdentity file;
    // The loop device's backing file; kind Absent when there is none.
    FileIdentity backing;

    // The image's size and times, when it is a regular file.
    FileFingerprint fingerprint;
    // The errno value when they could not be read, 0 otherwise.
    int fingerprintError;

    bool Is(const FileIdentity& other) const noexcept {
        return other.kind != FileIdentity::Kind::Absent && (other == file || other == backing);
    }
    // Whether a file with another identity may still be the image.
    bool Resembles(const FileFingerprint& other) const noexcept {
        return SameFingerprint(fingerprint, other);
    }
};

// The identities of the image opened from path, whose open file is `opened`.
ImageIdentity IdentifyImage(const PathChar* path, const FileIdentity& opened) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_TOOL_IMAGE_IDENTITY_H

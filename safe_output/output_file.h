// Putting an output in place: the data go to a new temporary file in the
// current directory, which then takes the output's name in one step. Nothing
// is ever opened through an output name while it can be avoided, so a link's
// target and a file's other names are never touched, and on any failure the
// earlier file of that name stays exactly as it was.
#ifndef QUENDARIX_SAFE_OUTPUT_OUTPUT_FILE_H
#define QUENDARIX_SAFE_OUTPUT_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>

#include <quendarix/file_identity.h>

#include "image_guard/image_identity.h"
#include "safe_output/interrupts.h"

namespace quendarix {

struct OutputOutcome {
    enum Kind {
        // The name now holds the new file.
        Replaced,
        // A system call failed (error); the name is as it was.
        Failed,
        // No temporary file could be made in the current directory (error);
        // the name is as it was.
        NoTemporary,
        // Just before it was put in place the name turned out to be the
        // image; the name is as it was.
        IsImage,
        // Just before it was put in place the name's identity could not be
        // read (error); the name is as it was.
        IdentityUnknown,
        // The name holds the new file, but the earlier file it displaced
        // could not be removed (error) and stays as `leftover`.
        ReplacedEarlierKept,
        // Just before it was put in place the name turned out to hold a
        // file with exactly the image's bytes (the image seen through
        // another path, or a copy); the name is as it was.
        HoldsImageBytes,
        // Written in place (the folder takes no new file) and failed after
        // its first byte changed (error): the earlier contents are lost.
        LeftIncomplete,
        // The earlier file's access list or extended attributes could not
        // be given to the new one (error); the name is as it was.
        AttributesNotCarried,
        // Windows: the folder (a case-sensitive one) holds another entry
        // whose name differs from the output's only in letter case, which
        // the system's renames cannot tell apart; both are left as they
        // were.
        NameHasCaseTwin,
        // Windows: the earlier file was moved aside, the new one could not
        // take the name (error), and the earlier one could not have it back:
        // it stays as `leftover`.
        EarlierSetAside,
        // Windows: the name is a link to a folder, which the system would
        // not let a file replace (error); the name is as it was.
        LinkToFolder,
        // Windows: the name is a FIFO or a device node (a Unix one under
        // wine), which the system would not let a file replace (error); the
        // name is as it was.
        SpecialFile,
        // The image changed size since the open: someone writes it while
        // the run reads it; the name is as it was.
        ImageResized,
        // The name is a device node, which an output never replaces (on
        // Windows: SpecialFile); the name is as it was.
        DeviceNode,
    };
    Kind kind;
    int error;
    PathChar leftover[MaxTemporaryName];
    // An output that was not put in place whose temporary file could not be
    // removed: the errno value, with its name in `leftover`; 0 otherwise.
    int leftoverError = 0;
};

// Whether the file that name leads to, if any, is the image. Returns 0 when
// it is not (nothing of that name exists, a dangling link included), 1 when
// it is, 2 when it has another identity but exactly the image's bytes, or
// -1 with *error set when its identity or its bytes cannot be read.
int OutputIsImage(const char* name, const ImageIdentity& image, int* error) noexcept;

// Whether the image still has the size it had at the open: kind Replaced
// when it has, ImageResized when it has not, IdentityUnknown (error) when
// its size cannot be asked. Every place that is about to put an output in
// place asks first.
OutputOutcome CheckImageSize(const ImageIdentity& image) noexcept;

// Replaces the file of that name with a new one holding size bytes of data,
// with the permission bits of the regular file it replaces. An existing file
// the user may not write is left alone and reported as opening it for
// writing would report it; a symbolic link, hard link, FIFO or socket of that
// name is replaced, a device node is left alone. Nothing is written once the
// image has changed size since the open, nor where its size cannot be
// asked. Where the folder refuses new files but the output is a
// writable regular file with no other name, it is written in place.
OutputOutcome ReplaceOutput(const char* name, const std::uint8_t* data, std::size_t size,
                            const ImageIdentity& image) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_SAFE_OUTPUT_OUTPUT_FILE_H

// Putting an output in place: the data go to a new temporary file in the
// current directory, created exclusively, which then replaces the output's
// name in one rename. Nothing is ever opened through an output name, so a
// link's target and a file's other names are never touched, and on any
// failure the earlier file of that name stays exactly as it was.
#ifndef QUENDARIX_TOOL_OUTPUT_FILE_H
#define QUENDARIX_TOOL_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>

#include <quendarix/file_identity.h>

namespace quendarix {

struct OutputOutcome {
    enum Kind {
        // The name now holds the new file.
        Replaced,
        // A system call failed (error); the name is as it was.
        Failed,
        // Just before the rename the name turned out to be the image.
        IsImage,
        // Just before the rename the name's identity could not be read (error).
        IdentityUnknown,
    };
    Kind kind;
    int error;
};

// Whether the file that name leads to, if any, is the image. Returns 0 when
// it is not (nothing of that name exists, a dangling link included), 1 when
// it is, or -1 with *error set when its identity cannot be read.
int OutputIsImage(const char* name, const FileIdentity& image, int* error) noexcept;

// Replaces the file of that name with a new one holding size bytes of data.
// An existing file the user may not write is left alone and reported as
// opening it for writing would report it; a symbolic link, hard link, FIFO or
// socket of that name is replaced.
OutputOutcome ReplaceOutput(const char* name, const std::uint8_t* data, std::size_t size,
                            const FileIdentity& image) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_TOOL_OUTPUT_FILE_H

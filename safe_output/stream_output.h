// An output that the user names as a stream: a name that leads to a
// character device, a FIFO or a block device is written into, as cp and tee
// write into it, never replaced by a regular file. A FIFO with no reader and
// a socket are refused at once; a device that is, stores or shows the image
// is refused as an output that is the image would be.
#ifndef QUENDARIX_SAFE_OUTPUT_STREAM_OUTPUT_H
#define QUENDARIX_SAFE_OUTPUT_STREAM_OUTPUT_H

#include <cstddef>
#include <cstdint>

#include "image_guard/image_identity.h"
#include "platform/write_all.h"

namespace quendarix {

struct StreamOutput {
    enum Kind {
        // The name leads to no stream (nothing, a regular file, a folder):
        // it is an output to put in place as a file.
        NotAStream,
        // Open for writing in `file`, which the caller writes and closes.
        Opened,
        // A FIFO that no one reads; left as it was.
        NoReader,
        // A socket, which cannot be opened as a file; left as it was.
        Socket,
        // The stream is the image, stores it or shows its bytes (`match`).
        Image,
        // Whether it is the image cannot be told (error).
        IdentityUnknown,
        // It cannot be opened for writing (error).
        Failed,
    };
    Kind kind = NotAStream;
    int error = 0;
    ImageMatch match = ImageMatch::Apart;
    NativeFile file = NoNativeFile();
};

// Opens the stream that `name` leads to, links followed, without blocking
// on a FIFO, and judges it against the image.
StreamOutput OpenStreamOutput(const char* name, const ImageIdentity& image) noexcept;

// Writes size bytes of data into the opened stream and closes it. Returns
// 0, or the errno value of the first failure.
int WriteStreamOutput(StreamOutput& stream, const std::uint8_t* data, std::size_t size) noexcept;

// Closes an opened stream that is not written.
void CloseStreamOutput(StreamOutput& stream) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_SAFE_OUTPUT_STREAM_OUTPUT_H

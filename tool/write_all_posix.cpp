/*
 * Writes a whole block through write(2), resuming after partial writes and returning an errno
 * value on failure.
 */
#include <unistd.h>

#include <cerrno>

#include "write_all.h"

namespace quendarix {

int WriteAll(NativeFile file, const void* data, std::size_t size) noexcept {
    const char* bytes = static_cast<const char*>(data);
    int interrupted = 0;
    while (size > 0) {
        const ssize_t written = ::write(file, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<std::size_t>(written);
            // Progress clears the count, so only an unbroken run of MaxInterruptedWrites
            // interruptions is returned as EINTR.
            interrupted = 0;
        } else if (written == 0) {
            return EIO;
        } else if (errno != EINTR || ++interrupted >= MaxInterruptedWrites) {
            return errno;
        }
    }
    return 0;
}

}  // namespace quendarix

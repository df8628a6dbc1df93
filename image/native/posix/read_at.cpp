// Reading by position on POSIX systems: pread(2).
#include <unistd.h>

#include <cerrno>

#include "read_at.h"

namespace quendarix {

namespace {

// A read interrupted this often in a row without a byte gives up: a signal
// that keeps coming must not hold the program for ever.
constexpr int MaxInterruptedTries = 100;

}  // namespace

int ReadAt(ReadHandle file, std::int64_t offset, std::uint8_t* buffer, int count,
           int* error) noexcept {
    *error = 0;
    int done = 0;
    int interrupted = 0;
    while (done < count) {
        const ssize_t got = ::pread(file, buffer + done, static_cast<size_t>(count - done),
                                    static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<int>(got);
            interrupted = 0;
        } else if (got == 0) {
            break;
        } else if (errno != EINTR || ++interrupted >= MaxInterruptedTries) {
            *error = errno;
            return done > 0 ? done : -1;
        }
    }
    return done;
}

}  // namespace quendarix

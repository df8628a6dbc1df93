// Reading back a file by position, the same on every platform: the reader's
// own loop (read_at.h), with a read that an error cut short counted as
// failed, since a comparison needs all of the bytes or none.
#include "platform/readable_file.h"

#include "read_at.h"

namespace quendarix {

int ReadFileAt(NativeFile file, std::int64_t offset, std::uint8_t* buffer, int count,
               int* error) noexcept {
    int failed = 0;
    const int done = ReadAt(file, offset, buffer, count, &failed);
    if (failed != 0) {
        *error = failed;
        return -1;
    }
    return done;
}

}  // namespace quendarix

// Reading by position on Windows: ReadFile with the offset in an OVERLAPPED,
// which a handle opened without FILE_FLAG_OVERLAPPED reads synchronously.
#include <windows.h>

#include "read_at.h"
#include "windows_error.h"

namespace quendarix {

int ReadAt(ReadHandle file, std::int64_t offset, std::uint8_t* buffer, int count,
           int* error) noexcept {
    *error = 0;
    int done = 0;
    while (done < count) {
        const std::uint64_t at = static_cast<std::uint64_t>(offset + done);
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(file, buffer + done, static_cast<DWORD>(count - done), &got, &position)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) {
                break;
            }
            *error = ErrnoFromWindowsError(code);
            return done > 0 ? done : -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<int>(got);
    }
    return done;
}

}  // namespace quendarix

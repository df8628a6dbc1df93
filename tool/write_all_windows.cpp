/*
 * Writes a whole block through WriteFile, part by part, and returns a failure as an errno value.
 */
#include <windows.h>

#include <cerrno>

#include <quendarix/system_error.h>

#include "write_all.h"

namespace quendarix {

int WriteAll(NativeFile file, const void* data, std::size_t size) noexcept {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // The cap keeps the cast to DWORD from truncating: 2.5 GiB goes as 1, 1 and 0.5 GiB.
        const DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, part, &written, nullptr)) {
            return ErrnoFromWindowsError(GetLastError());
        }
        if (written == 0) {
            return EIO;
        }
        bytes += written;
        size -= written;
    }
    return 0;
}

}  // namespace quendarix

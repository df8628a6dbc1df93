// WriteAll for each platform: write(2) on POSIX, WriteFile on Windows. Both
// halves are a loop of a few lines, kept together as one idea.
#include "write_all.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>

#include "windows_error.h"
#else
#include <unistd.h>
#endif

namespace quendarix {

#ifdef _WIN32

// WriteFile takes at most a DWORD of bytes; larger blocks go in parts.
int WriteAll(NativeFile file, const void* data, std::size_t size) noexcept {
    constexpr std::size_t MaxPart = 0x40000000u;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD part = static_cast<DWORD>(size > MaxPart ? MaxPart : size);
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

#else

int WriteAll(NativeFile file, const void* data, std::size_t size) noexcept {
    const char* bytes = static_cast<const char*>(data);
    int interrupted = 0;
    while (size > 0) {
        const ssize_t written = ::write(file, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<std::size_t>(written);
            interrupted = 0;
        } else if (written == 0) {
            return EIO;
        } else if (errno != EINTR || ++interrupted >= MaxInterruptedWrites) {
            return errno;
        }
    }
    return 0;
}

#endif

}  // namespace quendarix

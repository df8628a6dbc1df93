// WriteAll for each platform: write(2) on POSIX, WriteFile on Windows. Both
// halves are a loop of a few lines, kept together as one idea.
#include "platform/write_all.h"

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
int WriteAll(NativeFile file, const void* data, std::size_t size, std::size_t* written) noexcept {
    constexpr std::size_t MaxPart = 0x40000000u;
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    int error = 0;
    while (done < size && error == 0) {
        const DWORD part = static_cast<DWORD>(size - done > MaxPart ? MaxPart : size - done);
        DWORD wrote = 0;
        if (!WriteFile(file, bytes + done, part, &wrote, nullptr)) {
            error = ErrnoFromWindowsError(GetLastError());
        } else if (wrote == 0) {
            error = EIO;
        }
        done += wrote;
    }
    if (written != nullptr) {
        *written = done;
    }
    return error;
}

#else

int WriteAll(NativeFile file, const void* data, std::size_t size, std::size_t* written) noexcept {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    int interrupted = 0;
    int error = 0;
    while (done < size && error == 0) {
        const ssize_t wrote = ::write(file, bytes + done, size - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
            interrupted = 0;
        } else if (wrote == 0) {
            error = EIO;
        } else if (errno != EINTR || ++interrupted >= MaxInterruptedWrites) {
            error = errno;
        }
    }
    if (written != nullptr) {
        *written = done;
    }
    return error;
}

#endif

}  // namespace quendarix

// Reading back files on POSIX systems: fstat(2), pread(2), and a write-only
// descriptor opened again for reading through /proc/self/fd on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "readable_file.h"

namespace quendarix {

namespace {

// O_NONBLOCK keeps the open of a FIFO without a writer from waiting, and O_NOCTTY keeps a terminal
// from becoming the controlling one.
constexpr int OpenForReading = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::int64_t SizeOf(const struct stat& status) {
    return S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : -1;
}

#ifdef __linux__
// Inode numbers are unique only within one device, so both are compared.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
#endif

}  // namespace

int RegularFileSize(int file, std::int64_t* size) noexcept {
    *size = -1;
    struct stat status;
    if (::fstat(file, &status) != 0) {
        return errno;
    }
    *size = SizeOf(status);
    return 0;
}

// A missing path is no failure: it gives 0 with the size left at -1.
int RegularPathSize(const char* path, std::int64_t* size) noexcept {
    *size = -1;
    struct stat status;
    if (::stat(path, &status) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    *size = SizeOf(status);
    return 0;
}

// The new open must be the same file: /proc names the descriptor's file,
// even one renamed or unlinked since.
int ReadableFile(int file, int* readable, bool* owned) noexcept {
    *readable = NoNativeFile();
    *owned = false;
    struct stat status;
    if (::fstat(file, &status) != 0) {
        return errno;
    }
    int error = EBADF;
#ifdef __linux__
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
    const int opened = ::open(path, OpenForReading);
    struct stat reopened;
    if (opened >= 0 && ::fstat(opened, &reopened) == 0 && SameFile(status, reopened)) {
        *readable = opened;
        *owned = true;
        return 0;
    }
    // ESTALE stands for a descriptor that opened but was not confirmed as the same file; otherwise
    // errno is still that of the failed open.
    error = opened >= 0 ? ESTALE : errno;
    if (opened >= 0) {
        ::close(opened);
    }
#endif
    // Falls back on the caller's own descriptor if it can be read; owned stays false, so that it
    // is not closed as a new one would be.
    const int flags = ::fcntl(file, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_WRONLY) {
        *readable = file;
        return 0;
    }
    return error;
}

int OpenReadable(const char* path, int* readable) noexcept {
    *readable = ::open(path, OpenForReading);
    return *readable >= 0 ? 0 : errno;
}

void CloseReadable(int readable) noexcept {
    ::close(readable);
}

// Uses pread(2), which leaves the descriptor's offset alone, and repeats until count bytes or the
// end of the file: with count 65536 and 40000 bytes left, it returns 40000.
int ReadFileAt(int file, std::int64_t offset, std::uint8_t* buffer, int count,
               int* error) noexcept {
    int done = 0;
    int interrupted = 0;
    while (done < count) {
        const ssize_t got = ::pread(file, buffer + done, static_cast<size_t>(count - done),
                                    static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<int>(got);
            // Only interruptions in a row count toward MaxInterruptedWrites; progress starts the
            // count again.
            interrupted = 0;
        } else if (got == 0) {
            break;
        } else if (errno != EINTR || ++interrupted >= MaxInterruptedWrites) {
            *error = errno;
            return -1;
        }
    }
    return done;
}

}  // namespace quendarix

// Reading back files on POSIX systems: fstat(2), pread(2), and a write-only
// descriptor opened again for reading through /proc/self/fd on Linux.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#ifdef __linux__
#include <linux/fs.h>
#endif

#include "platform/readable_file.h"

namespace quendarix {

namespace {

constexpr int OpenForReading = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::int64_t SizeOf(const struct stat& status) {
    return S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : -1;
}

#ifdef __linux__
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

int RegularFileStamp(int file, FileStamp* stamp, bool* regular) noexcept {
    *regular = false;
    struct stat status;
    if (::fstat(file, &status) != 0) {
        return errno;
    }
    constexpr std::int64_t Nano = 1000000000;
    *regular = S_ISREG(status.st_mode);
    stamp->volume = static_cast<std::uint64_t>(status.st_dev);
    stamp->file = static_cast<std::uint64_t>(status.st_ino);
    stamp->size = static_cast<std::int64_t>(status.st_size);
    stamp->modified =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * Nano + status.st_mtim.tv_nsec;
    return 0;
}

int BlockDeviceSize(int device, std::int64_t* size) noexcept {
    *size = -1;
#ifdef BLKGETSIZE64
    std::uint64_t bytes = 0;
    if (::ioctl(device, BLKGETSIZE64, &bytes) != 0) {
        return errno;
    }
    *size = static_cast<std::int64_t>(bytes);
    return 0;
#else
    static_cast<void>(device);
    return ENOTSUP;
#endif
}

int RegularPathSize(const char* path, std::int64_t* size) noexcept {
    *size = -1;
    struct stat status;
    if (::stat(path, &status) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    *size = SizeOf(status);
    return 0;
}

// A descriptor open for reading is read as it is (by position, which moves
// nothing); a write-only one is opened again for reading through /proc,
// which names the descriptor's file even when it was renamed or unlinked
// since, and the new open must be that same file.
int ReadableFile(int file, int* readable, bool* owned) noexcept {
    *readable = NoNativeFile();
    *owned = false;
    const int flags = ::fcntl(file, F_GETFL);
    if (flags < 0) {
        return errno;
    }
    if ((flags & O_ACCMODE) != O_WRONLY) {
        *readable = file;
        return 0;
    }
#ifdef __linux__
    struct stat status;
    if (::fstat(file, &status) != 0) {
        return errno;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
    const int opened = ::open(path, OpenForReading);
    if (opened < 0) {
        return errno;
    }
    struct stat reopened;
    if (::fstat(opened, &reopened) != 0 || !SameFile(status, reopened)) {
        ::close(opened);
        return ESTALE;
    }
    *readable = opened;
    *owned = true;
    return 0;
#else
    return EBADF;
#endif
}

int OpenReadable(const char* path, int* readable) noexcept {
    *readable = ::open(path, OpenForReading);
    return *readable >= 0 ? 0 : errno;
}

void CloseReadable(int readable) noexcept {
    ::close(readable);
}

}  // namespace quendarix

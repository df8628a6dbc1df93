// ImageFile's system half and IdentifyPath on POSIX systems: open(2)
// without blocking, fstat(2) for the file's type, identity and size, pread(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <quendarix/file_identity.h>
#include "image_file.h"
#include "read_at.h"

namespace quendarix {

namespace {

FileIdentity IdentityOf(const struct stat& status) {
    FileIdentity identity;
    if (S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode)) {
        identity.kind = FileIdentity::Kind::Device;
        identity.volume = static_cast<std::uint64_t>(status.st_rdev);
    } else {
        identity.kind = FileIdentity::Kind::Stored;
        identity.volume = static_cast<std::uint64_t>(status.st_dev);
        identity.file = static_cast<std::uint64_t>(status.st_ino);
    }
    return identity;
}

// Only what can be read by position is an image: a regular file, a block
// device, or a character device whose driver reads by position (/dev/null,
// /dev/zero; a terminal does not). A read of no bytes asks the driver without
// taking any. The error for the rest says why it cannot be read so.
int ReadableByPosition(int descriptor, const struct stat& status) {
    if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
        return 0;
    }
    if (S_ISCHR(status.st_mode)) {
        std::uint8_t none = 0;
        return ::pread(descriptor, &none, 0, 0) == 0 ? 0 : errno;
    }
    return S_ISDIR(status.st_mode) ? EISDIR : ESPIPE;
}

}  // namespace

int IdentifyPath(const char* path, FileIdentity* identity) noexcept {
    if (path == nullptr || identity == nullptr) {
        return EINVAL;
    }
    struct stat status;
    if (::stat(path, &status) != 0) {
        return errno;
    }
    *identity = IdentityOf(status);
    return 0;
}

namespace detail {

namespace {

// A regular file's size, or a block device's; -1 for what has none. Moving
// the descriptor's offset harms nothing: every read gives its position.
std::int64_t SizeOf(int descriptor, const struct stat& status) {
    if (S_ISREG(status.st_mode)) {
        return static_cast<std::int64_t>(status.st_size);
    }
    if (S_ISBLK(status.st_mode)) {
        const off_t end = ::lseek(descriptor, 0, SEEK_END);
        return end >= 0 ? static_cast<std::int64_t>(end) : -1;
    }
    return -1;
}

}  // namespace

// O_NONBLOCK keeps open(2) from waiting for a writer on a FIFO; it has no
// effect on reading the files and devices that are kept.
bool ImageFile::Open(const char* path) noexcept {
    Close();
    error = 0;
    if (path == nullptr) {
        error = EINVAL;
        return false;
    }
    const int opened = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) {
        error = errno;
        return false;
    }
    struct stat status;
    if (::fstat(opened, &status) != 0) {
        error = errno;
    } else {
        error = ReadableByPosition(opened, status);
    }
    if (error != 0) {
        ::close(opened);
        return false;
    }
    native = opened;
    size = SizeOf(opened, status);
    identity = IdentityOf(status);
    return true;
}

// The descriptor is released whatever close(2) reports, so it is never
// closed twice.
bool ImageFile::CloseNative() noexcept {
    const int closing = static_cast<int>(native);
    native = Closed;
    if (::close(closing) != 0) {
        error = errno;
        return false;
    }
    return true;
}

std::int64_t ImageFile::CurrentNativeSize() noexcept {
    const int descriptor = static_cast<int>(native);
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        error = errno;
        return -1;
    }
    return SizeOf(descriptor, status);
}

// A read that fails after part of its bytes hands those over: the count is
// short and the error is kept. Only a read that gets nothing fails with -1.
int ImageFile::ReadNative(std::int64_t offset, std::uint8_t* buffer, int count) noexcept {
    int failed = 0;
    const int done = quendarix::ReadAt(static_cast<int>(native), offset, buffer, count, &failed);
    if (failed != 0) {
        error = failed;
    }
    return done;
}

}  // namespace detail
}  // namespace quendarix

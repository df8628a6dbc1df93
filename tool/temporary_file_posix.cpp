#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "temporary_file.h"

namespace quendarix {

namespace {

// Permissions of a new output before the umask, as fopen gives them.
constexpr mode_t NewFileMode = 0666;

}  // namespace

// Only the name's own entry counts: links and special files are replaced,
// not written. A regular file the user may not write, or one on a read-only
// file system, is refused.
int CheckReplaceable(const char* name) noexcept {
    if (::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ||
        errno == ENOENT) {
        return 0;
    }
    return errno;
}

// A full disk or an I/O error may show only when the file is closed.
int CloseTemporary(TemporaryFile* temporary) noexcept {
    return ::close(temporary->file) == 0 ? 0 : errno;
}

namespace platform {

// O_EXCL never follows a link and never opens an existing file.
int CreateExclusive(const char* name, int attempt, TemporaryFile* temporary) noexcept {
    std::snprintf(temporary->name, MaxTemporaryName, ".quendarix-%s-%d", name, attempt);
    temporary->file =
        ::open(temporary->name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
    return temporary->file >= 0 ? 0 : errno;
}

int RenameOver(const PathChar* from, const char* to) noexcept {
    return ::rename(from, to) == 0 ? 0 : errno;
}

void RemoveFile(const PathChar* name) noexcept {
    ::unlink(name);
}

}  // namespace platform

}  // namespace quendarix

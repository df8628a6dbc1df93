#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "temporary_file.h"

namespace quendarix {

namespace {

// Temporary names are tried in turn until one is free.
constexpr int MaxTemporaryTries = 100;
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

// Interrupts are held until the new file is marked, so that an interrupt
// never leaves it behind and never removes a file of the same name that
// someone else made.
int CreateTemporary(const char* name, TemporaryFile* temporary) noexcept {
    HoldInterrupts();
    int descriptor = -1;
    for (int attempt = 0; attempt < MaxTemporaryTries; ++attempt) {
        std::snprintf(temporary->name, MaxTemporaryName, ".quendarix-%s-%d", name, attempt);
        descriptor = ::open(temporary->name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            NewFileMode);
        if (descriptor >= 0 || errno != EEXIST) {
            break;
        }
    }
    const int error = descriptor >= 0 ? 0 : errno;
    if (descriptor >= 0) {
        MarkTemporary(temporary->name);
    }
    ReleaseInterrupts();
    temporary->file = descriptor;
    return error;
}

// A full disk or an I/O error may show only when the file is closed.
int CloseTemporary(TemporaryFile* temporary) noexcept {
    return ::close(temporary->file) == 0 ? 0 : errno;
}

int PutInPlace(TemporaryFile* temporary, const char* name) noexcept {
    HoldInterrupts();
    const int error = ::rename(temporary->name, name) == 0 ? 0 : errno;
    if (error == 0) {
        MarkTemporary(nullptr);
    }
    ReleaseInterrupts();
    return error;
}

void RemoveTemporary(TemporaryFile* temporary) noexcept {
    HoldInterrupts();
    ::unlink(temporary->name);
    MarkTemporary(nullptr);
    ReleaseInterrupts();
}

}  // namespace quendarix

// The temporary file on POSIX systems. On Linux it is opened unnamed
// (O_TMPFILE) and linked under a random name only once it is complete, and it
// is put in place with renameat2: RENAME_NOREPLACE where the output does not
// exist, RENAME_EXCHANGE where it does, so that what is displaced can be
// looked at before it is removed. Elsewhere, or where the file system refuses
// these, it is a file made by mkstemp, renamed over the output after a look.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef __linux__
#include <sys/random.h>
#endif

#include "attributes.h"
#include "temporary_file.h"

namespace quendarix {

namespace {

// Permissions of a new output before the umask, as fopen gives them.
constexpr mode_t NewFileMode = 0666;
// The bits a replaced file hands on: read, write and execute for each class.
constexpr mode_t PermissionBits = 0777;

FileIdentity StoredIdentity(const struct stat& status) {
    FileIdentity identity;
    identity.kind = FileIdentity::Kind::Stored;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    return identity;
}

// The mode a new file gets from the umask.
mode_t DefaultMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return NewFileMode & ~mask;
    }();
    return mode;
}

// Until TakeAttributes gives it the replaced file's mode and access list,
// a new file is open to its owner alone.
mode_t OwnerOnly(unsigned mode) {
    return static_cast<mode_t>(mode) & 0700;
}

// A file system without modes (FAT through FUSE) refuses fchmod: the file
// keeps the mode it was made with, and the output goes on.
int SetMode(int descriptor, mode_t mode) {
    if (::fchmod(descriptor, mode) == 0 || errno == ENOSYS || errno == EOPNOTSUPP) {
        return 0;
    }
    return errno;
}

// Renames from over to after a last look at to: a match with the image, or a
// name whose identity cannot be read, leaves it alone.
OutputOutcome RenameAfterCheck(const char* from, const char* to, const ImageIdentity& image) {
    if (const OutputOutcome sized = CheckImageSize(image); sized.kind != OutputOutcome::Replaced) {
        return sized;
    }
    int error = 0;
    const int isImage = OutputIsImage(to, image, &error);
    if (isImage > 0) {
        return {isImage == 1 ? OutputOutcome::IsImage : OutputOutcome::HoldsImageBytes, 0, {}};
    }
    if (isImage < 0) {
        return {OutputOutcome::IdentityUnknown, error, {}};
    }
    return ::rename(from, to) == 0 ? OutputOutcome{OutputOutcome::Replaced, 0, {}}
                                   : OutputOutcome{OutputOutcome::Failed, errno, {}};
}

// Makes sure that size bytes fit the file before any is written: the
// file-size limit, then blocks reserved without changing the file (Linux's
// fallocate), or, where the file system cannot reserve, its free space.
// Returns 0, or the errno value that the write would have met.
int Reserve(int file, std::size_t size, off_t current) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size > limit.rlim_cur) {
        return EFBIG;
    }
#ifdef __linux__
    if (size > 0 && ::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
        return 0;
    }
    if (size > 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
#endif
    struct statvfs space;
    const std::size_t growth =
        size > static_cast<std::size_t>(current) ? size - static_cast<std::size_t>(current) : 0;
    if (growth > 0 && ::fstatvfs(file, &space) == 0 &&
        growth > static_cast<std::size_t>(space.f_bavail) * space.f_frsize) {
        return ENOSPC;
    }
    return 0;
}

#ifdef __linux__

// Random letters for the temporary names, as mkstemp makes them.
constexpr char NameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int RandomLetters = 8;
// Random names are tried in turn until one is free; a clash is already rare.
constexpr int MaxNameTries = 100;
// An output name that appears or vanishes while it is being replaced makes
// the replacement start again, this often at most.
constexpr int MaxPlaceTries = 8;

// ".quendarix-OUTPUT-" and random letters. Returns 0, or the errno value.
int RandomName(const char* output, char* name) {
    unsigned char random[RandomLetters];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        return errno;
    }
    char letters[RandomLetters + 1];
    for (int i = 0; i < RandomLetters; ++i) {
        letters[i] = NameLetters[random[i] % (sizeof NameLetters - 1)];
    }
    letters[RandomLetters] = '\0';
    std::snprintf(name, MaxTemporaryName, ".quendarix-%s-%s", output, letters);
    return 0;
}

// A file system or kernel that has no unnamed files, or no flags for rename.
bool Refused(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// An unnamed file is linked through /proc; without /proc it stays unused.
bool CanLinkUnnamed() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

#endif

}  // namespace

int CheckReplaceable(const char* name, ExistingOutput* existing) noexcept {
    struct stat status;
    if (::lstat(name, &status) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    existing->exists = true;
    existing->regularFile = S_ISREG(status.st_mode);
    existing->device = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
    existing->mode = static_cast<unsigned>(status.st_mode & PermissionBits);
    existing->owner = static_cast<unsigned>(status.st_uid);
    existing->group = static_cast<unsigned>(status.st_gid);
    // Only the name's own entry counts: links and special files are replaced,
    // not written. A regular file the user may not write, or one on a
    // read-only file system, is refused.
    if (::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) {
        return 0;
    }
    return errno;
}

TemporaryFile::~TemporaryFile() noexcept {
    if (open) {
        ::close(file);
    }
    if (named) {
        HoldInterrupts();
        ::unlink(name);
        MarkTemporary(nullptr);
        ReleaseInterrupts();
    }
}

int TemporaryFile::Create(const char* forOutput, const ExistingOutput& existing) noexcept {
    output = forOutput;
    outputExisted = existing.exists;
#ifdef __linux__
    if (CanLinkUnnamed()) {
        // No one can open an unnamed file: it needs no owner-only mode while
        // it waits for the replaced file's (TakeAttributes). It is made with
        // the mode the replaced file shows, so that a view that shows other
        // modes than it stores (bindfs --perms) shows the same of both and
        // no mode need be set through it.
        const mode_t mode = existing.regularFile ? static_cast<mode_t>(existing.mode) : NewFileMode;
        const int opened = ::open(".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
        if (opened >= 0) {
            file = opened;
            open = true;
            return 0;
        }
        if (!Refused(errno)) {
            return errno;
        }
    }
#endif
    // mkstemp never follows a link and never opens an existing file. The
    // file is marked before an interrupt can strike.
    std::snprintf(name, MaxTemporaryName, ".quendarix-%s-XXXXXX", output);
    HoldInterrupts();
    const int opened = ::mkstemp(name);
    const int error = opened >= 0 ? 0 : errno;
    if (opened >= 0) {
        file = opened;
        open = true;
        named = true;
        MarkTemporary(name);
    }
    ReleaseInterrupts();
    if (error != 0) {
        return error;
    }
    return SetMode(file, existing.regularFile ? OwnerOnly(existing.mode) : DefaultMode());
}

int TemporaryFile::Discard(PathChar* leftover) noexcept {
    if (!named) {
        return 0;
    }
    HoldInterrupts();
    int error = 0;
    if (::unlink(name) != 0) {
        error = errno;
        std::snprintf(leftover, MaxTemporaryName, "%s", name);
    }
    named = false;
    MarkTemporary(nullptr);
    ReleaseInterrupts();
    return error;
}

int TemporaryFile::TakeAttributes(const ExistingOutput& existing) noexcept {
    if (!existing.regularFile) {
        return 0;
    }
    return CarryAttributes(output, file, static_cast<uid_t>(existing.owner),
                           static_cast<gid_t>(existing.group), static_cast<mode_t>(existing.mode));
}

int TemporaryFile::Write(const std::uint8_t* data, std::size_t size) noexcept {
    return WriteAll(file, data, size);
}

int TemporaryFile::Finish() noexcept {
    int error = 0;
#ifdef __linux__
    if (!named) {
        char source[32];
        std::snprintf(source, sizeof source, "/proc/self/fd/%d", file);
        HoldInterrupts();
        if (!outputExisted &&
            ::linkat(AT_FDCWD, source, AT_FDCWD, output, AT_SYMLINK_FOLLOW) == 0) {
            placed = true;
        }
        error = placed ? 0 : EEXIST;
        for (int attempt = 0; attempt < MaxNameTries && error == EEXIST; ++attempt) {
            error = RandomName(output, name);
            if (error == 0 && ::linkat(AT_FDCWD, source, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0) {
                error = errno;
            }
        }
        if (error == 0 && !placed) {
            named = true;
            MarkTemporary(name);
        }
        ReleaseInterrupts();
    }
#endif
    open = false;
    if (::close(file) != 0 && error == 0) {
        error = errno;
    }
    file = NoNativeFile();
    return error;
}

#ifdef __linux__

namespace {

// What was displaced, as its lstat shows it: a regular file has no link to
// follow, so its identity and size are what a stat would give; anything else
// is looked at through the link.
int IdentifyDisplaced(const char* temporary, const struct stat& status, FileIdentity* identity) {
    if (S_ISREG(status.st_mode)) {
        *identity = StoredIdentity(status);
        return 0;
    }
    return IdentifyPath(temporary, identity);
}

int DisplacedHoldsImage(const char* temporary, const struct stat& status,
                        const ImageIdentity& image, bool* same) {
    return S_ISREG(status.st_mode)
               ? image.HeldAt(temporary, static_cast<std::int64_t>(status.st_size), same)
               : image.HeldAt(temporary, same);
}

// After the exchange the temporary name holds what the output's name held.
// A folder, the image, or a file that cannot be told from it goes back.
// *ownsName ends false when the temporary name may still hold what was
// displaced, which must then not be removed.
OutputOutcome TakeDisplaced(const char* temporary, const char* output, const ImageIdentity& image,
                            bool* ownsName) {
    struct stat status;
    OutputOutcome outcome{OutputOutcome::Replaced, 0, {}};
    FileIdentity identity;
    bool same = false;
    int error = 0;
    if (::lstat(temporary, &status) != 0) {
        outcome = {OutputOutcome::IdentityUnknown, errno, {}};
    } else if (outcome = CheckImageSize(image); outcome.kind != OutputOutcome::Replaced) {
        // The image changed size while the output was being put in place.
    } else if (S_ISDIR(status.st_mode)) {
        outcome = {OutputOutcome::Failed, EISDIR, {}};
    } else if (error = IdentifyDisplaced(temporary, status, &identity);
               error != 0 && error != ENOENT) {
        outcome = {OutputOutcome::IdentityUnknown, error, {}};
    } else if (error == 0 && image.Is(identity)) {
        outcome = {OutputOutcome::IsImage, 0, {}};
    } else if (error = DisplacedHoldsImage(temporary, status, image, &same); error != 0) {
        outcome = {OutputOutcome::IdentityUnknown, error, {}};
    } else if (same) {
        outcome = {OutputOutcome::HoldsImageBytes, 0, {}};
    }
    if (outcome.kind == OutputOutcome::Replaced) {
        if (::unlink(temporary) != 0) {
            outcome.kind = OutputOutcome::ReplacedEarlierKept;
            outcome.error = errno;
            std::snprintf(outcome.leftover, sizeof outcome.leftover, "%s", temporary);
            *ownsName = false;
        }
    } else if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, output, RENAME_EXCHANGE) != 0) {
        // What was displaced must not be lost: it takes its name back over
        // the new file, or stays where it is.
        ::rename(temporary, output);
        *ownsName = false;
    }
    return outcome;
}

}  // namespace

OutputOutcome TemporaryFile::PutInPlace(const char* target, const ImageIdentity& image) noexcept {
    if (placed) {
        return {OutputOutcome::Replaced, 0, {}};
    }
    HoldInterrupts();
    OutputOutcome outcome{OutputOutcome::Failed, EAGAIN, {}};
    bool fallBack = false;
    // An output that was there is exchanged at once; one that was not, or
    // that vanished meanwhile, is renamed to a name that must stay free.
    bool exchange = outputExisted;
    for (int attempt = 0; attempt < MaxPlaceTries; ++attempt) {
        if (!exchange && ::renameat2(AT_FDCWD, name, AT_FDCWD, target, RENAME_NOREPLACE) == 0) {
            outcome = {OutputOutcome::Replaced, 0, {}};
            break;
        }
        if (!exchange && errno != EEXIST) {
            fallBack = Refused(errno);
            outcome = {OutputOutcome::Failed, errno, {}};
            break;
        }
        exchange = false;
        if (::renameat2(AT_FDCWD, name, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
            bool ownsName = true;
            outcome = TakeDisplaced(name, target, image, &ownsName);
            named = ownsName;
            break;
        }
        if (errno != ENOENT) {
            fallBack = Refused(errno);
            outcome = {OutputOutcome::Failed, errno, {}};
            break;
        }
    }
    if (fallBack) {
        outcome = RenameAfterCheck(name, target, image);
    }
    // Put in place, or left to what it displaced: the name is no longer
    // this file's to remove.
    if (outcome.kind == OutputOutcome::Replaced || !named) {
        named = false;
        MarkTemporary(nullptr);
    }
    ReleaseInterrupts();
    return outcome;
}

#else

OutputOutcome TemporaryFile::PutInPlace(const char* target, const ImageIdentity& image) noexcept {
    HoldInterrupts();
    const OutputOutcome outcome = RenameAfterCheck(name, target, image);
    if (outcome.kind == OutputOutcome::Replaced) {
        named = false;
        MarkTemporary(nullptr);
    }
    ReleaseInterrupts();
    return outcome;
}

#endif

OutputOutcome WriteInPlace(const char* name, const std::uint8_t* data, std::size_t size,
                           const ImageIdentity& image, int createError) noexcept {
    const int opened = ::open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) {
        return {OutputOutcome::NoTemporary, createError, {}};
    }
    struct stat status;
    if (::fstat(opened, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        image.Is(StoredIdentity(status))) {
        ::close(opened);
        return {OutputOutcome::NoTemporary, createError, {}};
    }
    if (const OutputOutcome sized = CheckImageSize(image); sized.kind != OutputOutcome::Replaced) {
        ::close(opened);
        return sized;
    }
    bool same = false;
    if (const int unknown = image.HeldBy(opened, &same); unknown != 0 || same) {
        ::close(opened);
        return {
            same ? OutputOutcome::HoldsImageBytes : OutputOutcome::IdentityUnknown, unknown, {}};
    }
    // A full disk or a file-size limit fails here, before a byte changes.
    int error = Reserve(opened, size, status.st_size);
    if (error != 0) {
        ::close(opened);
        return {OutputOutcome::Failed, error, {}};
    }
    // An interrupt waits until the file is whole.
    HoldInterrupts();
    std::size_t written = 0;
    error = WriteAll(opened, data, size, &written);
    bool changed = written > 0;
    if (error == 0 && ::ftruncate(opened, static_cast<off_t>(size)) != 0) {
        error = errno;
    }
    if (::close(opened) != 0 && error == 0) {
        error = errno;
        changed = true;
    }
    ReleaseInterrupts();
    if (error == 0) {
        return {OutputOutcome::Replaced, 0, {}};
    }
    return {changed ? OutputOutcome::LeftIncomplete : OutputOutcome::Failed, error, {}};
}

}  // namespace quendarix

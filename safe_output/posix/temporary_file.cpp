// The temporary file on POSIX systems. Where the system has unnamed files
// (Linux: unnamed_files.h) it is opened unnamed and linked under a random
// name only once it is complete, and it is put in place by a rename that
// keeps the output's name free where the output did not exist, or by an
// exchange where it did, so that what is displaced can be looked at before
// it is removed. Elsewhere, or where the file system refuses these, it is a
// file made by mkstemp, renamed over the output after a look.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "safe_output/posix/attributes.h"
#include "safe_output/posix/unnamed_files.h"
#include "safe_output/temporary_file.h"
#include "safe_output/temporary_name.h"

namespace quendarix {

namespace {

// Permissions of a new output before the umask, as fopen gives them.
constexpr mode_t NewFileMode = 0666;
// The bits a replaced file hands on: read, write and execute for each class.
constexpr mode_t PermissionBits = 0777;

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
    if (size > 0) {
        if (const int reserved = ReserveBlocks(file, size); reserved != EOPNOTSUPP) {
            return reserved;
        }
    }
    struct statvfs space;
    const std::size_t growth =
        size > static_cast<std::size_t>(current) ? size - static_cast<std::size_t>(current) : 0;
    if (growth > 0 && ::fstatvfs(file, &space) == 0 &&
        growth > static_cast<std::size_t>(space.f_bavail) * space.f_frsize) {
        return ENOSPC;
    }
    return 0;
}

}  // namespace

FileIdentity StoredIdentity(const struct stat& status) noexcept {
    FileIdentity identity;
    identity.kind = FileIdentity::Kind::Stored;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    return identity;
}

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
    int unnamed = NoNativeFile();
    if (const int error = OpenUnnamed(existing, &unnamed); error != 0) {
        return error;
    }
    if (unnamed >= 0) {
        file = unnamed;
        open = true;
        return 0;
    }
    // mkstemp never follows a link and never opens an existing file. The
    // file is marked before an interrupt can strike.
    char stem[MaxStemBytes + 1];
    TemporaryStem(output, stem);
    std::snprintf(name, MaxTemporaryName, ".quendarix-%s-XXXXXX", stem);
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
    if (!named) {
        error = LinkUnnamed(file, output, outputExisted, name, &placed, &named);
    }
    open = false;
    if (::close(file) != 0 && error == 0) {
        error = errno;
    }
    file = NoNativeFile();
    return error;
}

OutputOutcome TemporaryFile::PutInPlace(const char* target, const ImageIdentity& image) noexcept {
    if (placed) {
        return {OutputOutcome::Replaced, 0, {}};
    }
    HoldInterrupts();
    bool fallBack = false;
    OutputOutcome outcome = ExchangeInPlace(name, target, outputExisted, image, &named, &fallBack);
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

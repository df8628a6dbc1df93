// Linux's unnamed files (O_TMPFILE, linked through /proc once complete),
// renameat2 with RENAME_NOREPLACE and RENAME_EXCHANGE, and fallocate.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "safe_output/posix/unnamed_files.h"
#include "safe_output/temporary_name.h"

namespace quendarix {

namespace {

// Permissions of a new output before the umask, as fopen gives them.
constexpr mode_t NewFileMode = 0666;
// Random letters for the temporary names, as mkstemp makes them.
constexpr char NameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int RandomLetters = 8;
// Random names are tried in turn until one is free; a clash is already rare.
constexpr int MaxNameTries = 100;
// An output name that appears or vanishes while it is being replaced makes
// the replacement start again, this often at most.
constexpr int MaxPlaceTries = 8;

// ".quendarix-STEM-" and random letters. Returns 0, or the errno value.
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
    char stem[MaxStemBytes + 1];
    TemporaryStem(output, stem);
    std::snprintf(name, MaxTemporaryName, ".quendarix-%s-%s", stem, letters);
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

int OpenUnnamed(const ExistingOutput& existing, int* file) noexcept {
    *file = NoNativeFile();
    if (!CanLinkUnnamed()) {
        return 0;
    }
    // No one can open an unnamed file: it needs no owner-only mode while
    // it waits for the replaced file's (TakeAttributes). It is made with
    // the mode the replaced file shows, so that a view that shows other
    // modes than it stores (bindfs --perms) shows the same of both and
    // no mode need be set through it.
    const mode_t mode = existing.regularFile ? static_cast<mode_t>(existing.mode) : NewFileMode;
    const int opened = ::open(".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
    if (opened >= 0) {
        *file = opened;
        return 0;
    }
    return Refused(errno) ? 0 : errno;
}

int LinkUnnamed(int file, const char* output, bool outputExisted, PathChar* name, bool* placed,
                bool* named) noexcept {
    char source[32];
    std::snprintf(source, sizeof source, "/proc/self/fd/%d", file);
    HoldInterrupts();
    if (!outputExisted && ::linkat(AT_FDCWD, source, AT_FDCWD, output, AT_SYMLINK_FOLLOW) == 0) {
        *placed = true;
    }
    int error = *placed ? 0 : EEXIST;
    for (int attempt = 0; attempt < MaxNameTries && error == EEXIST; ++attempt) {
        error = RandomName(output, name);
        if (error == 0 && ::linkat(AT_FDCWD, source, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0) {
            error = errno;
        }
    }
    if (error == 0 && !*placed) {
        *named = true;
        MarkTemporary(name);
    }
    ReleaseInterrupts();
    return error;
}

OutputOutcome ExchangeInPlace(const PathChar* name, const char* target, bool outputExisted,
                              const ImageIdentity& image, bool* named, bool* fallBack) noexcept {
    OutputOutcome outcome{OutputOutcome::Failed, EAGAIN, {}};
    // An output that was there is exchanged at once; one that was not, or
    // that vanished meanwhile, is renamed to a name that must stay free.
    bool exchange = outputExisted;
    for (int attempt = 0; attempt < MaxPlaceTries; ++attempt) {
        if (!exchange && ::renameat2(AT_FDCWD, name, AT_FDCWD, target, RENAME_NOREPLACE) == 0) {
            return {OutputOutcome::Replaced, 0, {}};
        }
        if (!exchange && errno != EEXIST) {
            *fallBack = Refused(errno);
            return {OutputOutcome::Failed, errno, {}};
        }
        exchange = false;
        if (::renameat2(AT_FDCWD, name, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
            bool ownsName = true;
            outcome = TakeDisplaced(name, target, image, &ownsName);
            *named = ownsName;
            return outcome;
        }
        if (errno != ENOENT) {
            *fallBack = Refused(errno);
            return {OutputOutcome::Failed, errno, {}};
        }
    }
    return outcome;
}

int ReserveBlocks(int file, std::size_t size) noexcept {
    if (::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
        return 0;
    }
    return errno == ENOSYS ? EOPNOTSUPP : errno;
}

}  // namespace quendarix

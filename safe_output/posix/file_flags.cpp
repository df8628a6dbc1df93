// Inode flags as statx(2) tells them (Linux), and the sticky bit: why
// replacing an output was not permitted, and whether the folder lets names
// be renamed at all. One call each, no file opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "safe_output/temporary_file.h"

namespace quendarix {

namespace {

// The attributes statx reports for name, its link not followed; 0 where it
// cannot tell.
std::uint64_t AttributesOf(const char* name) {
#if defined(__linux__) && defined(STATX_ATTR_APPEND)
    struct statx status;
    if (::statx(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &status) != 0) {
        return 0;
    }
    return status.stx_attributes & status.stx_attributes_mask;
#else
    static_cast<void>(name);
    return 0;
#endif
}

#if defined(__linux__) && defined(STATX_ATTR_APPEND)
constexpr std::uint64_t Immutable = STATX_ATTR_IMMUTABLE;
constexpr std::uint64_t AppendOnly = STATX_ATTR_APPEND;
#else
constexpr std::uint64_t Immutable = 0;
constexpr std::uint64_t AppendOnly = 0;
#endif

// In a sticky folder only a file's owner, the folder's owner or the
// superuser may rename or remove the file.
bool StickyAndAnothersFile(const char* name) {
    struct stat folder;
    struct stat file;
    const uid_t user = ::geteuid();
    return ::stat(".", &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && user != 0 &&
           folder.st_uid != user && ::lstat(name, &file) == 0 && file.st_uid != user;
}

}  // namespace

bool FolderIsAppendOnly() noexcept {
    static const bool appendOnly = (AttributesOf(".") & AppendOnly) != 0;
    return appendOnly;
}

const char* PermissionCause(const char* name) noexcept {
    const std::uint64_t file = AttributesOf(name);
    const std::uint64_t folder = AttributesOf(".");
    if ((file & Immutable) != 0) {
        return "the file is immutable (chattr +i)";
    }
    if ((file & AppendOnly) != 0) {
        return "the file is append-only (chattr +a)";
    }
    if ((folder & Immutable) != 0) {
        return "the folder is immutable (chattr +i)";
    }
    if ((folder & AppendOnly) != 0) {
        return "the folder is append-only (chattr +a)";
    }
    if (StickyAndAnothersFile(name)) {
        return "the folder is sticky and the file belongs to another user";
    }
    return nullptr;
}

}  // namespace quendarix

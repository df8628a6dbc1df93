// Carrying a replaced file's owner, group, access list and user.* extended
// attributes over to its replacement, with fchown(2), fgetxattr(2) and
// fsetxattr(2); no library beyond the C library.
#include "attributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace quendarix {

namespace {

constexpr mode_t GroupBits = 070;

bool Unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// The owner and group. A user who may not give the file away (EPERM) keeps
// the group where allowed. *groupKept says whether the group is the old one.
int CarryOwner(int to, uid_t owner, gid_t group, bool* groupKept) {
    *groupKept = true;
    if (::fchown(to, owner, group) == 0) {
        return 0;
    }
    // A file system without owners (FAT through FUSE) gives every file the
    // same: nothing is lost where the new file already has the old owner.
    if (Unsupported(errno)) {
        const int unsupported = errno;
        struct stat status;
        if (::fstat(to, &status) != 0) {
            return errno;
        }
        *groupKept = status.st_gid == group;
        return status.st_uid == owner ? 0 : unsupported;
    }
    if (errno != EPERM) {
        return errno;
    }
    if (::fchown(to, static_cast<uid_t>(-1), group) == 0) {
        return 0;
    }
    if (errno != EPERM) {
        return errno;
    }
    struct stat status;
    if (::fstat(to, &status) != 0) {
        return errno;
    }
    *groupKept = status.st_gid == group;
    return 0;
}

// The permission bits, last, so that they stand beside the access list as
// they did (chmod sets its mask); the group's go where the group changed. A
// file system without modes keeps what it has.
int CarryMode(int to, mode_t mode, bool groupKept) {
    const mode_t kept = groupKept ? mode : mode & ~GroupBits;
    if (::fchmod(to, kept) == 0 || Unsupported(errno)) {
        return 0;
    }
    return errno;
}

#ifdef __linux__

// The access list (POSIX ACL), as the kernel stores it. Access lists are
// small: a few hundred entries fit.
constexpr char AccessList[] = "system.posix_acl_access";
constexpr int MaxAccessList = 4096;
// The attributes' names, and one value at a time.
constexpr int MaxNames = 8192;
constexpr int MaxValue = 65536;
constexpr char UserPrefix[] = "user.";

// Copies one attribute. A name the old file no longer has is skipped.
int CarryAttribute(const char* from, int to, const char* name, char* value, int capacity) {
    const ssize_t length = ::lgetxattr(from, name, value, static_cast<size_t>(capacity));
    if (length < 0) {
        return errno == ENODATA ? 0 : errno;
    }
    return ::fsetxattr(to, name, value, static_cast<size_t>(length), 0) == 0 ? 0 : errno;
}

// A file system without access lists has none to carry; one the new file
// cannot take is an error, since dropping it could open the file to others.
// Where the old file has none, the new one keeps none either: a folder's
// default access list would give it entries the old file did not have.
int CarryAccessList(const char* from, int to) {
    char list[MaxAccessList];
    const ssize_t length = ::lgetxattr(from, AccessList, list, sizeof list);
    if (length < 0 && errno == ENODATA) {
        return ::fremovexattr(to, AccessList) == 0 || errno == ENODATA || Unsupported(errno)
                   ? 0
                   : errno;
    }
    if (length < 0) {
        return Unsupported(errno) ? 0 : errno;
    }
    return ::fsetxattr(to, AccessList, list, static_cast<size_t>(length), 0) == 0 ? 0 : errno;
}

int CarryUserAttributes(const char* from, int to) {
    static char names[MaxNames];
    static char value[MaxValue];
    const ssize_t length = ::llistxattr(from, names, sizeof names);
    if (length < 0) {
        return Unsupported(errno) ? 0 : errno;
    }
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const char* name = names + at;
        if (std::strncmp(name, UserPrefix, sizeof UserPrefix - 1) != 0) {
            continue;
        }
        if (const int error = CarryAttribute(from, to, name, value, MaxValue)) {
            return error;
        }
    }
    return 0;
}

#endif

}  // namespace

// In this order: the owner (which may clear bits), the access list, the
// mode, the user's attributes.
int CarryAttributes(const char* from, int to, uid_t owner, gid_t group, mode_t mode) noexcept {
    bool groupKept = true;
    if (const int error = CarryOwner(to, owner, group, &groupKept)) {
        return error;
    }
#ifdef __linux__
    if (const int error = CarryAccessList(from, to)) {
        return error;
    }
#endif
    if (const int error = CarryMode(to, mode, groupKept)) {
        return error;
    }
#ifdef __linux__
    return CarryUserAttributes(from, to);
#else
    static_cast<void>(from);
    return 0;
#endif
}

}  // namespace quendarix

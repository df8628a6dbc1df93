// Carrying a replaced file's owner, group, access list and user.* extended
// attributes over to its replacement, with fchown(2), fgetxattr(2) and
// fsetxattr(2); no library beyond the C library.
#include "safe_output/posix/attributes.h"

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
// The bits a replaced file hands on: read, write and execute for each class.
constexpr mode_t PermissionBits = 0777;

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
// they did (chmod sets its mask); the group's go where the group changed.
// Bits the new file already has are not set again. A file system without
// modes keeps what it has.
int CarryMode(int to, mode_t now, mode_t mode, bool groupKept) {
    const mode_t kept = groupKept ? mode : mode & ~GroupBits;
    if ((now & PermissionBits) == kept || ::fchmod(to, kept) == 0 || Unsupported(errno)) {
        return 0;
    }
    return errno;
}

#ifdef __linux__

// The access list (POSIX ACL), as the kernel stores it. Access lists are
// small: a few hundred entries fit.
constexpr char AccessList[] = "system.posix_acl_access";
constexpr int MaxAccessList = 4096;
// The attributes' names, and one value at a time, of each file.
constexpr int MaxNames = 8192;
constexpr int MaxValue = 65536;
constexpr char UserPrefix[] = "user.";

// Whether the new file already holds the value: an attribute the new file
// has with the same bytes is not set again.
bool Holds(int to, const char* name, const char* value, ssize_t length, char* held) {
    const ssize_t heldLength = ::fgetxattr(to, name, held, static_cast<size_t>(MaxValue));
    return heldLength == length && std::memcmp(held, value, static_cast<size_t>(length)) == 0;
}

// Copies one attribute. A name the old file no longer has is skipped.
int CarryAttribute(const char* from, int to, const char* name, char* value, char* held) {
    const ssize_t length = ::lgetxattr(from, name, value, static_cast<size_t>(MaxValue));
    if (length < 0) {
        return errno == ENODATA ? 0 : errno;
    }
    if (Holds(to, name, value, length, held)) {
        return 0;
    }
    return ::fsetxattr(to, name, value, static_cast<size_t>(length), 0) == 0 ? 0 : errno;
}

// A file system without access lists has none to carry; one the new file
// cannot take is an error, since dropping it could open the file to others.
// Where the old file has none, the new one keeps none either: a folder's
// default access list would give it entries the old file did not have. A
// list the new file already has, as the folder reports it, is left alone.
// *changed says whether the new file's list was set or removed.
int CarryAccessList(const char* from, int to, bool* changed) {
    char list[MaxAccessList];
    char held[MaxAccessList];
    *changed = false;
    const ssize_t length = ::lgetxattr(from, AccessList, list, sizeof list);
    if (length < 0 && errno != ENODATA) {
        return Unsupported(errno) ? 0 : errno;
    }
    // A new file that cannot tell its list is given the old one's state.
    const ssize_t heldLength = ::fgetxattr(to, AccessList, held, sizeof held);
    const bool heldNone = heldLength < 0 && (errno == ENODATA || Unsupported(errno));
    if (length < 0) {
        if (heldNone) {
            return 0;
        }
        *changed = true;
        return ::fremovexattr(to, AccessList) == 0 || errno == ENODATA || Unsupported(errno)
                   ? 0
                   : errno;
    }
    if (heldLength == length && std::memcmp(held, list, static_cast<size_t>(length)) == 0) {
        return 0;
    }
    *changed = true;
    return ::fsetxattr(to, AccessList, list, static_cast<size_t>(length), 0) == 0 ? 0 : errno;
}

int CarryUserAttributes(const char* from, int to) {
    static char names[MaxNames];
    static char value[MaxValue];
    static char held[MaxValue];
    const ssize_t length = ::llistxattr(from, names, sizeof names);
    if (length < 0) {
        return Unsupported(errno) ? 0 : errno;
    }
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const char* name = names + at;
        if (std::strncmp(name, UserPrefix, sizeof UserPrefix - 1) != 0) {
            continue;
        }
        if (const int error = CarryAttribute(from, to, name, value, held)) {
            return error;
        }
    }
    return 0;
}

#endif

}  // namespace

// In this order: the owner (which may clear bits), the access list, the
// mode, the user's attributes; each only where the new file, as the folder
// reports it, differs from the old one. A view that reports other owners or
// modes than the files have (bindfs --force-user, --perms) reports the same
// of both, and nothing is changed through it.
int CarryAttributes(const char* from, int to, uid_t owner, gid_t group, mode_t mode) noexcept {
    struct stat now;
    if (::fstat(to, &now) != 0) {
        return errno;
    }
    bool groupKept = true;
    bool changed = false;
    if (now.st_uid != owner || now.st_gid != group) {
        if (const int error = CarryOwner(to, owner, group, &groupKept)) {
            return error;
        }
        changed = true;
    }
#ifdef __linux__
    bool listChanged = false;
    if (const int error = CarryAccessList(from, to, &listChanged)) {
        return error;
    }
    changed = changed || listChanged;
#endif
    if (changed && ::fstat(to, &now) != 0) {
        return errno;
    }
    if (const int error = CarryMode(to, now.st_mode, mode, groupKept)) {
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

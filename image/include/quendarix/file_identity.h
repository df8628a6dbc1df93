// Which file a name or an open file is, so that two names for one file (links,
// other spellings, other drive letters or mount points) can be told apart
// from two files.
#ifndef QUENDARIX_FILE_IDENTITY_H
#define QUENDARIX_FILE_IDENTITY_H

#include <cstdint>

#include <quendarix/export.h>

namespace quendarix {

// Kind Absent names no file (a closed reader). A stored file is named by its
// volume and its number on that volume (POSIX: st_dev and st_ino; Windows:
// the volume serial number and the file index). A device file is named by
// the device it opens (st_rdev), whatever node names it. An image read from
// memory is named by the block's address (file), with volume 0. The kinds'
// names are scoped, and none is a common macro's (X11 defines None).
struct FileIdentity {
    enum class Kind { Absent, Stored, Device, Memory };
    Kind kind = Kind::Absent;
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
};

// Equal when all three agree: two Absent identities are equal, and Absent is
// never equal to a file. To ask whether some name is the open image, compare
// with an identity whose kind is not Absent.
inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.kind == b.kind && a.volume == b.volume && a.file == b.file;
}
inline bool operator!=(const FileIdentity& a, const FileIdentity& b) {
    return !(a == b);
}

// The identity of the file that `path` names, following links. Returns 0, or
// the errno value of the failure (ENOENT when nothing of that name exists,
// a dangling link included; EINVAL for a null path or identity).
QUENDARIX_EXPORT int IdentifyPath(const char* path, FileIdentity* identity) noexcept;
#ifdef _WIN32
QUENDARIX_EXPORT int IdentifyPath(const wchar_t* path, FileIdentity* identity) noexcept;
#endif

}  // namespace quendarix

#endif  // QUENDARIX_FILE_IDENTITY_H

// A file's size and times, to the precision the system keeps them: a second
// guard beside its identity, for the places where identities lie (overlayfs
// and FUSE views of one file, file systems that number each spelling of a
// name anew, wine's drive letters). Two names whose files agree in size and
// in modification and change time (Windows: last-write and creation time)
// are taken to be one file. A copy (cp -a) has a change time of its own and
// differs.
#ifndef QUENDARIX_TOOL_FINGERPRINT_H
#define QUENDARIX_TOOL_FINGERPRINT_H

#include <cstdint>

#include "interrupts.h"
#include "write_all.h"

#ifndef _WIN32
struct stat;
#endif

namespace quendarix {

struct FileFingerprint {
    // Known for a regular file whose metadata could be read; never for
    // devices, pipes, terminals or folders.
    bool known = false;
    std::int64_t size = 0;
    // POSIX: seconds and nanoseconds; Windows: the FILETIME and 0.
    std::int64_t modified[2] = {};
    std::int64_t changed[2] = {};
};

// Empty files never agree: the system keeps times to a clock tick (a few
// milliseconds), so files made together, a captured standard error and an
// empty image say, share them, and an empty file holds nothing to lose.
inline bool SameFingerprint(const FileFingerprint& a, const FileFingerprint& b) {
    return a.known && b.known && a.size > 0 && a.size == b.size && a.modified[0] == b.modified[0] &&
           a.modified[1] == b.modified[1] && a.changed[0] == b.changed[0] &&
           a.changed[1] == b.changed[1];
}

// The fingerprint of the file that path leads to, following links. Returns
// 0 (with *fingerprint known or not), or the errno value of the failure.
int FingerprintPath(const PathChar* path, FileFingerprint* fingerprint) noexcept;
#ifdef _WIN32
int FingerprintPath(const char* path, FileFingerprint* fingerprint) noexcept;
#endif
// The fingerprint of an open file (a standard stream's). Returns 0, or the
// errno value of the failure.
int FingerprintFile(NativeFile file, FileFingerprint* fingerprint) noexcept;
#ifndef _WIN32
// The same from what stat(2) or fstat(2) gave, for a caller that has it.
FileFingerprint FingerprintOfStatus(const struct stat& status) noexcept;
#endif

}  // namespace quendarix

#endif  // QUENDARIX_TOOL_FINGERPRINT_H

// File fingerprints on POSIX systems: stat(2) and fstat(2), the times to the
// nanosecond.
#include <sys/stat.h>

#include <cerrno>

#include "fingerprint.h"

namespace quendarix {

FileFingerprint FingerprintOfStatus(const struct stat& status) noexcept {
    FileFingerprint fingerprint;
    // Other kinds return with known false, which SameFingerprint never matches, so two devices or
    // pipes are not taken for one file.
    if (!S_ISREG(status.st_mode)) {
        return fingerprint;
    }
    fingerprint.known = true;
    fingerprint.size = static_cast<std::int64_t>(status.st_size);
    fingerprint.modified[0] = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    // The nanoseconds keep a slot of their own: 5 s and 7 ns become {5, 7}, and SameFingerprint
    // compares both.
    fingerprint.modified[1] = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    fingerprint.changed[0] = static_cast<std::int64_t>(status.st_ctim.tv_sec);
    fingerprint.changed[1] = static_cast<std::int64_t>(status.st_ctim.tv_nsec);
    return fingerprint;
}

// Clears the result before stat(2), so a failure leaves known false and no values of an earlier
// file.
int FingerprintPath(const char* path, FileFingerprint* fingerprint) noexcept {
    *fingerprint = FileFingerprint();
    struct stat status;
    if (::stat(path, &status) != 0) {
        return errno;
    }
    *fingerprint = FingerprintOfStatus(status);
    return 0;
}

int FingerprintFile(int file, FileFingerprint* fingerprint) noexcept {
    *fingerprint = FileFingerprint();
    struct stat status;
    if (::fstat(file, &status) != 0) {
        return errno;
    }
    *fingerprint = FingerprintOfStatus(status);
    return 0;
}

}  // namespace quendarix

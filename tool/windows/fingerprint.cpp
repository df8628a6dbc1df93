// File fingerprints on Windows: GetFileInformationByHandle on a file opened
// with no access rights (following links), its size, last-write and
// creation times.
#include <windows.h>

#include "fingerprint.h"
#include "windows_error.h"

namespace quendarix {

namespace {

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// With high 1 and low 5 the result is 4294967301, in ticks of 100 ns.
std::int64_t TimeOf(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

template <typename Char, typename Create>
int FingerprintWith(Create create, const Char* path, FileFingerprint* fingerprint) {
    *fingerprint = FileFingerprint();
    // Backup semantics are needed to open a directory; without them a directory would come back as
    // an error instead of reaching the attribute test in FingerprintFile.
    HANDLE handle = create(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return ErrnoFromWindowsError(GetLastError());
    }
    const int error = FingerprintFile(handle, fingerprint);
    // The error is already held as a value, so closing the handle cannot disturb the last-error
    // code it was made from.
    CloseHandle(handle);
    return error;
}

}  // namespace

int FingerprintPath(const wchar_t* path, FileFingerprint* fingerprint) noexcept {
    return FingerprintWith(CreateFileW, path, fingerprint);
}

int FingerprintPath(const char* path, FileFingerprint* fingerprint) noexcept {
    return FingerprintWith(CreateFileA, path, fingerprint);
}

// A return of 0 does not promise a fingerprint: pipes, consoles and directories also give 0, with
// only the reset done, so known has to be checked as well.
int FingerprintFile(void* file, FileFingerprint* fingerprint) noexcept {
    *fingerprint = FileFingerprint();
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return 0;
    }
    if (!GetFileInformationByHandle(file, &information)) {
        return ErrnoFromWindowsError(GetLastError());
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 0;
    }
    fingerprint->known = true;
    fingerprint->size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
    fingerprint->modified[0] = TimeOf(information.ftLastWriteTime);
    fingerprint->changed[0] = TimeOf(information.ftCreationTime);
    return 0;
}

}  // namespace quendarix

// Windows error codes as errno values, so that every failure is described as
// std::strerror describes it on every platform.
#include <windows.h>

#include <cerrno>

#include "windows_error.h"

namespace quendarix {

namespace {

// Pairs a system code with the errno value reported for it; the table is read in this direction
// only, since several codes share one errno value.
struct ErrorPair {
    DWORD windows;
    int posix;
};

// Order matters only if a code is listed twice, as the first match wins. ERROR_HANDLE_EOF has no
// row: ReadAt takes it as the end of the file before translating.
constexpr ErrorPair Errors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_USER_MAPPED_FILE, EBUSY},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_PIPE_NOT_CONNECTED, EPIPE},
    {ERROR_OPERATION_ABORTED, EINTR},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_FILE_TOO_LARGE, EFBIG},
};

}  // namespace

// Scans the table from the top: ERROR_SHARING_VIOLATION matches the ninth row and gives EBUSY.
int ErrnoFromWindowsError(unsigned long code) noexcept {
    for (const ErrorPair& pair : Errors) {
        if (pair.windows == code) {
            return pair.posix;
        }
    }
    // Even code 0 ends here, so the result is never 0, which ReadAt's callers take as no error.
    return EIO;
}

}  // namespace quendarix

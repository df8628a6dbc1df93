/*
 * Folder and path handling on Windows: UTF-8 paths are converted to UTF-16 for the system calls,
 * and system errors come back as errno values. An empty result of ToNativePath stands for an empty
 * path as well as a bad one, and the folder functions answer both with EINVAL.
 */
#include "cli/native_path.h"

#include <windows.h>

#include "windows_error.h"

namespace quendarix {
namespace cli {

NativePath ToNativePath(const std::string& path) {
    const int size = static_cast<int>(path.size());
    // MultiByteToWideChar treats a size of zero as an error, so the empty path is settled first.
    if (size == 0) {
        return NativePath();
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (length <= 0) {
        return NativePath();
    }
    // The size passed in counts no closing zero, so the length has none either and the string
    // needs no trimming.
    NativePath wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, &wide[0], length);
    return wide;
}

int EnterFolder(const std::string& folder) noexcept {
    const NativePath wide = ToNativePath(folder);
    if (wide.empty()) {
        return EINVAL;
    }
    return SetCurrentDirectoryW(wide.c_str()) ? 0 : ErrnoFromWindowsError(GetLastError());
}

int MakeFolder(const std::string& folder) noexcept {
    const NativePath wide = ToNativePath(folder);
    if (wide.empty()) {
        return EINVAL;
    }
    if (CreateDirectoryW(wide.c_str(), nullptr)) {
        return 0;
    }
    // Taken before GetFileAttributesW, which can replace the last error.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 0;
    }
    return error == ERROR_ALREADY_EXISTS ? ENOTDIR : ErrnoFromWindowsError(error);
}

FolderMark::~FolderMark() = default;

int FolderMark::Mark() noexcept {
    // With no buffer the call returns the length including the closing zero; the second call
    // returns it without, hence the resize.
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) {
        return ErrnoFromWindowsError(GetLastError());
    }
    std::wstring current(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, &current[0]);
    if (written == 0 || written >= length) {
        return ErrnoFromWindowsError(GetLastError());
    }
    current.resize(written);
    folder = current;
    return 0;
}

int FolderMark::Return() const noexcept {
    if (folder.empty()) {
        return EBADF;
    }
    return SetCurrentDirectoryW(folder.c_str()) ? 0 : ErrnoFromWindowsError(GetLastError());
}

}  // namespace cli
}  // namespace quendarix

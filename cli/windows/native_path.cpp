#include "cli/native_path.h"

#include <windows.h>

#include "windows_error.h"

namespace quendarix {
namespace cli {

NativePath ToNativePath(const std::string& path) {
    const int size = static_cast<int>(path.size());
    if (size == 0) {
        return NativePath();
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (length <= 0) {
        return NativePath();
    }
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

}  // namespace cli
}  // namespace quendarix

#include <windows.h>

#include <cerrno>
#include <cwchar>

#include <quendarix/system_error.h>

#include "temporary_file.h"

namespace quendarix {

namespace {

int LastError() {
    return ErrnoFromWindowsError(GetLastError());
}

// The output names are ASCII, so they widen byte by byte.
void Widen(const char* name, wchar_t* wide, int size) {
    int i = 0;
    for (; name[i] != '\0' && i < size - 1; ++i) {
        wide[i] = static_cast<unsigned char>(name[i]);
    }
    wide[i] = L'\0';
}

}  // namespace

// A read-only file would refuse to be opened for writing, and so it is left
// alone; a link or a directory of that name is a matter for the rename.
int CheckReplaceable(const char* name) noexcept {
    wchar_t wideName[MaxTemporaryName];
    Widen(name, wideName, MaxTemporaryName);
    const DWORD attributes = GetFileAttributesW(wideName);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                   ? 0
                   : ErrnoFromWindowsError(code);
    }
    const bool readOnlyFile =
        (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return readOnlyFile ? EACCES : 0;
}

int CloseTemporary(TemporaryFile* temporary) noexcept {
    return CloseHandle(temporary->file) ? 0 : LastError();
}

namespace platform {

// CREATE_NEW never opens an existing file or link. FILE_SHARE_DELETE lets
// the console control handler delete the file while it is being written.
int CreateExclusive(const char* name, int attempt, TemporaryFile* temporary) noexcept {
    wchar_t wideName[MaxTemporaryName];
    Widen(name, wideName, MaxTemporaryName);
    std::swprintf(temporary->name, MaxTemporaryName, L".quendarix-%ls-%d", wideName, attempt);
    temporary->file = CreateFileW(temporary->name, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return temporary->file != INVALID_HANDLE_VALUE ? 0 : LastError();
}

// MoveFileEx refuses to replace a read-only file, as opening it for writing
// would have been refused.
int RenameOver(const PathChar* from, const char* to) noexcept {
    wchar_t wideName[MaxTemporaryName];
    Widen(to, wideName, MaxTemporaryName);
    return MoveFileExW(from, wideName, MOVEFILE_REPLACE_EXISTING) ? 0 : LastError();
}

void RemoveFile(const PathChar* name) noexcept {
    DeleteFileW(name);
}

}  // namespace platform

}  // namespace quendarix

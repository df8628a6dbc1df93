#include <windows.h>

#include <cerrno>
#include <cwchar>

#include <quendarix/system_error.h>

#include "temporary_file.h"

namespace quendarix {

namespace {

constexpr int MaxTemporaryTries = 100;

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

// CREATE_NEW never opens an existing file or link. FILE_SHARE_DELETE lets
// the console control handler delete the file while it is being written.
int CreateTemporary(const char* name, TemporaryFile* temporary) noexcept {
    wchar_t wideName[MaxTemporaryName];
    Widen(name, wideName, MaxTemporaryName);
    HoldInterrupts();
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD code = 0;
    for (int attempt = 0; attempt < MaxTemporaryTries; ++attempt) {
        std::swprintf(temporary->name, MaxTemporaryName, L".quendarix-%ls-%d", wideName, attempt);
        file = CreateFileW(temporary->name, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        code = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (file != INVALID_HANDLE_VALUE) {
        MarkTemporary(temporary->name);
    }
    ReleaseInterrupts();
    temporary->file = file;
    return file != INVALID_HANDLE_VALUE ? 0 : ErrnoFromWindowsError(code);
}

int CloseTemporary(TemporaryFile* temporary) noexcept {
    return CloseHandle(temporary->file) ? 0 : LastError();
}

int PutInPlace(TemporaryFile* temporary, const char* name) noexcept {
    wchar_t wideName[MaxTemporaryName];
    Widen(name, wideName, MaxTemporaryName);
    HoldInterrupts();
    const int error =
        MoveFileExW(temporary->name, wideName, MOVEFILE_REPLACE_EXISTING) ? 0 : LastError();
    if (error == 0) {
        MarkTemporary(nullptr);
    }
    ReleaseInterrupts();
    return error;
}

void RemoveTemporary(TemporaryFile* temporary) noexcept {
    HoldInterrupts();
    DeleteFileW(temporary->name);
    MarkTemporary(nullptr);
    ReleaseInterrupts();
}

}  // namespace quendarix

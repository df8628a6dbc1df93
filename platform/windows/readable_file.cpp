// Reading back files on Windows: GetFileInformationByHandleEx for the size,
// ReOpenFile for a handle that reads, ReadFile at an offset.
#include <windows.h>

#include <cerrno>

#include "platform/readable_file.h"
#include "platform/windows/utf8_name.h"
#include "windows_error.h"

namespace quendarix {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int LastError() {
    return ErrnoFromWindowsError(GetLastError());
}

template <typename Char, typename Create>
int OpenWith(Create create, const Char* path, HANDLE* file, DWORD access) {
    *file =
        create(path, access, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return *file != INVALID_HANDLE_VALUE ? 0 : LastError();
}

bool Missing(int error) {
    return error == ENOENT;
}

template <typename Char, typename Create>
int PathSizeWith(Create create, const Char* path, std::int64_t* size) {
    *size = -1;
    HANDLE file = INVALID_HANDLE_VALUE;
    const int error = OpenWith(create, path, &file, 0);
    if (error != 0) {
        return Missing(error) ? 0 : error;
    }
    const int sizeError = RegularFileSize(file, size);
    CloseHandle(file);
    return sizeError;
}

}  // namespace

// Only a file on a disk that is no folder has a size to compare.
int RegularFileSize(void* file, std::int64_t* size) noexcept {
    *size = -1;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return 0;
    }
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
        return LastError();
    }
    if (!standard.Directory) {
        *size = static_cast<std::int64_t>(standard.EndOfFile.QuadPart);
    }
    return 0;
}

// A narrow path is a UTF-8 output name, looked up by its UTF-16 form.
int RegularPathSize(const char* path, std::int64_t* size) noexcept {
    wchar_t wide[MaxWideName];
    WidenName(path, wide, MaxWideName);
    return PathSizeWith(CreateFileW, wide, size);
}

int RegularPathSize(const wchar_t* path, std::int64_t* size) noexcept {
    return PathSizeWith(CreateFileW, path, size);
}

// A handle opened for writing alone reads nothing; ReOpenFile gives one of
// the same file that reads, without its path.
int ReadableFile(void* file, void** readable, bool* owned) noexcept {
    *readable = ReOpenFile(file, GENERIC_READ, ShareAll, 0);
    *owned = *readable != INVALID_HANDLE_VALUE;
    if (*owned) {
        return 0;
    }
    const int error = LastError();
    // Whether the handle itself reads shows when a read of nothing succeeds.
    DWORD none = 0;
    std::uint8_t byte = 0;
    OVERLAPPED at{};
    if (ReadFile(file, &byte, 0, &none, &at)) {
        *readable = file;
        return 0;
    }
    return error;
}

int OpenReadable(const char* path, void** readable) noexcept {
    wchar_t wide[MaxWideName];
    WidenName(path, wide, MaxWideName);
    return OpenWith(CreateFileW, wide, readable, GENERIC_READ);
}

int OpenReadable(const wchar_t* path, void** readable) noexcept {
    return OpenWith(CreateFileW, path, readable, GENERIC_READ);
}

void CloseReadable(void* readable) noexcept {
    CloseHandle(readable);
}

}  // namespace quendarix

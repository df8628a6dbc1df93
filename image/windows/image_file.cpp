// ImageFile's system half and IdentifyPath on Windows: CreateFile, GetFileType for the
// file's type, GetFileInformationByHandle for its identity, and ReadFile at
// an offset.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include <quendarix/file_identity.h>
#include "image_file.h"
#include "read_at.h"
#include "windows_error.h"

namespace quendarix {

namespace {

// The volume serial number and the file index name a file on every path to
// it, whatever drive letter, mount point, link or letter case reaches it.
int IdentityOfHandle(HANDLE handle, FileIdentity* identity) {
    // What is not a file on a disk (a FIFO, a console, NUL) is named by its
    // kind: it has no volume or index to tell.
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_UNKNOWN) {
        identity->kind = FileIdentity::Kind::Device;
        identity->volume = type;
        identity->file = 0;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        return ErrnoFromWindowsError(GetLastError());
    }
    identity->kind = FileIdentity::Kind::Stored;
    identity->volume = information.dwVolumeSerialNumber;
    identity->file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return 0;
}

// Opened with no access rights, only to ask which file it is; backup
// semantics let a directory open too.
template <typename Char, typename Create>
int IdentifyWith(Create create, const Char* path, FileIdentity* identity) {
    HANDLE handle = create(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return ErrnoFromWindowsError(GetLastError());
    }
    const int error = IdentityOfHandle(handle, identity);
    CloseHandle(handle);
    return error;
}

// The DOS device names that open a serial, parallel or printer port (with
// any extension or a colon, in any case, in any folder or on a drive): reading one waits for the
// device, so it is refused at once, as a terminal is. NUL opens.
template <typename Char>
bool IsPortDevice(const Char* path) {
    const Char* name = path;
    for (const Char* at = path; *at != 0; ++at) {
        if (*at == '\\' || *at == '/' || (*at == ':' && at == path + 1)) {
            name = at + 1;
        }
    }
    char base[5] = {};
    int length = 0;
    for (; name[length] != 0 && name[length] != '.' && name[length] != ' ' && name[length] != ':';
         ++length) {
        if (length == 4) {
            return false;
        }
        const Char c = name[length];
        base[length] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (length == 3) {
        return std::strcmp(base, "AUX") == 0 || std::strcmp(base, "PRN") == 0;
    }
    const bool port = std::strncmp(base, "COM", 3) == 0 || std::strncmp(base, "LPT", 3) == 0;
    return length == 4 && port && base[3] >= '1' && base[3] <= '9';
}

// Opened for reading as fopen's "rb" would, sharing reading and writing.
template <typename Char, typename Create>
HANDLE OpenForReading(Create create, const Char* path) {
    return create(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Windows refuses to open a folder as a file with ERROR_ACCESS_DENIED, which
// means much else too: a folder is named as POSIX names it.
template <typename Char, typename Attributes>
int FolderOrAccess(Attributes attributes, const Char* path, int error) {
    if (error != EACCES) {
        return error;
    }
    const DWORD found = attributes(path);
    return found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR
                                                                                       : error;
}

}  // namespace

int IdentifyPath(const char* path, FileIdentity* identity) noexcept {
    if (path == nullptr || identity == nullptr) {
        return EINVAL;
    }
    return IdentifyWith(CreateFileA, path, identity);
}

int IdentifyPath(const wchar_t* path, FileIdentity* identity) noexcept {
    if (path == nullptr || identity == nullptr) {
        return EINVAL;
    }
    return IdentifyWith(CreateFileW, path, identity);
}

namespace detail {

namespace {

// A character device other than a console (NUL) reads as a file that holds
// nothing; it has no file index, so it is named as a device.
bool IsReadableDevice(HANDLE opened) {
    DWORD mode = 0;
    return GetFileType(opened) == FILE_TYPE_CHAR && !GetConsoleMode(opened, &mode);
}

// Keeps an opened handle when it is a file on a disk or a device such as NUL;
// pipes and consoles cannot be read by position.
int TakeHandle(HANDLE opened, std::intptr_t* handle, std::int64_t* size, FileIdentity* identity) {
    if (opened == INVALID_HANDLE_VALUE) {
        return ErrnoFromWindowsError(GetLastError());
    }
    int error = 0;
    if (IsReadableDevice(opened)) {
        *identity = FileIdentity();
        identity->kind = FileIdentity::Kind::Device;
        *size = -1;
    } else if (GetFileType(opened) == FILE_TYPE_DISK) {
        error = IdentityOfHandle(opened, identity);
        LARGE_INTEGER length;
        *size = GetFileSizeEx(opened, &length) ? static_cast<std::int64_t>(length.QuadPart) : -1;
    } else {
        error = ESPIPE;
    }
    if (error != 0) {
        CloseHandle(opened);
        return error;
    }
    *handle = reinterpret_cast<std::intptr_t>(opened);
    return 0;
}

}  // namespace

bool ImageFile::Open(const char* path) noexcept {
    Close();
    if (path == nullptr || IsPortDevice(path)) {
        error = path == nullptr ? EINVAL : ESPIPE;
        return false;
    }
    error =
        FolderOrAccess(GetFileAttributesA, path,
                       TakeHandle(OpenForReading(CreateFileA, path), &native, &size, &identity));
    return error == 0;
}

bool ImageFile::Open(const wchar_t* path) noexcept {
    Close();
    if (path == nullptr || IsPortDevice(path)) {
        error = path == nullptr ? EINVAL : ESPIPE;
        return false;
    }
    error =
        FolderOrAccess(GetFileAttributesW, path,
                       TakeHandle(OpenForReading(CreateFileW, path), &native, &size, &identity));
    return error == 0;
}

// The handle is released whatever CloseHandle reports, so it is never closed
// twice.
bool ImageFile::CloseNative() noexcept {
    HANDLE closing = reinterpret_cast<HANDLE>(native);
    native = Closed;
    if (!CloseHandle(closing)) {
        error = ErrnoFromWindowsError(GetLastError());
        return false;
    }
    return true;
}

// A device such as NUL tells no size, as at the open.
std::int64_t ImageFile::CurrentNativeSize() noexcept {
    HANDLE handle = reinterpret_cast<HANDLE>(native);
    LARGE_INTEGER length;
    if (size < 0) {
        return -1;
    }
    if (!GetFileSizeEx(handle, &length)) {
        error = ErrnoFromWindowsError(GetLastError());
        return -1;
    }
    return static_cast<std::int64_t>(length.QuadPart);
}

int ImageFile::ReadNative(std::int64_t offset, std::uint8_t* buffer, int count) noexcept {
    int failed = 0;
    const int done =
        quendarix::ReadAt(reinterpret_cast<HANDLE>(native), offset, buffer, count, &failed);
    if (failed != 0) {
        error = failed;
    }
    return done;
}

}  // namespace detail
}  // namespace quendarix

/*
 * Writes single lines to standard output or standard error, and identifies the file or block
 * device behind either stream. PrintLine formats into a stack buffer and passes it to WriteLine,
 * which adds the platform's line end and hands the bytes to WriteAll. IdentifyStream returns 0
 * even when it finds nothing to compare, so the result lies in the identity, not in the return
 * value.
 */
#include "console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "write_all.h"

#ifdef _WIN32
#include <windows.h>

#include <quendarix/system_error.h>
#else
#include <sys/stat.h>
#endif

namespace quendarix {

namespace {

#ifdef _WIN32
const char LineEnd[] = "\r\n";

NativeFile FileOf(Console console) {
    return GetStdHandle(console == Console::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}
#else
const char LineEnd[] = "\n";

NativeFile FileOf(Console console) {
    return console == Console::Output ? 1 : 2;
}
#endif

// Leaves out the terminating null that sizeof counts: 2 on Windows, 1 elsewhere.
constexpr std::size_t LineEndLength = sizeof LineEnd - 1;

}  // namespace

#ifdef _WIN32
int IdentifyStream(Console console, FileIdentity* identity) noexcept {
    *identity = FileIdentity();
    const HANDLE handle = FileOf(console);
    // A process may have no such handle, and consoles and pipes have no file index; the identity
    // then stays as reset above.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        GetFileType(handle) != FILE_TYPE_DISK) {
        return 0;
    }
    // Wine hands a stream that the Unix shell redirected to a file over as
    // a handle that answers no question about its file: there is nothing to
    // compare.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        const DWORD code = GetLastError();
        return code == ERROR_INVALID_HANDLE ? 0 : ErrnoFromWindowsError(code);
    }
    identity->kind = FileIdentity::Stored;
    identity->volume = information.dwVolumeSerialNumber;
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined; halves 1
    // and 2 give 0x100000002.
    identity->file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return 0;
}
#else
// A closed stream writes nowhere.
int IdentifyStream(Console console, FileIdentity* identity) noexcept {
    *identity = FileIdentity();
    struct stat status;
    if (::fstat(FileOf(console), &status) != 0) {
        return errno == EBADF ? 0 : errno;
    }
    if (S_ISREG(status.st_mode)) {
        identity->kind = FileIdentity::Stored;
        identity->volume = static_cast<std::uint64_t>(status.st_dev);
        identity->file = static_cast<std::uint64_t>(status.st_ino);
    } else if (S_ISBLK(status.st_mode)) {
        identity->kind = FileIdentity::Device;
        // st_rdev is the device the node stands for; st_dev would be the file system holding the
        // node.
        identity->volume = static_cast<std::uint64_t>(status.st_rdev);
    }
    return 0;
}
#endif

int WriteLine(Console console, const char* text) noexcept {
    char line[MaxLineLength];
    std::size_t length = std::strlen(text);
    // Overlong text is cut, so the line end still fits.
    if (length > sizeof line - LineEndLength) {
        length = sizeof line - LineEndLength;
    }
    std::memcpy(line, text, length);
    std::memcpy(line + length, LineEnd, LineEndLength);
    return WriteAll(FileOf(console), line, length + LineEndLength);
}

int PrintLine(Console console, const char* format, ...) noexcept {
    char text[MaxLineLength];
    std::va_list arguments;
    va_start(arguments, format);
    // Keeps at most MaxLineLength - 1 characters; on Windows WriteLine then cuts one more from a
    // full buffer.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return WriteLine(console, text);
}

}  // namespace quendarix

#include "reports/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/write_all.h"

#ifdef _WIN32
#include <windows.h>

#include "windows_error.h"
#else
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#endif

namespace quendarix {

namespace {

#ifdef _WIN32
const char LineEnd[] = "\r\n";
#else
const char LineEnd[] = "\n";
#endif

constexpr std::size_t LineEndLength = sizeof LineEnd - 1;

NativeFile FileOf(Console console) {
    return StreamFile(console);
}

}  // namespace

#ifdef _WIN32
NativeFile StreamFile(Console console) noexcept {
    return GetStdHandle(console == Console::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}
#else
NativeFile StreamFile(Console console) noexcept {
    return console == Console::Output ? 1 : 2;
}
#endif

#ifdef _WIN32
int IdentifyStream(Console console, FileIdentity* identity) noexcept {
    *identity = FileIdentity();
    const HANDLE handle = FileOf(console);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        GetFileType(handle) != FILE_TYPE_DISK) {
        return 0;
    }
    // Wine hands a stream that the Unix shell redirected to a file over as
    // a handle that tells no identity: it is a stored file all the same,
    // named by no volume and number, so that only its bytes can tell it
    // from the image.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        const DWORD code = GetLastError();
        if (code == ERROR_INVALID_HANDLE) {
            identity->kind = FileIdentity::Kind::Stored;
            return 0;
        }
        return ErrnoFromWindowsError(code);
    }
    identity->kind = FileIdentity::Kind::Stored;
    identity->volume = information.dwVolumeSerialNumber;
    identity->file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return 0;
}
#else
// A closed stream writes nowhere, and neither does a descriptor open only
// for reading: with standard output closed, the image itself may be opened
// as descriptor 1, and writes there fail without harm.
int IdentifyStream(Console console, FileIdentity* identity) noexcept {
    *identity = FileIdentity();
    const int flags = ::fcntl(FileOf(console), F_GETFL);
    if (flags < 0) {
        return errno == EBADF ? 0 : errno;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        return 0;
    }
    struct stat status;
    if (::fstat(FileOf(console), &status) != 0) {
        return errno;
    }
    if (S_ISREG(status.st_mode)) {
        identity->kind = FileIdentity::Kind::Stored;
        identity->volume = static_cast<std::uint64_t>(status.st_dev);
        identity->file = static_cast<std::uint64_t>(status.st_ino);
    } else if (S_ISBLK(status.st_mode)) {
        identity->kind = FileIdentity::Kind::Device;
        identity->volume = static_cast<std::uint64_t>(status.st_rdev);
    }
    return 0;
}
#endif

#ifdef _WIN32
int ConsoleUnits(const char* text, std::size_t size, wchar_t* units, int capacity,
                 std::size_t* used) noexcept {
    constexpr int MaxBlock = 2048;
    char bytes[MaxBlock];
    const std::size_t room =
        static_cast<std::size_t>(capacity < MaxBlock ? (capacity > 0 ? capacity : 0) : MaxBlock);
    std::size_t held = 0;
    std::size_t at = 0;
    for (; at < size; ++at) {
        const bool lineEnd = text[at] == '\n';
        if (held + (lineEnd ? 2 : 1) > room) {
            break;
        }
        if (lineEnd) {
            bytes[held++] = '\r';
        }
        bytes[held++] = text[at];
    }
    // A block that stops before the text's end ends on a whole character:
    // the bytes of one that began are left for the next block (a UTF-8
    // character is at most four bytes).
    const auto continues = [&](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    if (at < size && continues(at)) {
        std::size_t start = at;
        while (start > 0 && at - start < 3 && continues(start - 1)) {
            --start;
        }
        if (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0xC0) {
            held -= at - (start - 1);
            at = start - 1;
        }
    }
    *used = at;
    if (held == 0) {
        return 0;
    }
    return MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(held), units, capacity);
}

namespace {

// Whether the handle is a console, which takes text as UTF-16 whatever its
// code page.
bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Writes UTF-8 text to a console as UTF-16, "\n" as CR LF.
int WriteToConsole(HANDLE handle, const char* text, std::size_t size) {
    constexpr int Units = 1024;
    wchar_t units[Units];
    std::size_t at = 0;
    while (at < size) {
        std::size_t used = 0;
        const int count = ConsoleUnits(text + at, size - at, units, Units, &used);
        if (used == 0) {
            return EILSEQ;
        }
        DWORD written = 0;
        if (count > 0 &&
            (!WriteConsoleW(handle, units, static_cast<DWORD>(count), &written, nullptr) ||
             written != static_cast<DWORD>(count))) {
            return ErrnoFromWindowsError(GetLastError());
        }
        at += used;
    }
    return 0;
}

}  // namespace
#endif

int WriteLine(Console console, const char* text) noexcept {
    char line[MaxLineLength];
    std::size_t length = std::strlen(text);
    if (length > sizeof line - LineEndLength) {
        length = sizeof line - LineEndLength;
    }
    std::memcpy(line, text, length);
#ifdef _WIN32
    // A console gets the line as UTF-16 (names in it are UTF-8); a file or
    // a pipe gets its UTF-8 bytes.
    if (IsConsole(FileOf(console))) {
        line[length] = '\n';
        return WriteToConsole(FileOf(console), line, length + 1);
    }
#endif
    std::memcpy(line + length, LineEnd, LineEndLength);
    return WriteAll(FileOf(console), line, length + LineEndLength);
}

int WriteText(Console console, const char* text, std::size_t size) noexcept {
#ifdef _WIN32
    if (IsConsole(FileOf(console))) {
        return WriteToConsole(FileOf(console), text, size);
    }
    // Each "\n" goes out as CR LF, through a block of fixed size.
    char block[4096];
    std::size_t held = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (held + LineEndLength > sizeof block) {
            if (const int error = WriteAll(FileOf(console), block, held)) {
                return error;
            }
            held = 0;
        }
        if (text[i] == '\n') {
            std::memcpy(block + held, LineEnd, LineEndLength);
            held += LineEndLength;
        } else {
            block[held++] = text[i];
        }
    }
    return WriteAll(FileOf(console), block, held);
#else
    return WriteAll(FileOf(console), text, size);
#endif
}

bool IsInteractive(Console console) noexcept {
#ifdef _WIN32
    return IsConsole(FileOf(console));
#else
    return ::isatty(FileOf(console)) == 1;
#endif
}

#ifdef _WIN32
int WriteTextLine(Console console, const char* shiftJis, const char* utf8) noexcept {
    const HANDLE handle = FileOf(console);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) {
        return WriteLine(console, shiftJis);
    }
    wchar_t line[MaxLineLength];
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, line, MaxLineLength - 2);
    if (length <= 0) {
        return WriteLine(console, shiftJis);
    }
    line[length - 1] = L'\r';
    line[length] = L'\n';
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(length + 1);
    return WriteConsoleW(handle, line, count, &written, nullptr) && written == count
               ? 0
               : ErrnoFromWindowsError(GetLastError());
}
#else
namespace {

// The locale the environment names for characters: LC_ALL, then LC_CTYPE,
// then LANG, the first that is set and not empty; null when none is.
const char* LocaleNameFromEnvironment() {
    static const char* const variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return nullptr;
}

// Whether a locale name such as "en_US.UTF-8" or "ja_JP.utf8@euro" names
// the UTF-8 code set: the part after the dot, up to an "@".
bool NameSaysUtf8(const char* name) {
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) {
        return false;
    }
    char codeset[16] = {};
    std::size_t length = 0;
    for (const char* at = dot + 1; *at != '\0' && *at != '@'; ++at) {
        if (*at != '-' && length < sizeof codeset - 1) {
            codeset[length++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*at)));
        }
    }
    return std::strcmp(codeset, "utf8") == 0;
}

// Whether the user's locale uses UTF-8. Where that locale is not installed
// (common in containers and over ssh), the terminal still takes what its
// name says. The program's own locale is put back at once, so nothing else
// changes.
bool LocaleIsUtf8() {
    const char* name = std::setlocale(LC_CTYPE, "");
    bool utf8 = false;
    if (name != nullptr) {
        utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    } else {
        const char* named = LocaleNameFromEnvironment();
        utf8 = named != nullptr && NameSaysUtf8(named);
    }
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

}  // namespace

int WriteTextLine(Console console, const char* shiftJis, const char* utf8) noexcept {
    const bool readable = ::isatty(FileOf(console)) == 1 && LocaleIsUtf8();
    return WriteLine(console, readable ? utf8 : shiftJis);
}
#endif

void EscapeControlBytes(const char* text, char* escaped, std::size_t size) noexcept {
    std::size_t at = 0;
    for (const char* next = text; *next != '\0'; ++next) {
        const unsigned char byte = static_cast<unsigned char>(*next);
        char piece[5] = {static_cast<char>(byte), '\0'};
        if (byte == '\n' || byte == '\t' || byte == '\r') {
            piece[0] = '\\';
            piece[1] = byte == '\n' ? 'n' : byte == '\t' ? 't' : 'r';
            piece[2] = '\0';
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(piece, sizeof piece, "\\x%02X", byte);
        }
        const std::size_t length = std::strlen(piece);
        // Cut before a piece that does not fit whole, never inside one.
        if (at + length >= size) {
            break;
        }
        std::memcpy(escaped + at, piece, length);
        at += length;
    }
    if (size > 0) {
        escaped[at] = '\0';
    }
}

// The formatted line has no line end of its own: every control byte in it
// came from an argument (a name, a path) and is shown escaped, so that a
// name cannot split the line or forge another.
int PrintLine(Console console, const char* format, ...) noexcept {
    char text[MaxLineLength];
    char escaped[MaxLineLength];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    EscapeControlBytes(text, escaped, sizeof escaped);
    return WriteLine(console, escaped);
}

}  // namespace quendarix

#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "write_all.h"

#ifdef _WIN32
#include <windows.h>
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

constexpr std::size_t LineEndLength = sizeof LineEnd - 1;

}  // namespace

int WriteLine(Console console, const char* text) noexcept {
    char line[MaxLineLength];
    std::size_t length = std::strlen(text);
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
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return WriteLine(console, text);
}

}  // namespace quendarix

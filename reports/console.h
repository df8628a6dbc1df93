// The program's lines on standard output and standard error: each line goes
// out in one write, with the platform's line end (LF, or CR LF on Windows),
// so that writers sharing a pipe or a console never split it.
#ifndef QUENDARIX_REPORTS_CONSOLE_H
#define QUENDARIX_REPORTS_CONSOLE_H

#include <cstddef>

#include <quendarix/file_identity.h>

#include "platform/write_all.h"

namespace quendarix {

enum class Console { Output, Error };

// The descriptor or handle of a standard stream.
NativeFile StreamFile(Console console) noexcept;

// The identity of the file a standard stream writes to, when it is a file on
// a disk (a regular file or a block device); kind Absent for anything else (a
// terminal, a pipe, a device that stores nothing, a closed stream). Under
// wine a file that a Unix shell opened tells no identity: kind Stored, with
// volume and file 0: only its bytes can tell it from the image. Returns 0, or the
// errno value when the system cannot say what the stream is.
int IdentifyStream(Console console, FileIdentity* identity) noexcept;

// The longest line the program writes, line end included: room for two file
// names of 255 bytes (an output and its temporary name) and the words around
// them.
constexpr int MaxLineLength = 1024;

// Writes text and a line end. Returns 0, or the errno value of the failure.
// On Windows a console gets the text, UTF-8, as UTF-16 (WriteConsoleW),
// whatever its code page; a file or a pipe gets the UTF-8 bytes.
int WriteLine(Console console, const char* text) noexcept;

// Writes size bytes of text whose lines end in "\n", each line end as the
// platform's, to a console as WriteLine does. Returns 0, or the errno value
// of the first failure.
int WriteText(Console console, const char* text, std::size_t size) noexcept;

// Whether the stream is a terminal or a console, where a person reads it as
// it comes (and so wants each line at once, in order with standard error).
bool IsInteractive(Console console) noexcept;

#ifdef _WIN32
// Converts the longest start of `size` bytes of UTF-8 text that fits into
// `capacity` UTF-16 units, each "\n" as CR LF, ending on a whole character
// where more text follows. Returns the units written (bytes that are no
// UTF-8 become U+FFFD), with *used the bytes taken: what a console is
// given, block by block.
int ConsoleUnits(const char* text, std::size_t size, wchar_t* units, int capacity,
                 std::size_t* used) noexcept;
#endif

// Writes a line of text that is not ASCII where a person reads it in the
// form that shows it: a Windows console gets it as UTF-16 (WriteConsoleW),
// whatever its code page; a terminal whose locale's character set is UTF-8
// gets it in UTF-8. Anywhere else (a file, a pipe, another terminal) it goes
// out as the fixed Shift-JIS bytes, so that scripts always see the same
// bytes. Returns 0, or the errno value of the failure.
int WriteTextLine(Console console, const char* shiftJis, const char* utf8) noexcept;

// Copies text into escaped (size bytes), each control byte (0x00-0x1F,
// 0x7F) written as \n, \t, \r or \xNN; bytes from 0x80 stay as they are,
// so that UTF-8 and Shift-JIS names stay readable. Cut where a piece no
// longer fits whole.
void EscapeControlBytes(const char* text, char* escaped, std::size_t size) noexcept;

// Formats a line as printf does, cut at MaxLineLength, and writes it with
// its control bytes escaped (EscapeControlBytes): names and paths in it
// cannot split it into lines of their own.
int PrintLine(Console console, const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace quendarix

#endif  // QUENDARIX_REPORTS_CONSOLE_H

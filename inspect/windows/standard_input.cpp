// Standard input on Windows: GetConsoleMode tells a console; a redirected
// file or a pipe is read with ReadFile to its end.
#include "standard_input.h"

#include <windows.h>

#include <cerrno>

#include "windows_error.h"

namespace quendarix {
namespace inspect {

namespace {

constexpr DWORD ReadBlock = 64 * 1024;

}  // namespace

bool StandardInputIsTerminal() noexcept {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

int ReadStandardInput(std::vector<std::uint8_t>* bytes, std::size_t limit) {
    bytes->clear();
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        const std::size_t held = bytes->size();
        if (held > limit) {
            return EFBIG;
        }
        bytes->resize(held + ReadBlock);
        DWORD got = 0;
        const BOOL read = ReadFile(input, bytes->data() + held, ReadBlock, &got, nullptr);
        bytes->resize(held + got);
        if (!read) {
            const DWORD code = GetLastError();
            // A pipe whose writer has gone has ended.
            return code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF
                       ? 0
                       : ErrnoFromWindowsError(code);
        }
        if (got == 0) {
            return 0;
        }
    }
}

}  // namespace inspect
}  // namespace quendarix

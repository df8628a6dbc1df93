/*
 * Converts NUL-terminated UTF-8 names to UTF-16 in one strict call, leaving an empty name on
 * failure.
 */
#include "platform/windows/utf8_name.h"

#include <windows.h>

namespace quendarix {

void WidenName(const char* name, wchar_t* wide, int size) noexcept {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, size) == 0) {
        wide[0] = L'\0';
    }
}

}  // namespace quendarix

// The words for an errno value in the program's messages: the C library's
// (strerror), and on Windows the program's own for the values that msvcrt
// has no text for (ELOOP and the others past its table), so that no line
// says "Unknown error".
#ifndef QUENDARIX_PLATFORM_ERROR_TEXT_H
#define QUENDARIX_PLATFORM_ERROR_TEXT_H

namespace quendarix {

const char* ErrorText(int error) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_PLATFORM_ERROR_TEXT_H

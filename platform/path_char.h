// The character of the system's paths: UTF-16 units on Windows, bytes
// elsewhere.
#ifndef QUENDARIX_PLATFORM_PATH_CHAR_H
#define QUENDARIX_PLATFORM_PATH_CHAR_H

namespace quendarix {

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

}  // namespace quendarix

#endif  // QUENDARIX_PLATFORM_PATH_CHAR_H

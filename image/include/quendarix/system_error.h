// System errors as the library reports them: errno values on every platform,
// so that std::strerror describes them.
#ifndef QUENDARIX_SYSTEM_ERROR_H
#define QUENDARIX_SYSTEM_ERROR_H

#include <quendarix/export.h>

namespace quendarix {

#ifdef _WIN32
// The errno value that stands for a Windows error code (GetLastError); EIO
// for codes without a closer match.
QUENDARIX_EXPORT int ErrnoFromWindowsError(unsigned long code) noexcept;
#endif

}  // namespace quendarix

#endif  // QUENDARIX_SYSTEM_ERROR_H

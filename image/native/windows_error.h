// Windows error codes as errno values, so that every failure is described as
// std::strerror describes it on every platform. Internal to the project:
// the reader and the programs link it from image/native, never a copy.
#ifndef QUENDARIX_WINDOWS_ERROR_H
#define QUENDARIX_WINDOWS_ERROR_H

namespace quendarix {

// The errno value that stands for a Windows error code (GetLastError); EIO
// for codes without a closer match.
int ErrnoFromWindowsError(unsigned long code) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_WINDOWS_ERROR_H

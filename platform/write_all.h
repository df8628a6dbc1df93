// Writing a whole block to an open file, the way every write of the program
// goes out: retried where the system wrote only part of it or was
// interrupted, and failing with the system's error otherwise.
#ifndef QUENDARIX_PLATFORM_WRITE_ALL_H
#define QUENDARIX_PLATFORM_WRITE_ALL_H

#include <cstddef>
#include <cstdint>

namespace quendarix {

#ifdef _WIN32
using NativeFile = void*;  // a HANDLE
#else
using NativeFile = int;  // a file descriptor
#endif

// The value of a file that is not open: -1, also Windows' INVALID_HANDLE_VALUE,
// so that a mistaken use fails instead of reaching standard input.
inline NativeFile NoNativeFile() noexcept {
#ifdef _WIN32
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
#else
    return -1;
#endif
}

// Interrupted writes are retried at most this often in a row.
constexpr int MaxInterruptedWrites = 100;

// Writes size bytes from data to file. Returns 0, or the errno value of the
// failure; *written, when given, counts the bytes that went out either way.
int WriteAll(NativeFile file, const void* data, std::size_t size,
             std::size_t* written = nullptr) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_PLATFORM_WRITE_ALL_H

// Reading a file by position, retrying what the system cuts short: the one
// loop the reader and the programs' own reads share. Internal to the
// project, never installed.
#ifndef QUENDARIX_NATIVE_READ_AT_H
#define QUENDARIX_NATIVE_READ_AT_H

#include <cstdint>

namespace quendarix {

// A descriptor on POSIX systems, a HANDLE on Windows.
#ifdef _WIN32
using ReadHandle = void*;
#else
using ReadHandle = int;
#endif

// Reads up to count bytes at offset, retrying short reads (and, on POSIX,
// interrupted ones, a bounded number of times in a row). Returns the number
// read: short at the end of the file, or where an error stopped it, with
// *error set to its errno value (0 when none did). A read that fails before
// any byte returns -1.
int ReadAt(ReadHandle file, std::int64_t offset, std::uint8_t* buffer, int count,
           int* error) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_NATIVE_READ_AT_H

// Reading back a file the program looks at, to compare it with the image:
// its size when it is a stored file, a read-only descriptor or handle on it
// (a write-only one is opened again for reading, never through its path),
// and reads by position. Each platform's half lies in posix/ or windows/.
#ifndef QUENDARIX_PLATFORM_READABLE_FILE_H
#define QUENDARIX_PLATFORM_READABLE_FILE_H

#include <cstdint>

#include "platform/write_all.h"

namespace quendarix {

// The size of the open file when it is a regular file; -1 for anything else
// (a device, a pipe, a terminal, a folder). Returns 0, or the errno value.
int RegularFileSize(NativeFile file, std::int64_t* size) noexcept;

#ifndef _WIN32
// What would change if a regular file's bytes changed: its device, inode,
// size and modification time (not its change time, which a rename moves).
struct FileStamp {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;
};

inline bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.volume == b.volume && a.file == b.file && a.size == b.size && a.modified == b.modified;
}

// The stamp of the open file when it is a regular file (a device's bytes
// change without its times). Returns 0 with *regular set, or the errno
// value.
int RegularFileStamp(NativeFile file, FileStamp* stamp, bool* regular) noexcept;

// The size of the open block device, asked without moving its offset (a
// standard stream shares it). Returns 0, or the errno value (ENOTSUP where
// the system has no such question).
int BlockDeviceSize(NativeFile device, std::int64_t* size) noexcept;
#endif

// The same for the file that path leads to, links followed; -1 also when
// nothing of that name exists. Returns 0, or the errno value.
int RegularPathSize(const char* path, std::int64_t* size) noexcept;
#ifdef _WIN32
int RegularPathSize(const wchar_t* path, std::int64_t* size) noexcept;
#endif

// A file that reads the open file `file`: POSIX `file` itself when it was
// opened for reading, else a new read-only open of the same file (Linux:
// /proc/self/fd/N); Windows a new open by ReOpenFile, or `file` itself when
// that fails and it reads. *owned says whether the caller must close it
// with CloseReadable. Returns 0, or the errno value when the file cannot be
// read.
int ReadableFile(NativeFile file, NativeFile* readable, bool* owned) noexcept;

// Opens the file that path leads to for reading, links followed, without
// blocking on a FIFO. Returns 0, or the errno value.
int OpenReadable(const char* path, NativeFile* readable) noexcept;
#ifdef _WIN32
int OpenReadable(const wchar_t* path, NativeFile* readable) noexcept;
#endif

void CloseReadable(NativeFile readable) noexcept;

// Reads up to count bytes at offset, retrying interrupted and short reads.
// Returns the number read (short only at the end of the file), or -1 with
// *error set.
int ReadFileAt(NativeFile file, std::int64_t offset, std::uint8_t* buffer, int count,
               int* error) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_PLATFORM_READABLE_FILE_H

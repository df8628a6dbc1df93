// ImageFile: an image file, or an image in memory, opened for reading, as
// the reader uses it.
//
// Internal: it is declared here only because the reader's object holds one.
// It is not part of the library's interface, is not exported from a shared
// build, and may change in any release; use D88Reader.
//
// It opens only what can be read by position, regular files and block
// devices, and never blocks while opening: a FIFO, socket, terminal or
// directory is refused at once. Reads are positional, retry interrupted calls
// a bounded number of times, and keep the system error of the last read that
// failed, so that a failing disk is told apart from the end of the file.
// System errors are errno values on every platform.
#ifndef QUENDARIX_IMAGE_FILE_H
#define QUENDARIX_IMAGE_FILE_H

#include <cstddef>
#include <cstdint>

#include <quendarix/file_identity.h>

namespace quendarix {
namespace detail {

// The block of the image file that the reader's walks read from. It lives in
// the reader, so that a read call needs little stack and reading one sector
// at a time, the tracks in stored order, costs no more reads of the file than
// a run (backward, each track is a jump: under four times the reads): the
// block holds the file's bytes [start, start + length) and stays valid
// between calls.
struct FileBlock {
    static constexpr int Size = 32768;
    std::int64_t start = 0;
    int length = 0;
    int readSize = 0;
    std::uint8_t bytes[Size];
};

class ImageFile {
public:
    ImageFile() noexcept = default;
    ~ImageFile() noexcept;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    // Moving takes the open file over; the file moved from is closed.
    ImageFile(ImageFile&& other) noexcept;
    ImageFile& operator=(ImageFile&& other) noexcept;

    // Opens path for reading, closing an open file first, and clears the
    // error. False, with the error kept, when it cannot be opened or is not a
    // file that can be read by position.
    bool Open(const char* path) noexcept;
#ifdef _WIN32
    bool Open(const wchar_t* path) noexcept;
#endif
    // Reads the size bytes at data as the file, without copying them; they
    // must stay valid and unchanged while open. Closes an open file first.
    // False (EINVAL) for null data with a size other than 0.
    bool OpenMemory(const std::uint8_t* data, std::size_t size) noexcept;
    // Closes the file, if open. False when the system reports an error on
    // closing; the error is kept.
    bool Close() noexcept;
    bool IsOpen() const noexcept {
        return native != Closed || inMemory;
    }

    // Reads up to count bytes at offset into buffer. Returns the number read,
    // short at the end of the file or when the system fails after part of
    // the bytes (those bytes are handed over and the error is kept), or -1
    // when the file is not open, the arguments are negative, or the system
    // fails before any byte (the error is kept).
    int ReadAt(std::int64_t offset, std::uint8_t* buffer, int count) noexcept;

    // The bytes of an image opened in memory, to be read where they lie;
    // null for a file (and for an empty block).
    const std::uint8_t* MemoryBytes() const noexcept {
        return inMemory ? memory : nullptr;
    }

    // The file's size in bytes when it was opened (a memory block's size);
    // -1 when closed or when the system cannot tell (a character device).
    std::int64_t Size() const noexcept {
        return size;
    }

    // The file's size now, asked through the open descriptor or handle (a
    // memory block's size); -1 when closed, when the system cannot tell (a
    // character device) or when asking fails (the error is kept).
    std::int64_t CurrentSize() noexcept;

    // errno value of the last failure, 0 when none since Open or ClearError.
    int Error() const noexcept {
        return error;
    }
    void ClearError() noexcept {
        error = 0;
    }
    // Identity of the open file; kind Absent when closed.
    const FileIdentity& Identity() const noexcept {
        return identity;
    }

private:
    // The value of a descriptor or handle that is not open: -1 is also
    // Windows' INVALID_HANDLE_VALUE.
    static constexpr std::intptr_t Closed = -1;

    // The system's half, one file per platform.
    int ReadNative(std::int64_t offset, std::uint8_t* buffer, int count) noexcept;
    bool CloseNative() noexcept;
    std::int64_t CurrentNativeSize() noexcept;

    // A POSIX descriptor or a Windows HANDLE.
    std::intptr_t native = Closed;
    const std::uint8_t* memory = nullptr;
    bool inMemory = false;
    std::int64_t size = -1;
    int error = 0;
    FileIdentity identity;
};

}  // namespace detail
}  // namespace quendarix

#endif  // QUENDARIX_IMAGE_FILE_H

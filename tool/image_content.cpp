#include "image_content.h"

#include <cerrno>
#include <cstring>

#include "readable_file.h"

namespace quendarix {

namespace {

// The comparison's chunk. The two buffers are static: the program is single
// threaded, and a small stack limit must not hurt it.
constexpr int Chunk = 65536;
std::uint8_t fileChunk[Chunk];
std::uint8_t imageChunk[Chunk];

// Whether a file of `size` bytes may hold the image: the sizes agree where
// the image's is known (a character device's is not), and it is not empty.
bool MayHoldImage(std::int64_t size, const D88Reader& image) {
    const std::int64_t imageSize = image.GetImageSize();
    return size > 0 && (imageSize < 0 || size == imageSize);
}

// The image's bytes, read again now through the reader's open file, against
// the file's: the same when every chunk agrees and the image ends where the
// file does. Returns 0, or the errno value of a read that failed.
int CompareBytes(NativeFile readable, std::int64_t size, D88Reader& image, bool* same) {
    *same = false;
    for (std::int64_t offset = 0; offset < size; offset += Chunk) {
        const int count = size - offset < Chunk ? static_cast<int>(size - offset) : Chunk;
        int error = 0;
        const int got = ReadFileAt(readable, offset, fileChunk, count, &error);
        if (got < 0) {
            return error;
        }
        const int imageGot = image.ReadImageBytes(offset, imageChunk, count);
        if (imageGot < 0) {
            return image.GetReadError() != 0 ? image.GetReadError() : EIO;
        }
        if (got != count || imageGot != count ||
            std::memcmp(fileChunk, imageChunk, static_cast<std::size_t>(count)) != 0) {
            return 0;
        }
    }
    const int beyond = image.ReadImageBytes(size, imageChunk, 1);
    if (beyond < 0) {
        return image.GetReadError() != 0 ? image.GetReadError() : EIO;
    }
    *same = beyond == 0;
    return 0;
}

template <typename Char>
int PathHolds(const Char* path, D88Reader& image, bool* same) {
    *same = false;
    std::int64_t size = -1;
    int error = RegularPathSize(path, &size);
    if (error != 0 || !MayHoldImage(size, image)) {
        return error;
    }
    NativeFile readable = NoNativeFile();
    error = OpenReadable(path, &readable);
    if (error != 0) {
        return error == ENOENT ? 0 : error;
    }
    error = FileHoldsImage(readable, image, same);
    CloseReadable(readable);
    return error;
}

}  // namespace

int FileHoldsImage(NativeFile file, D88Reader& image, bool* same) noexcept {
    *same = false;
    std::int64_t size = -1;
    int error = RegularFileSize(file, &size);
    if (error != 0 || !MayHoldImage(size, image)) {
        return error;
    }
    NativeFile readable = NoNativeFile();
    bool owned = false;
    error = ReadableFile(file, &readable, &owned);
    if (error == 0) {
        error = CompareBytes(readable, size, image, same);
    }
    if (owned) {
        CloseReadable(readable);
    }
    return error;
}

int PathHoldsImage(const char* path, D88Reader& image, bool* same) noexcept {
    return PathHolds(path, image, same);
}

#ifdef _WIN32
int PathHoldsImage(const wchar_t* path, D88Reader& image, bool* same) noexcept {
    return PathHolds(path, image, same);
}
#endif

}  // namespace quendarix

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

// A block device shows a file behind it (a loop device) cut to whole sectors
// of this size.
constexpr std::int64_t DeviceSector = 512;

// How many bytes of a file of `size` bytes hold the image when it is the
// image: all of them where the sizes agree (or the image's is not known, as
// a character device's), the whole device where the image is a block device
// that shows this file cut to whole sectors; 0 where it cannot hold the
// image, an empty file included.
std::int64_t ImageBytesIn(std::int64_t size, const D88Reader& image) {
    const std::int64_t imageSize = image.GetImageSize();
    if (size <= 0) {
        return 0;
    }
    if (imageSize < 0 || size == imageSize) {
        return size;
    }
    const bool device = image.GetFileIdentity().kind == FileIdentity::Kind::Device;
    if (device && imageSize > 0 && imageSize % DeviceSector == 0 && size > imageSize &&
        size - imageSize < DeviceSector) {
        return imageSize;
    }
    return 0;
}

// The image's bytes, read again now through the reader's open file, against
// the first `size` of the file's: the same when every chunk agrees and the
// image ends there. Returns 0, or the errno value of a read that failed.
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

// The file at path, of `size` bytes (-1 for what is no regular file), read
// and compared where its size could be the image's.
template <typename Char>
int SizedPathHolds(const Char* path, std::int64_t size, D88Reader& image, bool* same) {
    *same = false;
    if (ImageBytesIn(size, image) == 0) {
        return 0;
    }
    NativeFile readable = NoNativeFile();
    if (const int unopened = OpenReadable(path, &readable)) {
        return unopened == ENOENT ? 0 : unopened;
    }
    const int unknown = FileHoldsImage(readable, image, same);
    CloseReadable(readable);
    return unknown;
}

template <typename Char>
int PathHolds(const Char* path, D88Reader& image, bool* same) {
    *same = false;
    std::int64_t size = -1;
    const int error = RegularPathSize(path, &size);
    return error != 0 ? error : SizedPathHolds(path, size, image, same);
}

}  // namespace

int FileHoldsImage(NativeFile file, D88Reader& image, bool* same) noexcept {
    *same = false;
    std::int64_t size = -1;
    int error = RegularFileSize(file, &size);
    const std::int64_t compared = ImageBytesIn(size, image);
    if (error != 0 || compared == 0) {
        return error;
    }
    NativeFile readable = NoNativeFile();
    bool owned = false;
    error = ReadableFile(file, &readable, &owned);
    if (error == 0) {
        error = CompareBytes(readable, compared, image, same);
    }
    if (owned) {
        CloseReadable(readable);
    }
    return error;
}

int PathHoldsImage(const char* path, D88Reader& image, bool* same) noexcept {
    return PathHolds(path, image, same);
}

int SizedPathHoldsImage(const char* path, std::int64_t size, D88Reader& image,
                        bool* same) noexcept {
    return SizedPathHolds(path, size, image, same);
}

#ifdef _WIN32
int PathHoldsImage(const wchar_t* path, D88Reader& image, bool* same) noexcept {
    return PathHolds(path, image, same);
}
#endif

}  // namespace quendarix

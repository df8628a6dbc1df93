#include "image_guard/image_content.h"

#include <cerrno>
#include <cstring>

#include "platform/readable_file.h"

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
// image, an empty file included. The image's size is its size now
// (ImageSizeNow).
std::int64_t ImageBytesIn(std::int64_t size, std::int64_t imageSize, const D88Reader& image) {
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

#ifndef _WIN32
// How many bytes of a block device of `size` bytes hold the image when the
// device shows it: the image's whole size on a device at least as large
// (another loop device over the image, a disk that starts with it), or the
// whole device where it shows the image cut to whole sectors (a loop device
// over it); 0 where it cannot.
std::int64_t ImageBytesOnDevice(std::int64_t size, std::int64_t imageSize) {
    if (size <= 0 || imageSize <= 0) {
        return 0;
    }
    if (size >= imageSize) {
        return imageSize;
    }
    return imageSize - size < DeviceSector ? size : 0;
}
#endif

// The image's size now, asked through the file the reader holds, so that an
// image that grew or shrank since the open is compared as it is; -1 for an
// image that tells no size (a character device). Returns 0, or the errno
// value when the size cannot be asked.
int ImageSizeNow(D88Reader& image, std::int64_t* size) {
    *size = image.GetCurrentImageSize();
    if (*size < 0 && image.GetImageSize() >= 0) {
        return image.GetReadError() != 0 ? image.GetReadError() : EIO;
    }
    return 0;
}

// The image's first `size` bytes, read again now through the reader's open
// file, against the first `size` of the file's: the same when every chunk
// agrees and, where `whole`, the image ends there. Returns 0, or the errno
// value of a read that failed.
int CompareBytes(NativeFile readable, std::int64_t size, bool whole, D88Reader& image, bool* same) {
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
    if (!whole) {
        *same = true;
        return 0;
    }
    const int beyond = image.ReadImageBytes(size, imageChunk, 1);
    if (beyond < 0) {
        return image.GetReadError() != 0 ? image.GetReadError() : EIO;
    }
    *same = beyond == 0;
    return 0;
}

#ifndef _WIN32
// Regular files whose bytes this run proved unlike the image's, by their
// stamps: a second look at one that is unchanged (what an exchange
// displaced, looked at again) compares the stamps, not the bytes. The last
// few are kept.
constexpr int MaxUnlike = 8;
FileStamp unlike[MaxUnlike];
int unlikeCount = 0;

bool KnownUnlike(const FileStamp& stamp) {
    for (int i = 0; i < unlikeCount && i < MaxUnlike; ++i) {
        if (unlike[i] == stamp) {
            return true;
        }
    }
    return false;
}

void RememberUnlike(const FileStamp& stamp) {
    unlike[unlikeCount % MaxUnlike] = stamp;
    ++unlikeCount;
}
#endif

// Compares the first `compared` bytes of the open file with the image's,
// through a descriptor or handle that reads it; a regular file already
// proved unlike the image, and unchanged since, is not read again.
int CompareFile(NativeFile file, std::int64_t compared, bool whole, D88Reader& image, bool* same) {
    *same = false;
    NativeFile readable = NoNativeFile();
    bool owned = false;
    int error = ReadableFile(file, &readable, &owned);
#ifndef _WIN32
    FileStamp stamp;
    bool regular = false;
    if (error == 0) {
        error = RegularFileStamp(readable, &stamp, &regular);
    }
    const bool known = error == 0 && regular && KnownUnlike(stamp);
    if (error == 0 && !known) {
        error = CompareBytes(readable, compared, whole, image, same);
        if (error == 0 && regular && !*same) {
            RememberUnlike(stamp);
        }
    }
#else
    if (error == 0) {
        error = CompareBytes(readable, compared, whole, image, same);
    }
#endif
    if (owned) {
        CloseReadable(readable);
    }
    return error;
}

// The file at path, of `size` bytes (-1 for what is no regular file), read
// and compared where its size could be the image's.
template <typename Char>
int SizedPathHolds(const Char* path, std::int64_t size, D88Reader& image, bool* same) {
    *same = false;
    std::int64_t imageSize = -1;
    if (size <= 0) {
        return 0;
    }
    if (const int unknown = ImageSizeNow(image, &imageSize)) {
        return unknown;
    }
    if (ImageBytesIn(size, imageSize, image) == 0) {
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

int ImageSizeChanged(D88Reader& image, bool* changed) noexcept {
    std::int64_t size = -1;
    const int unknown = ImageSizeNow(image, &size);
    *changed = unknown == 0 && size != image.GetImageSize();
    return unknown;
}

int FileHoldsImage(NativeFile file, D88Reader& image, bool* same) noexcept {
    *same = false;
    std::int64_t size = -1;
    std::int64_t imageSize = -1;
    int error = RegularFileSize(file, &size);
    if (error == 0 && size > 0) {
        error = ImageSizeNow(image, &imageSize);
    }
    const std::int64_t compared = ImageBytesIn(size, imageSize, image);
    if (error != 0 || compared == 0) {
        return error;
    }
    return CompareFile(file, compared, true, image, same);
}

#ifndef _WIN32
int DeviceHoldsImage(NativeFile device, D88Reader& image, bool* same) noexcept {
    *same = false;
    std::int64_t size = -1;
    std::int64_t imageSize = -1;
    int error = BlockDeviceSize(device, &size);
    if (error == 0 && size > 0) {
        error = ImageSizeNow(image, &imageSize);
    }
    const std::int64_t compared = ImageBytesOnDevice(size, imageSize);
    if (error != 0 || compared == 0) {
        return error;
    }
    return CompareFile(device, compared, compared == imageSize, image, same);
}
#endif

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

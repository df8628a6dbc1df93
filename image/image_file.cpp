// ImageFile's portable half: moving, closing, and an image in memory. The
// system's half (opening a path, reading and closing a descriptor or handle)
// lies in posix/ and windows/.
#include "image_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace quendarix {
namespace detail {

ImageFile::~ImageFile() noexcept {
    Close();
}

ImageFile::ImageFile(ImageFile&& other) noexcept {
    *this = std::move(other);
}

ImageFile& ImageFile::operator=(ImageFile&& other) noexcept {
    if (this != &other) {
        Close();
        native = other.native;
        memory = other.memory;
        inMemory = other.inMemory;
        size = other.size;
        error = other.error;
        identity = other.identity;
        other.native = Closed;
        other.memory = nullptr;
        other.inMemory = false;
        other.size = -1;
        other.identity = FileIdentity();
    }
    return *this;
}

// A memory block is named by its address, so that two readers of one block
// know they read the same image.
bool ImageFile::OpenMemory(const std::uint8_t* data, std::size_t length) noexcept {
    Close();
    error = 0;
    if (data == nullptr && length != 0) {
        error = EINVAL;
        return false;
    }
    memory = data;
    inMemory = true;
    size = static_cast<std::int64_t>(length > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX
                                                                                  : length);
    identity = FileIdentity();
    identity.kind = FileIdentity::Kind::Memory;
    identity.file = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
    return true;
}

bool ImageFile::Close() noexcept {
    identity = FileIdentity();
    size = -1;
    if (inMemory) {
        inMemory = false;
        memory = nullptr;
        return true;
    }
    return native == Closed || CloseNative();
}

std::int64_t ImageFile::CurrentSize() noexcept {
    if (inMemory) {
        return size;
    }
    return native == Closed ? -1 : CurrentNativeSize();
}

int ImageFile::ReadAt(std::int64_t offset, std::uint8_t* buffer, int count) noexcept {
    if (!IsOpen() || offset < 0 || count < 0) {
        return -1;
    }
    if (!inMemory) {
        return ReadNative(offset, buffer, count);
    }
    if (offset >= size || count == 0) {
        return 0;
    }
    const int copied = size - offset < count ? static_cast<int>(size - offset) : count;
    std::memcpy(buffer, memory + offset, static_cast<std::size_t>(copied));
    return copied;
}

}  // namespace detail
}  // namespace quendarix

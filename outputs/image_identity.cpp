/*
 * Pairs the identity the reader recorded on opening the image with that of the file behind it when
 * the image is a Linux loop device, so that ImageIdentity::Is matches either. A failed lookup is
 * not reported: the backing just stays empty.
 */
#include "image_identity.h"

#ifdef __linux__
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace quendarix {

#ifdef __linux__

namespace {

constexpr unsigned LoopMajor = 7;

// The file behind the loop device `device`, reached again through path: the
// device number proves it is the same device.
FileIdentity LoopBackingFile(const char* path, std::uint64_t device) {
    FileIdentity backing;
    // The path may lead elsewhere by now: without O_NONBLOCK, opening a FIFO would wait for a
    // writer.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return backing;
    }
    struct stat status;
    loop_info64 information{};
    if (::fstat(descriptor, &status) == 0 && S_ISBLK(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_rdev) == device &&
        ::ioctl(descriptor, LOOP_GET_STATUS64, &information) == 0) {
        backing.kind = FileIdentity::Kind::Stored;
        backing.volume = information.lo_device;
        backing.file = information.lo_inode;
    }
    ::close(descriptor);
    return backing;
}

}  // namespace

// The result keeps a pointer to reader, which must outlive it.
ImageIdentity IdentifyImage(const PathChar* path, D88Reader& reader) noexcept {
    const FileIdentity& opened = reader.GetFileIdentity();
    ImageIdentity image{opened, FileIdentity(), &reader};
    // For a device, volume carries the device number: 7:3 has major 7 and is looked up.
    if (opened.kind == FileIdentity::Kind::Device &&
        major(static_cast<dev_t>(opened.volume)) == LoopMajor) {
        image.backing = LoopBackingFile(path, opened.volume);
    }
    return image;
}

#else

ImageIdentity IdentifyImage(const PathChar*, D88Reader& reader) noexcept {
    return ImageIdentity{reader.GetFileIdentity(), FileIdentity(), &reader};
}

#endif

}  // namespace quendarix

#include "image_guard/image_identity.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#endif

#ifdef __linux__
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace quendarix {

#ifdef __linux__

namespace {

constexpr unsigned LoopMajor = 7;

// The file behind the open loop device `device`; kind Absent when the device
// is not a loop device or is bound to no file. Returns 0, or the errno value
// when the kernel cannot say.
int LoopBacking(int device, const struct stat& status, FileIdentity* backing) {
    *backing = FileIdentity();
    if (!S_ISBLK(status.st_mode) || major(status.st_rdev) != LoopMajor) {
        return 0;
    }
    loop_info64 information{};
    if (::ioctl(device, LOOP_GET_STATUS64, &information) != 0) {
        // A loop device bound to no file shows nothing and stores nothing.
        return errno == ENXIO ? 0 : errno;
    }
    backing->kind = FileIdentity::Kind::Stored;
    backing->volume = information.lo_device;
    backing->file = information.lo_inode;
    return 0;
}

// The file behind the loop device `device`, reached again through path: the
// device number proves it is the same device.
FileIdentity LoopBackingFile(const char* path, std::uint64_t device) {
    FileIdentity backing;
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return backing;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || static_cast<std::uint64_t>(status.st_rdev) != device ||
        LoopBacking(descriptor, status, &backing) != 0) {
        backing = FileIdentity();
    }
    ::close(descriptor);
    return backing;
}

}  // namespace

ImageIdentity IdentifyImage(const PathChar* path, D88Reader& reader) noexcept {
    const FileIdentity& opened = reader.GetFileIdentity();
    ImageIdentity image{opened, FileIdentity(), &reader};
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

#ifndef _WIN32

namespace {

// Whether a block device of number `device` holds the file system that
// stores `file`.
bool StoresFile(std::uint64_t device, const FileIdentity& file) {
    return file.kind == FileIdentity::Kind::Stored && file.volume == device;
}

}  // namespace

int ImageIdentity::JudgeDevice(NativeFile device, ImageMatch* match) const noexcept {
    *match = ImageMatch::Apart;
    struct stat status;
    if (::fstat(device, &status) != 0) {
        return errno;
    }
    FileIdentity identity;
    identity.kind = FileIdentity::Kind::Device;
    identity.volume = static_cast<std::uint64_t>(status.st_rdev);
    FileIdentity behind;
#ifdef __linux__
    if (const int unknown = LoopBacking(device, status, &behind)) {
        return unknown;
    }
#endif
    if (Is(identity) || Is(behind)) {
        *match = ImageMatch::IsImage;
        return 0;
    }
    if (StoresFile(identity.volume, file) || StoresFile(identity.volume, backing)) {
        *match = ImageMatch::StoresImage;
        return 0;
    }
    bool same = false;
    const int unknown = DeviceHoldsImage(device, *reader, &same);
    if (unknown == 0 && same) {
        *match = ImageMatch::HoldsImageBytes;
    }
    return unknown;
}

#endif

}  // namespace quendarix

#include "loop_device.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace d88test {

namespace {

// Another process may take the free device between the question and the
// binding: the next free one is tried, this often at most.
constexpr int MaxTries = 16;

// Binds the open device to the open file, autoclear set. Returns 0, or the
// errno value.
int Bind(int device, int backing, const std::filesystem::path& file, bool readOnly) {
    loop_config config;
    std::memset(&config, 0, sizeof config);
    config.fd = static_cast<unsigned>(backing);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR | (readOnly ? LO_FLAGS_READ_ONLY : 0);
    std::strncpy(reinterpret_cast<char*>(config.info.lo_file_name), file.c_str(), LO_NAME_SIZE - 1);
    if (::ioctl(device, LOOP_CONFIGURE, &config) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOTTY) {
        return errno;
    }
    // Kernels before 5.8 bind first and set the flags after.
    if (::ioctl(device, LOOP_SET_FD, backing) != 0) {
        return errno;
    }
    if (::ioctl(device, LOOP_SET_STATUS64, &config.info) != 0) {
        const int error = errno;
        ::ioctl(device, LOOP_CLR_FD, 0);
        return error;
    }
    return 0;
}

}  // namespace

LoopDevice::LoopDevice(const std::filesystem::path& file, bool readOnly) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        reason = std::string("no loop device can be set up here (/dev/loop-control: ") +
                 std::strerror(errno) + "; it needs root)";
        return;
    }
    const int mode = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    const int backing = ::open(file.c_str(), mode);
    int error = backing < 0 ? errno : EBUSY;
    for (int attempt = 0; attempt < MaxTries && error == EBUSY; ++attempt) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            error = errno;
            break;
        }
        const std::string node = "/dev/loop" + std::to_string(number);
        const int opened = ::open(node.c_str(), mode);
        if (opened < 0) {
            error = errno;
            break;
        }
        error = Bind(opened, backing, file, readOnly);
        if (error == 0) {
            device = opened;
            path = node;
        } else {
            ::close(opened);
        }
    }
    if (backing >= 0) {
        ::close(backing);
    }
    ::close(control);
    if (path.empty()) {
        reason = std::string("no loop device can be set up here: ") + std::strerror(error);
    }
}

// The last close of an autoclear device detaches it.
LoopDevice::~LoopDevice() {
    if (device >= 0) {
        ::close(device);
    }
}

}  // namespace d88test

// Linux: a loop device over a file for one test, attached with autoclear and
// held open by the test process, so that the kernel detaches it when the
// test ends, however it ends (a failure, a deadline's SIGKILL): no loop
// device outlives its test.
#ifndef QUENDARIX_TESTS_LOOP_DEVICE_H
#define QUENDARIX_TESTS_LOOP_DEVICE_H

#include <filesystem>
#include <string>

namespace d88test {

class LoopDevice {
public:
    // Attaches a free loop device to `file`, read-only where asked. On
    // failure `path` stays empty and `reason` says why (not root, no
    // /dev/loop-control here).
    explicit LoopDevice(const std::filesystem::path& file, bool readOnly = false);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    std::string path;
    std::string reason;

private:
    int device = -1;
};

}  // namespace d88test

#endif  // QUENDARIX_TESTS_LOOP_DEVICE_H

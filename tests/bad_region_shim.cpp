// An LD_PRELOAD shim for the fault tests: a region of every file read by
// position that behaves as a bad spot on a disk does under Linux. A read
// that reaches the region returns the bytes before it; a read that starts in
// it fails with EIO. The region is QUENDARIX_BAD_REGION="START,END", byte
// offsets, END excluded; without it reads pass through.
// The shim defines pread itself, which the fortified headers would wrap.
#undef _FORTIFY_SOURCE
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

struct Region {
    bool set = false;
    long long start = 0;
    long long end = 0;
};

const Region& BadRegion() {
    static const Region region = [] {
        Region parsed;
        const char* text = std::getenv("QUENDARIX_BAD_REGION");
        parsed.set =
            text != nullptr && std::sscanf(text, "%lld,%lld", &parsed.start, &parsed.end) == 2;
        return parsed;
    }();
    return region;
}

ssize_t ReadAround(int descriptor, void* buffer, std::size_t count, long long offset) {
    const Region& region = BadRegion();
    if (region.set) {
        if (offset >= region.start && offset < region.end) {
            errno = EIO;
            return -1;
        }
        if (offset < region.start && offset + static_cast<long long>(count) > region.start) {
            count = static_cast<std::size_t>(region.start - offset);
        }
    }
    return static_cast<ssize_t>(syscall(SYS_pread64, descriptor, buffer, count, offset));
}

}  // namespace

extern "C" {

ssize_t pread(int descriptor, void* buffer, std::size_t count, off_t offset) {
    return ReadAround(descriptor, buffer, count, offset);
}

ssize_t pread64(int descriptor, void* buffer, std::size_t count, off64_t offset) {
    return ReadAround(descriptor, buffer, count, offset);
}

// The checked forms that _FORTIFY_SOURCE calls.
ssize_t __pread_chk(int descriptor, void* buffer, std::size_t count, off_t offset, std::size_t) {
    return ReadAround(descriptor, buffer, count, offset);
}

ssize_t __pread64_chk(int descriptor, void* buffer, std::size_t count, off64_t offset,
                      std::size_t) {
    return ReadAround(descriptor, buffer, count, offset);
}

}  // extern "C"

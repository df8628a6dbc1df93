// An LD_PRELOAD shim for the tests of an image that changes size while a run
// reads it: right after the Nth call of one system call returns, one byte is
// appended to a file, so that the change lands at one exact point of the run
// rather than in a race. QUENDARIX_GROW="PATH,CALL,N" with CALL pread,
// linkat or renameat2 (N counts from 1); without it the calls pass through.
// The shim defines pread itself, which the fortified headers would wrap.
#undef _FORTIFY_SOURCE
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Growth {
    bool set = false;
    char path[4096] = {};
    char call[16] = {};
    long count = 0;
};

Growth& Planned() {
    static Growth growth = [] {
        Growth parsed;
        const char* text = std::getenv("QUENDARIX_GROW");
        parsed.set = text != nullptr && std::sscanf(text, "%4095[^,],%15[^,],%ld", parsed.path,
                                                    parsed.call, &parsed.count) == 3;
        return parsed;
    }();
    return growth;
}

// Counts a call of `call` that returned; the Nth appends the byte. errno is
// kept for the caller.
void Count(const char* call) {
    Growth& growth = Planned();
    if (!growth.set || std::strcmp(growth.call, call) != 0 || --growth.count != 0) {
        return;
    }
    const int saved = errno;
    const int file = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, growth.path, O_WRONLY | O_APPEND | O_CLOEXEC));
    if (file >= 0) {
        const char byte = 'x';
        static_cast<void>(syscall(SYS_write, file, &byte, 1));
        syscall(SYS_close, file);
    }
    errno = saved;
}

ssize_t Pread(int descriptor, void* buffer, std::size_t count, long long offset) {
    const ssize_t got =
        static_cast<ssize_t>(syscall(SYS_pread64, descriptor, buffer, count, offset));
    Count("pread");
    return got;
}

}  // namespace

extern "C" {

ssize_t pread(int descriptor, void* buffer, std::size_t count, off_t offset) {
    return Pread(descriptor, buffer, count, offset);
}

ssize_t pread64(int descriptor, void* buffer, std::size_t count, off64_t offset) {
    return Pread(descriptor, buffer, count, offset);
}

ssize_t __pread_chk(int descriptor, void* buffer, std::size_t count, off_t offset, std::size_t) {
    return Pread(descriptor, buffer, count, offset);
}

ssize_t __pread64_chk(int descriptor, void* buffer, std::size_t count, off64_t offset,
                      std::size_t) {
    return Pread(descriptor, buffer, count, offset);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    const int result = static_cast<int>(syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
    Count("linkat");
    return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    const int result =
        static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
    Count("renameat2");
    return result;
}

}  // extern "C"

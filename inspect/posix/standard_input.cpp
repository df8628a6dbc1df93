// Standard input on POSIX systems: isatty(3), fstat(2), read(2).
#include "standard_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quendarix {
namespace inspect {

namespace {

// Interrupted reads are retried at most this often in a row.
constexpr int MaxInterruptedReads = 100;
constexpr std::size_t ReadBlock = 64 * 1024;

}  // namespace

bool StandardInputIsTerminal() noexcept {
    return ::isatty(STDIN_FILENO) == 1;
}

const char* StandardInputFilePath() noexcept {
    struct stat status;
    if (::fstat(STDIN_FILENO, &status) != 0 ||
        !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode))) {
        return nullptr;
    }
    return "/dev/stdin";
}

int ReadStandardInput(std::vector<std::uint8_t>* bytes, std::size_t limit) {
    bytes->clear();
    int interrupted = 0;
    for (;;) {
        const std::size_t held = bytes->size();
        // Checked after each block is added, so input of exactly `limit` bytes passes, while
        // *bytes can grow past the limit by up to one block before EFBIG.
        if (held > limit) {
            return EFBIG;
        }
        bytes->resize(held + ReadBlock);
        const ssize_t got = ::read(STDIN_FILENO, bytes->data() + held, ReadBlock);
        // Cuts the block back to what arrived, so *bytes never keeps filler zeros, even when the
        // read failed.
        bytes->resize(held + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got == 0) {
            return 0;
        }
        // The hundredth interruption in a row gives up and returns EINTR; any other error returns
        // at once.
        if (got < 0 && (errno != EINTR || ++interrupted >= MaxInterruptedReads)) {
            return errno;
        }
        // Only a read that brought data restarts the count.
        interrupted = got > 0 ? 0 : interrupted;
    }
}

}  // namespace inspect
}  // namespace quendarix

// A POSIX system without unnamed files, exchanging renames or reserved
// blocks: the temporary file is always made by mkstemp and renamed over the
// output after a look.
#include <cerrno>

#include "safe_output/posix/unnamed_files.h"

namespace quendarix {

int OpenUnnamed(const ExistingOutput&, int* file) noexcept {
    *file = NoNativeFile();
    return 0;
}

int LinkUnnamed(int, const char*, bool, PathChar*, bool*, bool*) noexcept {
    return 0;
}

OutputOutcome ExchangeInPlace(const PathChar*, const char*, bool, const ImageIdentity&, bool*,
                              bool* fallBack) noexcept {
    *fallBack = true;
    return {OutputOutcome::Failed, ENOSYS, {}};
}

int ReserveBlocks(int, std::size_t) noexcept {
    return EOPNOTSUPP;
}

}  // namespace quendarix

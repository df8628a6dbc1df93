// Streams named as outputs on Windows: not told apart yet. Every name is an
// output to put in place as a file, as before; a device name such as NUL is
// refused by the replace itself.
#include <cerrno>

#include "stream_output.h"

namespace quendarix {

StreamOutput OpenStreamOutput(const char*, const ImageIdentity&) noexcept {
    return StreamOutput();
}

int WriteStreamOutput(StreamOutput&, const std::uint8_t*, std::size_t) noexcept {
    return EBADF;
}

void CloseStreamOutput(StreamOutput&) noexcept {}

}  // namespace quendarix

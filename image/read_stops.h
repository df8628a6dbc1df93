// How the reader's calls end, where the reads and the listings share a rule.
#ifndef QUENDARIX_IMAGE_READ_STOPS_H
#define QUENDARIX_IMAGE_READ_STOPS_H

#include <quendarix/d88_reader.h>

namespace quendarix {

// The stop of a walk that did not reach what it looked for.
inline ReadStop WalkStop(int readError, bool cutShort) noexcept {
    return readError != 0 ? ReadStop::ReadError
           : cutShort     ? ReadStop::EndOfFile
                          : ReadStop::NotFound;
}

// A buffer that must hold `size` bytes and is null cannot.
inline bool MissingBuffer(const void* buffer, int size) noexcept {
    return buffer == nullptr && size > 0;
}

}  // namespace quendarix

#endif  // QUENDARIX_IMAGE_READ_STOPS_H

// Bytes as xxd shows them by default: per 16 bytes, the offset in eight
// lower-case hex digits, a colon, eight groups of two bytes in hex, and the
// bytes as printable ASCII ("." for any other), each line ending in "\n".
#ifndef QUENDARIX_INSPECT_HEX_DUMP_H
#define QUENDARIX_INSPECT_HEX_DUMP_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace quendarix {
namespace inspect {

std::string HexDump(const std::uint8_t* data, std::size_t size);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_HEX_DUMP_H

// Names stored in code page 932 (Shift-JIS as MS-DOS on the PC-9801 wrote
// them), decoded to UTF-8 by the system: iconv on POSIX, the Windows code
// page tables on Windows.
#ifndef QUENDARIX_INSPECT_CODE_PAGE_H
#define QUENDARIX_INSPECT_CODE_PAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace quendarix {
namespace inspect {

// The bytes as UTF-8 text; false (text untouched) when they are not valid
// code page 932 or the system cannot decode it.
bool DecodeCodePage932(const std::vector<std::uint8_t>& bytes, std::string* text);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_CODE_PAGE_H

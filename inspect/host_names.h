// The names extracted files take on the host: the same on every system, so
// that a folder extracted on Linux holds what one extracted on Windows
// holds.
#ifndef QUENDARIX_INSPECT_HOST_NAMES_H
#define QUENDARIX_INSPECT_HOST_NAMES_H

#include <string>

namespace quendarix {
namespace inspect {

// A name any host can take: a control character or one of / \ : * ? " < > |
// becomes '_', dots and spaces at its end go, a device name of Windows
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, whatever follows a dot) gains a
// leading '_', and what is left empty (or "." or "..") is "_".
std::string HostFileName(const std::string& shown);

// The name with "-N" before its extension: "A.TXT", 2 gives "A-2.TXT".
std::string NumberedName(const std::string& name, int number);

// The form two host names that one case-blind file system takes as one
// share: ASCII letters in lower case.
std::string FoldedName(const std::string& name);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_HOST_NAMES_H

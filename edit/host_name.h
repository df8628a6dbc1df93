// The file name split gives a disk: "N-NAME.d88", N its index from 0 and
// NAME its disk name made safe on every host.
#ifndef QUENDARIX_EDIT_HOST_NAME_H
#define QUENDARIX_EDIT_HOST_NAME_H

#include <string>

namespace quendarix {
namespace edit {

// ASCII letters, digits, '-' and '_' are kept; every other byte (a space,
// a dot, a slash, a byte of Shift-JIS) becomes '_'. A disk without a name
// is "N.d88".
std::string SplitFileName(int disk, const std::string& name);

}  // namespace edit
}  // namespace quendarix

#endif  // QUENDARIX_EDIT_HOST_NAME_H

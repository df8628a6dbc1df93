// What a replaced file hands on to the new one beside its permission bits,
// as `sed -i` keeps it: its owner and group, its access list and its user.*
// extended attributes.
#ifndef QUENDARIX_SAFE_OUTPUT_POSIX_ATTRIBUTES_H
#define QUENDARIX_SAFE_OUTPUT_POSIX_ATTRIBUTES_H

#include <sys/types.h>

namespace quendarix {

// Gives the open file `to` the owner, group, access list and user.*
// attributes of the regular file `from`, whose owner, group and permission
// bits are given. No class of user gains access that it did not have: where
// the group may not be kept (EPERM), the group's permission bits go. Returns
// 0, or the errno value when the owner, an access list or an attribute that
// `from` has cannot be carried over for another reason (the new file must
// then not replace it).
int CarryAttributes(const char* from, int to, uid_t owner, gid_t group, mode_t mode) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_SAFE_OUTPUT_POSIX_ATTRIBUTES_H

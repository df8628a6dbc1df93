/*
 * Makes a disk's file name from its index and name, byte for byte: 2 and "A.B" give "2-A_B.d88".
 */
#include "host_name.h"

namespace quendarix {
namespace edit {
namespace {

bool Kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

std::string SplitFileName(int disk, const std::string& name) {
    std::string safe;
    for (const char c : name) {
        safe += Kept(c) ? c : '_';
    }
    // The index keeps disks of the same name apart.
    return std::to_string(disk) + (safe.empty() ? "" : "-" + safe) + ".d88";
}

}  // namespace edit
}  // namespace quendarix

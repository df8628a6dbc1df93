#include "cli/native_path.h"

#include <unistd.h>

#include <cerrno>

namespace quendarix {
namespace cli {

NativePath ToNativePath(const std::string& path) {
    return path;
}

int EnterFolder(const std::string& folder) noexcept {
    return chdir(folder.c_str()) == 0 ? 0 : errno;
}

}  // namespace cli
}  // namespace quendarix

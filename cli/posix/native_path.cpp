/*
 * Folder and path handling on POSIX systems, where a path needs no conversion and a FolderMark
 * holds an open descriptor.
 */
#include "cli/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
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

int MakeFolder(const std::string& folder) noexcept {
    if (mkdir(folder.c_str(), 0777) == 0) {
        return 0;
    }
    // Kept at once, as the stat below may overwrite errno.
    const int error = errno;
    struct stat status {};
    if (error == EEXIST && stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return 0;
    }
    // Something that is not a folder already has the name.
    return error == EEXIST ? ENOTDIR : error;
}

FolderMark::~FolderMark() {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

int FolderMark::Mark() noexcept {
    // Marking again gives up the earlier descriptor, which would leak otherwise.
    if (descriptor >= 0) {
        close(descriptor);
    }
    // A descriptor still leads back after the folder is renamed.
    descriptor = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return descriptor >= 0 ? 0 : errno;
}

int FolderMark::Return() const noexcept {
    if (descriptor < 0) {
        return EBADF;
    }
    return fchdir(descriptor) == 0 ? 0 : errno;
}

}  // namespace cli
}  // namespace quendarix

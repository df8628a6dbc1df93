// Paths as the programs take them (UTF-8 on Windows, where the arguments
// arrive in UTF-16 and are converted for the command line parser) and as
// the system wants them.
#ifndef QUENDARIX_CLI_NATIVE_PATH_H
#define QUENDARIX_CLI_NATIVE_PATH_H

#include <string>

#include "platform/path_char.h"

namespace quendarix {
namespace cli {

using NativePath = std::basic_string<PathChar>;

// The path in the system's form: UTF-16 on Windows (empty when it is not
// UTF-8), the same bytes elsewhere.
NativePath ToNativePath(const std::string& path);

// Makes `folder` the current folder. Returns 0, or the errno value.
int EnterFolder(const std::string& folder) noexcept;

// Makes the folder `folder` (one level) where there is none. Returns 0 when
// it is there now (made or found), or the errno value.
int MakeFolder(const std::string& folder) noexcept;

// The current folder, kept so that a program that went into others can come
// back to it, wherever it was reached from.
class FolderMark {
public:
    FolderMark() = default;
    ~FolderMark();
    FolderMark(const FolderMark&) = delete;
    FolderMark& operator=(const FolderMark&) = delete;
    // Marks the current folder. Returns 0, or the errno value.
    int Mark() noexcept;
    // Makes the marked folder current again. Returns 0, or the errno value.
    int Return() const noexcept;

private:
#ifdef _WIN32
    std::wstring folder;
#else
    int descriptor = -1;
#endif
};

}  // namespace cli
}  // namespace quendarix

#endif  // QUENDARIX_CLI_NATIVE_PATH_H

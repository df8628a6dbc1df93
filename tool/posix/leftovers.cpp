// The temporary files that stopped runs left behind, found by their names:
// ".quendarix-OUTPUT-" and the six (mkstemp) or eight random letters and
// digits that no other file of the folder has by chance.
#include <dirent.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "temporary_file.h"

namespace quendarix {

namespace {

constexpr std::size_t FewestLetters = 6;
constexpr std::size_t MostLetters = 8;

bool IsTemporaryName(const char* name, const char* prefix, std::size_t prefixLength) {
    if (std::strncmp(name, prefix, prefixLength) != 0) {
        return false;
    }
    const char* letters = name + prefixLength;
    const std::size_t count = std::strlen(letters);
    if (count < FewestLetters || count > MostLetters ||
        prefixLength + count >= static_cast<std::size_t>(MaxTemporaryName)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isalnum(static_cast<unsigned char>(letters[i])) == 0) {
            return false;
        }
    }
    return true;
}

// Keeps the names in order as they come: the smallest capacity of them.
void Insert(const char* name, char (*names)[MaxTemporaryName], int kept, int capacity) {
    int at = kept;
    while (at > 0 && std::strcmp(names[at - 1], name) > 0) {
        if (at < capacity) {
            std::memcpy(names[at], names[at - 1], MaxTemporaryName);
        }
        --at;
    }
    if (at < capacity) {
        // A temporary name is shorter than MaxTemporaryName.
        const std::size_t length = std::strlen(name);
        std::memcpy(names[at], name, length < MaxTemporaryName ? length + 1 : 0);
    }
}

}  // namespace

int FindEarlierOutputs(const char* output, char (*names)[MaxTemporaryName], int capacity,
                       int* error) noexcept {
    *error = 0;
    char prefix[MaxTemporaryName];
    const int prefixLength = std::snprintf(prefix, sizeof prefix, ".quendarix-%s-", output);
    DIR* folder = ::opendir(".");
    if (folder == nullptr) {
        *error = errno;
        return 0;
    }
    int count = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            *error = errno;
            break;
        }
        if (IsTemporaryName(entry->d_name, prefix, static_cast<std::size_t>(prefixLength))) {
            Insert(entry->d_name, names, count < capacity ? count : capacity, capacity);
            ++count;
        }
    }
    if (::closedir(folder) != 0 && *error == 0) {
        *error = errno;
    }
    return count;
}

}  // namespace quendarix

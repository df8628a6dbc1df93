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

// The folder's names that start as the program's temporary names do, read
// once a run, before any output of this run is put in place: the files the
// run makes itself are its own to name.
constexpr int MaxListed = 256;
constexpr char TemporaryPrefix[] = ".quendarix-";

struct Listing {
    char names[MaxListed][MaxTemporaryName];
    int count = 0;
    int error = 0;
    mutable bool reported = false;
};

const Listing& ListFolder() {
    static Listing listing;
    static bool listed = false;
    if (listed) {
        return listing;
    }
    listed = true;
    DIR* folder = ::opendir(".");
    if (folder == nullptr) {
        listing.error = errno;
        return listing;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            listing.error = errno;
            break;
        }
        const std::size_t length = std::strlen(entry->d_name);
        if (listing.count < MaxListed && length < static_cast<std::size_t>(MaxTemporaryName) &&
            std::strncmp(entry->d_name, TemporaryPrefix, sizeof TemporaryPrefix - 1) == 0) {
            std::memcpy(listing.names[listing.count++], entry->d_name, length + 1);
        }
    }
    if (::closedir(folder) != 0 && listing.error == 0) {
        listing.error = errno;
    }
    return listing;
}

}  // namespace

int FindEarlierOutputs(const char* output, char (*names)[MaxTemporaryName], int capacity,
                       int* error) noexcept {
    const Listing& listing = ListFolder();
    *error = listing.reported ? 0 : listing.error;
    listing.reported = true;
    char prefix[MaxTemporaryName];
    const int prefixLength = std::snprintf(prefix, sizeof prefix, ".quendarix-%s-", output);
    int count = 0;
    for (int i = 0; i < listing.count; ++i) {
        const char* name = listing.names[i];
        if (IsTemporaryName(name, prefix, static_cast<std::size_t>(prefixLength))) {
            Insert(name, names, count < capacity ? count : capacity, capacity);
            ++count;
        }
    }
    return count;
}

}  // namespace quendarix

// The temporary files that stopped runs left behind, found by their names:
// ".quendarix-STEM-" (the output's name, or its stem where it is long) and
// the six (mkstemp) or eight random letters and digits that no other file of
// the folder has by chance.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "safe_output/temporary_file.h"
#include "safe_output/temporary_name.h"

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

// What the folder holds under one output's temporary names: how many, and
// the first MaxKeptNames of them by name. Bounded whatever else the folder
// holds.
struct OutputLeftovers {
    char output[MaxTemporaryName] = {};
    char prefix[MaxTemporaryName] = {};
    std::size_t prefixLength = 0;
    char names[MaxKeptNames][MaxTemporaryName] = {};
    int count = 0;
};

// The outputs' leftovers, found in one reading of the folder before any
// output of this run is put in place: the files the run makes itself are
// its own to name.
constexpr int MaxOutputs = 8;

struct Listing {
    OutputLeftovers outputs[MaxOutputs];
    int outputCount = 0;
    // The outputs before this one were looked for in the folder.
    int listedCount = 0;
    int error = 0;
    bool reported = false;
};

Listing listing;

// The output's entry, made where it has none (and there is room).
OutputLeftovers* Note(const char* output) {
    for (int i = 0; i < listing.outputCount; ++i) {
        if (std::strcmp(listing.outputs[i].output, output) == 0) {
            return &listing.outputs[i];
        }
    }
    char stem[MaxStemBytes + 1];
    TemporaryStem(output, stem);
    const int length = std::snprintf(nullptr, 0, ".quendarix-%s-", stem);
    if (listing.outputCount == MaxOutputs || length < 0 || length >= MaxTemporaryName ||
        std::strlen(output) >= sizeof listing.outputs[0].output) {
        return nullptr;
    }
    OutputLeftovers& entry = listing.outputs[listing.outputCount++];
    std::snprintf(entry.output, sizeof entry.output, "%s", output);
    std::snprintf(entry.prefix, sizeof entry.prefix, ".quendarix-%s-", stem);
    entry.prefixLength = static_cast<std::size_t>(length);
    return &entry;
}

// Reads the folder once for the outputs not yet looked for, sorting each
// name under the output it belongs to.
void ListFolder() {
    const int first = listing.listedCount;
    listing.listedCount = listing.outputCount;
    DIR* folder = ::opendir(".");
    if (folder == nullptr) {
        listing.error = errno;
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            listing.error = errno;
            break;
        }
        for (int i = first; i < listing.outputCount; ++i) {
            OutputLeftovers& output = listing.outputs[i];
            if (IsTemporaryName(entry->d_name, output.prefix, output.prefixLength)) {
                Insert(entry->d_name, output.names, std::min(output.count, MaxKeptNames),
                       MaxKeptNames);
                ++output.count;
            }
        }
    }
    if (::closedir(folder) != 0 && listing.error == 0) {
        listing.error = errno;
    }
}

}  // namespace

void NoteOutputs(const char* const* outputs, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        Note(outputs[i]);
    }
}

int FindEarlierOutputs(const char* output, char (*names)[MaxTemporaryName], int capacity,
                       int* error) noexcept {
    const OutputLeftovers* found = Note(output);
    if (listing.listedCount < listing.outputCount) {
        ListFolder();
    }
    *error = listing.reported ? 0 : listing.error;
    listing.reported = true;
    if (found == nullptr) {
        return 0;
    }
    const int shown = std::min(std::min(capacity, MaxKeptNames), found->count);
    for (int i = 0; i < shown; ++i) {
        std::memcpy(names[i], found->names[i], MaxTemporaryName);
    }
    return found->count;
}

}  // namespace quendarix

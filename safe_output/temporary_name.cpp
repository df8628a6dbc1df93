#include "safe_output/temporary_name.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quendarix {
namespace {

// "~" and eight hex digits.
constexpr std::size_t HashPartBytes = 9;
constexpr std::uint32_t FnvOffset = 2166136261u;
constexpr std::uint32_t FnvPrime = 16777619u;

// FNV-1a over the name's bytes: the same on every host and in every run.
std::uint32_t NameHash(const char* name, std::size_t length) {
    std::uint32_t hash = FnvOffset;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= FnvPrime;
    }
    return hash;
}

bool ContinuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

void TemporaryStem(const char* output, char* stem) noexcept {
    const std::size_t length = std::strlen(output);
    if (length <= MaxStemBytes) {
        std::memcpy(stem, output, length + 1);
        return;
    }
    std::size_t kept = MaxStemBytes - HashPartBytes;
    // Never half a character: the stem stays valid UTF-8 where the name is.
    while (kept > 0 && ContinuesCharacter(output[kept])) {
        --kept;
    }
    std::memcpy(stem, output, kept);
    std::snprintf(stem + kept, HashPartBytes + 1, "~%08x",
                  static_cast<unsigned>(NameHash(output, length)));
}

}  // namespace quendarix

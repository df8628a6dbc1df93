/*
 * Feeds one stream of bytes to several digests at once and gives each as lower-case hex. Update
 * may be called many times, then Finish once at the end, since it spends the hashers. In SHA-1
 * only mode the others are not fed and their words stay empty.
 */
#include "digests.h"

#include <zlib.h>

#include <climits>

#include "digest_hasher.h"

namespace quendarix {
namespace inspect {

namespace {

std::string Hex(const std::string& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        // Without the cast, a byte from 0x80 up could be negative where char is signed and index
        // outside the digits.
        const auto value = static_cast<unsigned char>(byte);
        text += Digits[value >> 4];
        text += Digits[value & 0x0F];
    }
    return text;
}

}  // namespace

struct Digests::State {
    // Must stay the first member: the constructor's State{sha1Only} fills members in order.
    bool sha1Only;
    uLong crc = crc32(0L, Z_NULL, 0);
    Hasher md5{DigestKind::Md5};
    Hasher sha1{DigestKind::Sha1};
    Hasher sha256{DigestKind::Sha256};
};

Digests::Digests(bool sha1Only) : state(new State{sha1Only}) {}

// Defined here because deleting the state needs its complete type.
Digests::~Digests() = default;

void Digests::Update(const std::uint8_t* bytes, std::size_t size) {
    state->sha1.Update(bytes, size);
    if (state->sha1Only) {
        return;
    }
    state->md5.Update(bytes, size);
    state->sha256.Update(bytes, size);
    // zlib takes lengths of an unsigned int.
    for (std::size_t done = 0; done < size;) {
        // An empty update never enters the loop, so the CRC stays as it was.
        const std::size_t piece = size - done < UINT_MAX ? size - done : UINT_MAX;
        state->crc = crc32(state->crc, bytes + done, static_cast<uInt>(piece));
        done += piece;
    }
}

DigestWords Digests::Finish() {
    DigestWords words;
    words.sha1 = Hex(state->sha1.Finish());
    if (!state->sha1Only) {
        const unsigned long crc = state->crc;
        // Highest byte first, so the hex reads as the number: 0x1234ABCD gives "1234abcd".
        const char bytes[4] = {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16),
                               static_cast<char>(crc >> 8), static_cast<char>(crc)};
        words.crc32 = Hex(std::string(bytes, 4));
        words.md5 = Hex(state->md5.Finish());
        words.sha256 = Hex(state->sha256.Finish());
    }
    return words;
}

}  // namespace inspect
}  // namespace quendarix

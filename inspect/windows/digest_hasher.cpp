// Digests by the system's CNG (BCrypt): no library but Windows' own.
#include "digest_hasher.h"

#include <windows.h>

#include <bcrypt.h>

#include <climits>
#include <new>
#include <vector>

namespace quendarix {
namespace inspect {

// The null handles let the constructor tell how far it got.
struct Hasher::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD size = 0;
};

Hasher::Hasher(DigestKind kind) : state(new State) {
    // Any kind other than Md5 and Sha1 selects SHA-256.
    const wchar_t* name = kind == DigestKind::Md5    ? BCRYPT_MD5_ALGORITHM
                          : kind == DigestKind::Sha1 ? BCRYPT_SHA1_ALGORITHM
                                                     : BCRYPT_SHA256_ALGORITHM;
    DWORD got = 0;
    // A negative status is a failure and skips the later calls. The hash is created last, so on
    // failure only the algorithm can need closing.
    if (BCryptOpenAlgorithmProvider(&state->algorithm, name, nullptr, 0) < 0 ||
        BCryptGetProperty(state->algorithm, BCRYPT_HASH_LENGTH,
                          reinterpret_cast<PUCHAR>(&state->size), sizeof state->size, &got,
                          0) < 0 ||
        BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0) < 0) {
        if (state->algorithm != nullptr) {
            BCryptCloseAlgorithmProvider(state->algorithm, 0);
        }
        // A constructor that throws gets no destructor call, hence the closing above.
        throw std::bad_alloc();
    }
}

// The hash goes before the algorithm it was created from.
Hasher::~Hasher() {
    if (state->hash != nullptr) {
        BCryptDestroyHash(state->hash);
    }
    BCryptCloseAlgorithmProvider(state->algorithm, 0);
}

void Hasher::Update(const std::uint8_t* bytes, std::size_t size) {
    // BCryptHashData takes lengths of a ULONG.
    for (std::size_t done = 0; done < size;) {
        // Where size_t is wider, ULONG_MAX + 10 bytes go in as two pieces, the second of 10.
        const std::size_t piece = size - done < ULONG_MAX ? size - done : ULONG_MAX;
        BCryptHashData(state->hash, const_cast<PUCHAR>(bytes + done), static_cast<ULONG>(piece), 0);
        done += piece;
    }
}

// Returns the raw digest bytes, not hex. Call it once, after the last Update: a hash created
// without the reusable flag cannot be used again.
std::string Hasher::Finish() {
    std::vector<unsigned char> digest(state->size);
    BCryptFinishHash(state->hash, digest.data(), state->size, 0);
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

}  // namespace inspect
}  // namespace quendarix

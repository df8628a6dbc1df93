// Digests by OpenSSL's libcrypto (EVP).
#include "digest_hasher.h"

#include <openssl/evp.h>

#include <new>

namespace quendarix {
namespace inspect {

struct Hasher::State {
    EVP_MD_CTX* context = nullptr;
};

Hasher::Hasher(DigestKind kind) : state(new State) {
    // A kind that is neither Md5 nor Sha1 gets SHA-256.
    const EVP_MD* md = kind == DigestKind::Md5    ? EVP_md5()
                       : kind == DigestKind::Sha1 ? EVP_sha1()
                                                  : EVP_sha256();
    state->context = EVP_MD_CTX_new();
    if (state->context == nullptr || EVP_DigestInit_ex(state->context, md, nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // freeing null does nothing.
        EVP_MD_CTX_free(state->context);
        throw std::bad_alloc();
    }
}

Hasher::~Hasher() {
    EVP_MD_CTX_free(state->context);
}

void Hasher::Update(const std::uint8_t* bytes, std::size_t size) {
    EVP_DigestUpdate(state->context, bytes, size);
}

// Returns the raw digest bytes, not hex: 16, 20 or 32 of them by kind. It ends the computation, so
// no Update may follow.
std::string Hasher::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(state->context, digest, &size);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace inspect
}  // namespace quendarix

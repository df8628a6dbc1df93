#include "digests.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <climits>
#include <new>

namespace quendarix {
namespace inspect {

namespace {

std::string Hex(const unsigned char* bytes, unsigned size) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < size; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0F];
    }
    return text;
}

struct Context {
    EVP_MD_CTX* context = nullptr;

    explicit Context(const EVP_MD* kind) : context(EVP_MD_CTX_new()) {
        if (context == nullptr || EVP_DigestInit_ex(context, kind, nullptr) != 1) {
            EVP_MD_CTX_free(context);
            throw std::bad_alloc();
        }
    }
    ~Context() { EVP_MD_CTX_free(context); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    void Update(const std::uint8_t* bytes, std::size_t size) {
        EVP_DigestUpdate(context, bytes, size);
    }
    std::string Finish() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned size = 0;
        EVP_DigestFinal_ex(context, digest, &size);
        return Hex(digest, size);
    }
};

}  // namespace

struct Digests::State {
    bool sha1Only;
    uLong crc = crc32(0L, Z_NULL, 0);
    Context md5{EVP_md5()};
    Context sha1{EVP_sha1()};
    Context sha256{EVP_sha256()};
};

Digests::Digests(bool sha1Only) : state(new State{sha1Only}) {}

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
        const std::size_t piece = size - done < UINT_MAX ? size - done : UINT_MAX;
        state->crc = crc32(state->crc, bytes + done, static_cast<uInt>(piece));
        done += piece;
    }
}

DigestWords Digests::Finish() {
    DigestWords words;
    words.sha1 = state->sha1.Finish();
    if (!state->sha1Only) {
        const unsigned long crc = state->crc;
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
            static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
        words.crc32 = Hex(bytes, 4);
        words.md5 = state->md5.Finish();
        words.sha256 = state->sha256.Finish();
    }
    return words;
}

}  // namespace inspect
}  // namespace quendarix

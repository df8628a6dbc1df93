// One digest (MD5, SHA-1 or SHA-256) made by the system's library: OpenSSL's
// libcrypto on POSIX systems (posix/), CNG's BCrypt on Windows (windows/).
#ifndef QUENDARIX_INSPECT_DIGEST_HASHER_H
#define QUENDARIX_INSPECT_DIGEST_HASHER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quendarix {
namespace inspect {

enum class DigestKind { Md5, Sha1, Sha256 };

class Hasher {
public:
    // Throws std::bad_alloc where the library cannot make one.
    explicit Hasher(DigestKind kind);
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void Update(const std::uint8_t* bytes, std::size_t size);
    // The digest's bytes; the hasher is spent.
    std::string Finish();

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_DIGEST_HASHER_H

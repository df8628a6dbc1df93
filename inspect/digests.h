// The digests of `hash`: CRC-32 (zlib), MD5, SHA-1 and SHA-256 (OpenSSL's
// libcrypto) of one stream of bytes, given piece by piece. Built where both
// libraries are found.
#ifndef QUENDARIX_INSPECT_DIGESTS_H
#define QUENDARIX_INSPECT_DIGESTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quendarix {
namespace inspect {

struct DigestWords {
    std::string crc32;
    std::string md5;
    std::string sha1;
    std::string sha256;
};

class Digests {
public:
    // Only SHA-1, for a content hash; else all four.
    explicit Digests(bool sha1Only = false);
    ~Digests();
    Digests(const Digests&) = delete;
    Digests& operator=(const Digests&) = delete;

    void Update(const std::uint8_t* bytes, std::size_t size);
    // The digests in lower-case hex (empty for those not made).
    DigestWords Finish();

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_DIGESTS_H

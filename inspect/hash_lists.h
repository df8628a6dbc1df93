// The lists `verify` looks a dump up in: sha1sum-style lines (md5sum,
// sha1sum and sha256sum write them), CSV lines of "sha1,name", Logiqx DAT
// XML (datafile, game, rom) and software-list XML (softwarelist, software,
// part, dataarea, rom), the XML read with pugixml where it is built in.
#ifndef QUENDARIX_INSPECT_HASH_LISTS_H
#define QUENDARIX_INSPECT_HASH_LISTS_H

#include <string>
#include <unordered_map>
#include <vector>

#include "digests.h"

namespace quendarix {
namespace inspect {

// One entry of a list: the digests it gives (empty where it gives none,
// lower-case hex) and the name it gives them (a game's description and the
// rom's name, or the line's name).
struct ListedHash {
    std::string crc32;
    std::string md5;
    std::string sha1;
    std::string sha256;
    std::string name;
};

class HashLists {
public:
    // Reads one list. Returns false with *error set ("LIST:LINE: ...") for a
    // list that cannot be read or that holds a line of no known form.
    bool Read(const std::string& path, std::string* error);

    // The names of the entries whose every given digest equals `digests`'.
    std::vector<std::string> Find(const DigestWords& digests) const;

    std::size_t Count() const noexcept { return entries.size(); }

private:
    void Add(ListedHash entry);

    std::vector<ListedHash> entries;
    // Each entry by the digests it gives, for lists of thousands.
    std::unordered_multimap<std::string, std::size_t> byDigest;
};

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_HASH_LISTS_H

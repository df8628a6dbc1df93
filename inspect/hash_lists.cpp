/*
 * Reads lists of known digests and tells which of their names fit a dump. Read takes a whole file
 * into memory, decides by its first non-blank character between XML and text lines, and turns each
 * rom element or line into a ListedHash that goes through Add. Add keeps the entry in a vector and
 * indexes it under each digest it gives. Find goes the other way: it gathers candidates from that
 * index, then holds each one against all the digests of the dump.
 */
#include "hash_lists.h"

#include <cctype>
#include <fstream>
#include <sstream>

#ifdef QUENDARIX_INSPECT_XML
#include <pugixml.hpp>
#endif

namespace quendarix {
namespace inspect {

namespace {

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which bytes
// above 0x7F have where char is signed.
std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Empty text is not hex, so a line that begins with its comma is refused.
bool IsHex(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A digest of a text line by its length: MD5, SHA-1 or SHA-256.
bool TakeByLength(const std::string& hex, ListedHash* entry) {
    // Four bits a digit: 32 digits are 128 bits, 40 are 160 and 64 are 256. Another length, such
    // as the 8 digits of a CRC-32, is not taken from a text line.
    switch (hex.size()) {
        case 32:
            entry->md5 = Lower(hex);
            return true;
        case 40:
            entry->sha1 = Lower(hex);
            return true;
        case 64:
            entry->sha256 = Lower(hex);
            return true;
    }
    return false;
}

}  // namespace

// The index is the place the entry is about to take, so it is read before push_back, and the keys
// are copied before the entry is moved from. Entries that share a digest all stay in the index;
// one without any digest is counted but cannot be found.
void HashLists::Add(ListedHash entry) {
    const std::size_t index = entries.size();
    for (const std::string* digest : {&entry.crc32, &entry.md5, &entry.sha1, &entry.sha256}) {
        if (!digest->empty()) {
            byDigest.emplace(*digest, index);
        }
    }
    entries.push_back(std::move(entry));
}

#ifdef QUENDARIX_INSPECT_XML
namespace {

// The rom elements of a Logiqx DAT (datafile > game > rom) or a software
// list (softwarelist > software > part > dataarea > rom).
void TakeRoms(const pugi::xml_node& game, const pugi::xml_node& parent,
              std::vector<ListedHash>* found) {
    for (const pugi::xml_node& rom : parent.children("rom")) {
        ListedHash entry;
        // pugixml gives an empty string for an absent attribute, so a digest the list leaves out
        // stays empty in the entry.
        entry.crc32 = Lower(rom.attribute("crc").value());
        entry.md5 = Lower(rom.attribute("md5").value());
        entry.sha1 = Lower(rom.attribute("sha1").value());
        const std::string description = game.child_value("description");
        const std::string title =
            description.empty() ? game.attribute("name").value() : description;
        // A description "Foo" and a rom "foo.d88" give "Foo (foo.d88)".
        entry.name = title + " (" + rom.attribute("name").value() + ")";
        found->push_back(entry);
    }
}

}  // namespace
#endif

bool HashLists::Read(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const std::string content = text.str();
    // 256 bytes are enough to step over leading blanks and see whether the text opens with '<'. An
    // empty file goes on as a text list of no lines.
    const std::string start = Trimmed(content.substr(0, 256));
    if (!start.empty() && start[0] == '<') {
#ifdef QUENDARIX_INSPECT_XML
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size());
        if (!parsed) {
            *error = path + ": not well-formed XML: " + parsed.description();
            return false;
        }
        // Entries are collected first and added afterwards, so a document without a rom is refused
        // before anything is added.
        std::vector<ListedHash> found;
        // An absent root element gives a null node without children, so whichever kind of list
        // this is, the loop for the other kind does nothing.
        for (const pugi::xml_node& game : document.child("datafile").children("game")) {
            TakeRoms(game, game, &found);
        }
        for (const pugi::xml_node& software : document.child("softwarelist").children("software")) {
            for (const pugi::xml_node& part : software.children("part")) {
                for (const pugi::xml_node& area : part.children("dataarea")) {
                    TakeRoms(software, area, &found);
                }
            }
        }
        if (found.empty()) {
            *error = path + ": an XML list of no rom (a Logiqx DAT or a software list)";
            return false;
        }
        for (ListedHash& entry : found) {
            Add(std::move(entry));
        }
        return true;
#else
        *error = path + ": XML lists are not read in this build";
        return false;
#endif
    }
    std::istringstream lines(content);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        ListedHash entry;
        const std::size_t comma = line.find(',');
        const std::size_t space = line.find_first_of(" \t");
        bool taken = false;
        // Whichever separator comes first decides the form: "HEX  a, b.d88" has its space first
        // and is a sha1sum line whose name holds a comma.
        if (comma != std::string::npos && (space == std::string::npos || comma < space)) {
            // CSV: sha1,name
            const std::string digest = line.substr(0, comma);
            // Only SHA-1 is taken in this form, though TakeByLength knows two more lengths.
            taken = IsHex(digest) && digest.size() == 40 && TakeByLength(digest, &entry);
            entry.name = Trimmed(line.substr(comma + 1));
        } else if (space != std::string::npos) {
            // sha1sum: HEX  NAME, or HEX *NAME for a binary file.
            const std::string digest = line.substr(0, space);
            std::string name = Trimmed(line.substr(space));
            if (!name.empty() && name[0] == '*') {
                name.erase(0, 1);
            }
            taken = IsHex(digest) && TakeByLength(digest, &entry);
            entry.name = name;
        }
        // A line with neither comma nor blank leaves `taken` false and ends here too, as does a
        // digest with no name after it.
        if (!taken || entry.name.empty()) {
            *error =
                path + ":" + std::to_string(number) + ": not a hash line (HEX  NAME, or SHA1,NAME)";
            return false;
        }
        Add(std::move(entry));
    }
    return true;
}

// The digests must be in lower-case hex, as the index keys are; the comparison is exact.
std::vector<std::string> HashLists::Find(const DigestWords& digests) const {
    std::vector<std::string> names;
    std::vector<std::size_t> seen;
    for (const std::string* digest :
         {&digests.crc32, &digests.md5, &digests.sha1, &digests.sha256}) {
        if (digest->empty()) {
            continue;
        }
        const auto range = byDigest.equal_range(*digest);
        for (auto at = range.first; at != range.second; ++at) {
            const ListedHash& entry = entries[at->second];
            // One equal digest only makes an entry a candidate. If its CRC-32 fits but it also
            // gives a SHA-1 that differs, or that `digests` lacks, it is not a match.
            const bool all = (entry.crc32.empty() || entry.crc32 == digests.crc32) &&
                             (entry.md5.empty() || entry.md5 == digests.md5) &&
                             (entry.sha1.empty() || entry.sha1 == digests.sha1) &&
                             (entry.sha256.empty() || entry.sha256 == digests.sha256);
            bool again = false;
            // An entry that gives several digests is reached once through each of them, but its
            // name is to appear once.
            for (const std::size_t index : seen) {
                again = again || index == at->second;
            }
            if (all && !again) {
                seen.push_back(at->second);
                names.push_back(entry.name);
            }
        }
    }
    return names;
}

}  // namespace inspect
}  // namespace quendarix

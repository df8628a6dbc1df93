// Names as text: the single-byte characters of the disk's own set (JIS X
// 0201: ASCII but for the yen sign at 0x5C, half-width katakana at
// 0xA1-0xDF), and the matching of a name a user typed.
#ifndef QUENDARIX_FILES_NAMES_H
#define QUENDARIX_FILES_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include <quendarix/d88_files.h>

namespace quendarix {
namespace d88files {

// The bytes without the spaces that pad them on the right.
std::vector<std::uint8_t> TrimPadding(const std::uint8_t* bytes, int size);

// Appends the bytes as UTF-8 text: a byte no single-byte rule maps becomes
// \xNN. N88-BASIC takes 0x7E as JIS X 0201's overline; FAT12 as the tilde
// of code page 932, which short names of long ones use. Sets *doubleByte
// when a byte can lead a code page 932 double-byte character (FAT12).
void AppendNameText(Kind kind, const std::vector<std::uint8_t>& bytes, std::string* text,
                    bool* doubleByte);

// NAME.EXT of an entry, the extension left out when it is blank.
std::string EntryName(Kind kind, const std::vector<std::uint8_t>& name,
                      const std::vector<std::uint8_t>& extension, bool* doubleByte);

// The form names are compared in: ASCII letters in upper case, the yen
// sign as a backslash and the overline as a tilde.
std::string MatchingForm(const std::string& text);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::uint32_t code, std::string* text);

}  // namespace d88files
}  // namespace quendarix

#endif  // QUENDARIX_FILES_NAMES_H

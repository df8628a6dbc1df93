/*
 * Turns the raw name bytes of a directory entry into UTF-8 text and brings such text into a form
 * that can be compared. EntryName trims the padding of name and extension and passes each through
 * AppendNameText, which maps byte by byte and escapes what it cannot map. MatchingForm works on
 * the finished text and undoes the yen sign and overline substitutions, so a name typed with a
 * backslash or tilde still matches.
 */
#include "names.h"

#include <cstdio>

namespace quendarix {
namespace d88files {
namespace {

constexpr std::uint8_t Space = 0x20;
constexpr std::uint8_t Backslash = 0x5C;
constexpr std::uint8_t Tilde = 0x7E;
constexpr std::uint8_t KatakanaFirst = 0xA1;
constexpr std::uint8_t KatakanaLast = 0xDF;
constexpr std::uint32_t HalfWidthKatakana = 0xFF61;
constexpr std::uint32_t YenSign = 0x00A5;
constexpr std::uint32_t Overline = 0x203E;

// The gap between the two ranges contains the half-width katakana, which are single bytes.
bool LeadsDoubleByte(std::uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

// Code points from 0x800 to 0xFFFF take three bytes: 0xFF71 becomes EF BD B1.
void AppendUtf8(std::uint32_t code, std::string* text) {
    if (code < 0x80) {
        text->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text->push_back(static_cast<char>(0xC0 | (code >> 6)));
        text->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text->push_back(static_cast<char>(0xE0 | (code >> 12)));
        text->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text->push_back(static_cast<char>(0xF0 | (code >> 18)));
        text->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        text->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Spaces inside or before the text stay. A field of spaces alone comes back empty, which lets
// EntryName leave out the dot.
std::vector<std::uint8_t> TrimPadding(const std::uint8_t* bytes, int size) {
    int length = size;
    while (length > 0 && bytes[length - 1] == Space) {
        --length;
    }
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

void AppendNameText(Kind kind, const std::vector<std::uint8_t>& bytes, std::string* text,
                    bool* doubleByte) {
    for (const std::uint8_t byte : bytes) {
        // This and the overline test must precede the printable range, which also contains 0x5C
        // and 0x7E.
        if (byte == Backslash) {
            AppendUtf8(YenSign, text);
        } else if (byte == Tilde && kind == Kind::N88Basic) {
            AppendUtf8(Overline, text);
        } else if (byte >= Space && byte <= Tilde) {
            text->push_back(static_cast<char>(byte));
        } else if (byte >= KatakanaFirst && byte <= KatakanaLast) {
            // The katakana keep their order in Unicode, so 0xB1 becomes 0xFF61 + 0x10 = 0xFF71.
            AppendUtf8(HalfWidthKatakana + (byte - KatakanaFirst), text);
        } else {
            // Room for the backslash, the x, two hex digits and the terminating zero.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text->append(escape);
            if (kind == Kind::Fat12 && LeadsDoubleByte(byte)) {
                *doubleByte = true;
            }
        }
    }
}

std::string EntryName(Kind kind, const std::vector<std::uint8_t>& name,
                      const std::vector<std::uint8_t>& extension, bool* doubleByte) {
    std::string text;
    AppendNameText(kind, TrimPadding(name.data(), static_cast<int>(name.size())), &text,
                   doubleByte);
    const std::vector<std::uint8_t> trimmed =
        TrimPadding(extension.data(), static_cast<int>(extension.size()));
    if (!trimmed.empty()) {
        text.push_back('.');
        AppendNameText(kind, trimmed, &text, doubleByte);
    }
    return text;
}

std::string MatchingForm(const std::string& text) {
    std::string form;
    form.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The yen sign is the UTF-8 pair C2 A5 and the overline is E2 80 BE. The length is checked
        // first, so a sequence cut off at the end of the text is copied as it stands.
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0xA5) {
            form.push_back('\\');
            ++i;
        } else if (byte == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   static_cast<unsigned char>(text[i + 2]) == 0xBE) {
            form.push_back('~');
            i += 2;
        } else if (byte >= 'a' && byte <= 'z') {
            form.push_back(static_cast<char>(byte - 'a' + 'A'));
        } else {
            form.push_back(static_cast<char>(byte));
        }
    }
    return form;
}

}  // namespace d88files
}  // namespace quendarix

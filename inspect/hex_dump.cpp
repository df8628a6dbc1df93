/*
 * Builds the whole dump in one string, line by line, padding a short last line so that its text
 * column stays under the others.
 */
#include "hex_dump.h"

namespace quendarix {
namespace inspect {

namespace {

constexpr std::size_t BytesPerLine = 16;
constexpr std::size_t BytesPerGroup = 2;
constexpr char Digits[] = "0123456789abcdef";

// The high half comes first: 0x4A gives "4a".
void AppendHex(std::string* text, std::uint8_t byte) {
    *text += Digits[byte >> 4];
    *text += Digits[byte & 0x0F];
}

char Shown(std::uint8_t byte) {
    constexpr std::uint8_t FirstPrintable = 0x20;
    constexpr std::uint8_t LastPrintable = 0x7E;
    return byte >= FirstPrintable && byte <= LastPrintable ? static_cast<char>(byte) : '.';
}

}  // namespace

// A size of 0 gives an empty string, and `data` is then not read.
std::string HexDump(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t line = 0; line < size; line += BytesPerLine) {
        constexpr int OffsetDigits = 8;
        for (int shift = (OffsetDigits - 1) * 4; shift >= 0; shift -= 4) {
            text += Digits[(line >> shift) & 0x0F];
        }
        text += ": ";
        for (std::size_t i = 0; i < BytesPerLine; ++i) {
            if (line + i < size) {
                AppendHex(&text, data[line + i]);
            } else {
                text += "  ";
            }
            // True for odd `i`, so the last group gets a space too; with the one added after the
            // loop, two spaces part the hex from the text.
            if (i % BytesPerGroup == BytesPerGroup - 1) {
                text += ' ';
            }
        }
        text += ' ';
        for (std::size_t i = 0; i < BytesPerLine && line + i < size; ++i) {
            text += Shown(data[line + i]);
        }
        text += '\n';
    }
    return text;
}

}  // namespace inspect
}  // namespace quendarix

/*
 * Converts a whole code page 932 byte string to UTF-8 with one iconv call, and writes *text only
 * when every byte converted.
 */
#include "code_page.h"

#include <iconv.h>

namespace quendarix {
namespace inspect {

bool DecodeCodePage932(const std::vector<std::uint8_t>& bytes, std::string* text) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // A character of code page 932 is at most 2 bytes and 3 of UTF-8.
    std::string decoded(bytes.size() * 3 + 4, '\0');
    std::vector<char> input(bytes.begin(), bytes.end());
    char* from = input.data();
    std::size_t left = input.size();
    char* to = &decoded[0];
    std::size_t room = decoded.size();
    const std::size_t done = iconv(converter, &from, &left, &to, &room);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1) || left != 0) {
        return false;
    }
    // iconv lowers room by what it wrote: 2 bytes in give 10 of room, and one 3-byte character
    // leaves 7, so 3 remain.
    decoded.resize(decoded.size() - room);
    *text = decoded;
    return true;
}

}  // namespace inspect
}  // namespace quendarix

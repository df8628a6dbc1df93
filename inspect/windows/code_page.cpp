/*
 * Converts code page 932 text to UTF-8 by way of UTF-16, measuring each step before filling its
 * buffer.
 */
#include "code_page.h"

#include <windows.h>

namespace quendarix {
namespace inspect {

bool DecodeCodePage932(const std::vector<std::uint8_t>& bytes, std::string* text) {
    constexpr UINT CodePage932 = 932;
    // MultiByteToWideChar treats a length of 0 as an error, so empty input is answered here.
    if (bytes.empty()) {
        text->clear();
        return true;
    }
    const char* input = reinterpret_cast<const char*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    const int wide =
        MultiByteToWideChar(CodePage932, MB_ERR_INVALID_CHARS, input, size, nullptr, 0);
    // MB_ERR_INVALID_CHARS makes an invalid byte sequence fail instead of being replaced; *text
    // then keeps its old value.
    if (wide <= 0) {
        return false;
    }
    std::wstring characters(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CodePage932, MB_ERR_INVALID_CHARS, input, size, &characters[0], wide);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, characters.data(), wide, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return false;
    }
    std::string decoded(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, characters.data(), wide, &decoded[0], length, nullptr, nullptr);
    *text = decoded;
    return true;
}

}  // namespace inspect
}  // namespace quendarix

#include "text_format.h"

#include <cstdarg>
#include <cstdio>

namespace quendarix {
namespace inspect {

std::string Format(const char* format, ...) {
    constexpr int LineRoom = 256;
    char line[LineRoom];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::string text;
    if (length < LineRoom) {
        text = length > 0 ? line : "";
    } else {
        // A longer text (an SVG element, a long name) is made at its length.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

}  // namespace inspect
}  // namespace quendarix

/*
 * Formats into a fixed buffer on the stack, which vsnprintf ends with a NUL even when it cuts the
 * text.
 */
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
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}

}  // namespace inspect
}  // namespace quendarix

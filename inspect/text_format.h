// printf's formatting into a std::string, for the inspector's lines.
#ifndef QUENDARIX_INSPECT_TEXT_FORMAT_H
#define QUENDARIX_INSPECT_TEXT_FORMAT_H

#include <string>

namespace quendarix {
namespace inspect {

// The text printf would give, of any length.
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_TEXT_FORMAT_H

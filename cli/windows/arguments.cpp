/*
 * Converts the UTF-16 program arguments to UTF-8, keeping their count and order.
 */
#include "cli/arguments.h"

#include <windows.h>

namespace quendarix {
namespace cli {

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        // The length -1 makes the size include the closing zero, which the resize below drops; a
        // failed conversion leaves an empty argument in its place.
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        if (size > 0) {
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &argument[0], size, nullptr, nullptr);
        }
        argument.resize(argument.size() - 1);
        arguments.push_back(argument);
    }
    return arguments;
}

}  // namespace cli
}  // namespace quendarix

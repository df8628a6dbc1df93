// The command line in UTF-8: on Windows the arguments arrive in UTF-16, so
// that any file name reaches the program whatever the console code page,
// and the parser takes them in UTF-8.
#ifndef QUENDARIX_CLI_ARGUMENTS_H
#define QUENDARIX_CLI_ARGUMENTS_H

#include <string>
#include <vector>

namespace quendarix {
namespace cli {

#ifdef _WIN32
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
#endif

}  // namespace cli
}  // namespace quendarix

#endif  // QUENDARIX_CLI_ARGUMENTS_H

// The image given as "-": standard input, read whole into memory where it
// cannot be read by position (a pipe), opened as the file it is where it
// can (a file redirected in, on POSIX systems). Each platform's half lies
// in posix/ or windows/.
#ifndef QUENDARIX_INSPECT_STANDARD_INPUT_H
#define QUENDARIX_INSPECT_STANDARD_INPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quendarix {
namespace inspect {

// The largest image read from a pipe: a D88 image of 64 disks of 2HD
// media is about 80 MiB.
constexpr std::size_t MaxStandardInputImage = 256u * 1024 * 1024;

// Whether standard input is a terminal, where no image comes.
bool StandardInputIsTerminal() noexcept;

#ifndef _WIN32
// A path that opens standard input's own file where it is one that reads
// by position (a regular file or a block device); null where it is not.
// Windows reads standard input whole.
const char* StandardInputFilePath() noexcept;
#endif

// Reads standard input to its end into *bytes, at most `limit` bytes.
// Returns 0, or the errno value of the failure (EFBIG past the limit).
int ReadStandardInput(std::vector<std::uint8_t>* bytes, std::size_t limit);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_STANDARD_INPUT_H

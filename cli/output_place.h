// Where a program's output goes: standard output ("-"), a stream the name
// leads to (a character device, a FIFO, a block device), or a file of that
// name put in place in its folder through the safe replace, never the
// image. The words name the program that says them.
#ifndef QUENDARIX_CLI_OUTPUT_PLACE_H
#define QUENDARIX_CLI_OUTPUT_PLACE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "image_guard/image_identity.h"
#include "safe_output/stream_output.h"

namespace quendarix {
namespace cli {

// The exit statuses the programs share: done, fell short or refused,
// failed or a usage error.
enum ExitStatus { ExitDone = 0, ExitFellShort = 1, ExitFailed = 2 };

// What a step returns when the run goes on; any other value is the exit
// status the run ends with.
constexpr int GoOn = -1;

// A usage error: the words, and a line that points to --help. Returns
// ExitFailed.
int UsageError(const char* program, const std::string& words);

struct OutputPlace {
    // The file's name in its folder, the stream's name, or "standard output".
    std::string name;
    bool standardOutput = false;
    StreamOutput stream;

    OutputPlace() = default;
    OutputPlace(const OutputPlace&) = delete;
    OutputPlace& operator=(const OutputPlace&) = delete;
    ~OutputPlace() { CloseStreamOutput(stream); }
};

// Opens the stream the output names, or goes to the output's folder (the
// current folder changes), where its temporary file is made, and makes
// sure the output is not the image. Returns GoOn when it may be written, or
// the exit status (said).
int PrepareOutput(const char* program, const std::string& output, const ImageIdentity& image,
                  OutputPlace* place);

// Writes the bytes into the stream, or puts them in place as a file of the
// place's name (not for standard output, which the program writes). Returns
// true when they all went out; else it is said.
bool PutOutput(const char* program, OutputPlace& place, const std::uint8_t* data, std::size_t size,
               const ImageIdentity& image);

}  // namespace cli
}  // namespace quendarix

#endif  // QUENDARIX_CLI_OUTPUT_PLACE_H

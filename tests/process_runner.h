// Runs a program in a given working directory and collects its exit status,
// standard output and standard error as raw bytes.
#ifndef QUENDARIX_TESTS_PROCESS_RUNNER_H
#define QUENDARIX_TESTS_PROCESS_RUNNER_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace d88test {

// How the program is started. The defaults capture both streams.
struct ProcessOptions {
    enum class Redirect { Capture, Truncate, Append, ReadWrite, ClosedPipe, Terminal };
    // Standard output: captured, sent to stdoutPath (truncated first,
    // appended to, or opened for reading and writing as the shell's <>
    // does), or a pipe whose reading end is already closed.
    Redirect stdoutMode = Redirect::Capture;
    std::filesystem::path stdoutPath;
    // Standard error: captured, or sent to stderrPath as above, or (POSIX)
    // a pseudo-terminal in raw mode whose output is captured.
    Redirect stderrMode = Redirect::Capture;
    std::filesystem::path stderrPath;
    // Standard input from this file; empty keeps the runner's.
    std::filesystem::path stdinPath;
    // POSIX only: standard input, output or error closed (the shell's <&-,
    // >&-, 2>&-); a closed output or error is not captured.
    bool closeStdin = false;
    bool closeStdout = false;
    bool closeStderr = false;
    // POSIX only: RLIMIT_FSIZE of the program, in bytes.
    std::optional<std::uint64_t> fileSizeLimit;
    // POSIX only: RLIMIT_STACK of the program, in bytes (ulimit -s).
    std::optional<std::uint64_t> stackLimit;
    // POSIX only: user and group the program runs as (the runner must be root).
    std::optional<unsigned> runAs;
    // POSIX only: "NAME=value" entries added to the program's environment.
    std::vector<std::string> environment;
    // The program, and every process it started, is killed after this many
    // seconds (POSIX: its process group; Windows: its job object). On POSIX
    // what is left of its group when it ends is killed too.
    int timeoutSeconds = 60;
};

struct ProcessResult {
    // The exit status; 128 + the signal for a program ended by a signal.
    int exitStatus = -1;
    // POSIX: the signal that ended the program, 0 when it exited.
    int signal = 0;
    bool timedOut = false;
    std::string out;
    std::string err;
};

#ifndef _WIN32
// A copy of a program in a folder of its own that the user `uid` can reach,
// wherever the build tree lies (a private home folder, say), for a test
// that runs the program as that user; in a shared build the reader's
// library is copied beside it, and environment() tells the program where to
// find it. Removed with the object.
class ReachableProgram {
public:
    ReachableProgram(const std::filesystem::path& program, unsigned uid);
    ~ReachableProgram();
    ReachableProgram(const ReachableProgram&) = delete;
    ReachableProgram& operator=(const ReachableProgram&) = delete;
    const std::filesystem::path& path() const { return copy; }
    // What the program's environment needs: empty for a static build.
    const std::vector<std::string>& environment() const { return variables; }

private:
    std::filesystem::path dir;
    std::filesystem::path copy;
    std::vector<std::string> variables;
};
#endif

// Runs `program` with `arguments` (argv[1] onwards) in `workDir`. Arguments
// are UTF-8 strings.
ProcessResult RunProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& workDir, const ProcessOptions& options = {});

}  // namespace d88test

#endif  // QUENDARIX_TESTS_PROCESS_RUNNER_H

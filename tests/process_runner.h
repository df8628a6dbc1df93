// Runs a program in a given working directory and collects its exit status,
// standard output and standard error as raw bytes.
#ifndef QUENDARIX_TESTS_PROCESS_RUNNER_H
#define QUENDARIX_TESTS_PROCESS_RUNNER_H

#include <filesystem>
#include <string>
#include <vector>

namespace d88test {

struct ProcessResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` (argv[1] onwards) in `workDir`. Arguments
// are UTF-8 strings.
ProcessResult RunProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& workDir);

}  // namespace d88test

#endif  // QUENDARIX_TESTS_PROCESS_RUNNER_H

// A program's command line of subcommands, as both programs take it:
// "help" and "help SUBCOMMAND" print what --help prints, --version stands
// alone, a word that is no subcommand is named, and a parse error is a
// usage error; on Windows the arguments arrive in UTF-16 and are parsed in
// UTF-8.
#ifndef QUENDARIX_CLI_COMMAND_LINE_H
#define QUENDARIX_CLI_COMMAND_LINE_H

#include <string>

#include <CLI/CLI.hpp>

namespace quendarix {
namespace cli {

// Sets up what every run needs before its command line: the interrupts'
// handlers (said when they cannot be had). Returns GoOn, or ExitFailed.
int StartProgram(const char* program);

// The app's --version (its text), --help-all, and one subcommand required.
void SetUpApp(CLI::App& app, const std::string& version);

// Parses the arguments into the app's options. Returns GoOn when a
// subcommand is to run, or the exit status (help printed, a usage error
// said).
int ParseCommandLine(CLI::App& app, const char* program, int argc, const char* const* argv);

// Adds --disk, the disk's index in the file.
CLI::Option* AddDiskOption(CLI::App* command, int* disk, const std::string& words);

// Runs `run` with the arguments in UTF-8, whatever the platform gives.
using Runner = int (*)(int argc, const char* const* argv);
#ifdef _WIN32
int RunInUtf8(Runner run, int argc, wchar_t** argv);
#else
int RunInUtf8(Runner run, int argc, char** argv);
#endif

}  // namespace cli
}  // namespace quendarix

#endif  // QUENDARIX_CLI_COMMAND_LINE_H

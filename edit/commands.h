// quendarix-edit's subcommands, each given its parsed options. Each writes
// only a new file (or standard output), never an input, and only after the
// new image has been read back and found to hold what was asked. Each
// returns the exit status: 0 done, 1 refused or fell short (a disk not
// plausible, a record not there, an output that is an input or was not
// written), 2 failed or a usage error.
#ifndef QUENDARIX_EDIT_COMMANDS_H
#define QUENDARIX_EDIT_COMMANDS_H

#include <string>
#include <vector>

#include "cli/options.h"

namespace quendarix {
namespace edit {

constexpr char ProgramName[] = "quendarix-edit";

struct Options {
    // UTF-8 on Windows; the bytes given elsewhere. join takes several.
    std::vector<std::string> images;
    std::string output;
    int disk = 0;
    bool json = false;
    bool force = false;
    // new and unflatten: the media; new: the file system, the name.
    std::string media;
    std::string format = "blank";
    int cylinders = 0;
    int fill = 0xE5;
    bool nameGiven = false;
    std::string name;
    // set
    std::string writeProtect;
    std::string setMedia;
    // write-sector
    int track = -1;
    int id[4] = {0, 0, 0, 0};
    std::string from;
    bool resize = false;
    std::string status;
    std::string deleted;
    // unflatten
    cli::FlatRequest flat;
};

int RunNew(const Options& options);
int RunSet(const Options& options);
int RunWriteSector(const Options& options);
int RunSplit(const Options& options);
int RunJoin(const Options& options);
int RunUnflatten(const Options& options);

// Words for a usage error; returns the exit status, 2.
int UsageError(const std::string& words);

}  // namespace edit
}  // namespace quendarix

#endif  // QUENDARIX_EDIT_COMMANDS_H

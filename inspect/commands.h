// The inspector's subcommands, each given its parsed options. Each returns
// the exit status: 0 when all that was asked was done (check: nothing to
// report), 1 when the image falls short of it (check found something; a
// record, track or disk not there; a missing or short sector; an output
// that was not written), 2 when nothing could be done (the image cannot be
// opened or read, a standard stream is the image, standard output failed).
#ifndef QUENDARIX_INSPECT_COMMANDS_H
#define QUENDARIX_INSPECT_COMMANDS_H

#include <string>

namespace quendarix {
namespace inspect {

enum ExitStatus { ExitDone = 0, ExitFellShort = 1, ExitFailed = 2 };

constexpr char ProgramName[] = "quendarix-inspect";

// The longest run `cut` reads.
constexpr int MaxCutLength = 64 * 1024 * 1024;

struct SectorId {
    int c = 0;
    int h = 0;
    int r = 0;
    int n = 0;
};

struct Options {
    // UTF-8 on Windows; the bytes given elsewhere.
    std::string image;
    int disk = 0;
    int track = -1;
    int record = -1;
    bool idGiven = false;
    SectorId id;
    bool raw = false;
    int length = 0;
    int firstSector = 1;
    int lastSector = 16;
    std::string output;
    bool json = false;
};

// A usage error: the words, and a line that points to --help. Returns the
// exit status, 2.
int UsageError(const std::string& words);

int RunDisks(const Options& options);
int RunTracks(const Options& options);
int RunRecords(const Options& options);
int RunDump(const Options& options);
int RunCut(const Options& options);
int RunFlatten(const Options& options);
int RunCheck(const Options& options);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_COMMANDS_H

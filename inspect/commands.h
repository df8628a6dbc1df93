// The inspector's subcommands, each given its parsed options. Each returns
// the exit status: 0 when all that was asked was done (check: nothing to
// report), 1 when the image falls short of it (check found something; a
// record, track or disk not there; a missing or short sector; an output
// that was not written), 2 when nothing could be done (the image cannot be
// opened or read, a standard stream is the image, standard output failed).
#ifndef QUENDARIX_INSPECT_COMMANDS_H
#define QUENDARIX_INSPECT_COMMANDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <quendarix/d88_files.h>
#include <quendarix/d88_reader.h>

#include "flat_image.h"
#include "json_listing.h"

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
    // Whether --disk was given where it narrows a listing of every disk.
    bool diskGiven = false;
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
    // flatten's layout, where the user gives it.
    FlatRequest flat;
    // Disks reach as far as the file holds, whatever their size field says.
    bool ignoreSizeField = false;
    // compare: the second image, and the disks compared (-1: every disk by
    // index).
    std::string other;
    int comparedDisks[2] = {-1, -1};
    // verify: the lists of hashes.
    std::vector<std::string> hashLists;
    // files and extract: what the file system is taken as; extract: the
    // file, or every file (into the folder `output`).
    d88files::Options files;
    std::string fileName;
    bool all = false;
};

// The longest host name an extracted file takes from a long name (the
// longest output name); a longer one gives its short name.
constexpr int MaxHostLeaf = 255;

// A usage error: the words, and a line that points to --help. Returns the
// exit status, 2.
int UsageError(const std::string& words);

// What the subcommands of one run share: the reader (which holds its window
// onto the file), standard output's text waiting to be written, and the
// first failure of a write there, after which no more is written there.
// Text goes out in blocks of FlushSize where standard output is a file or
// a pipe, and as it comes where it is a terminal or a console.
class Session {
public:
    static constexpr std::size_t FlushSize = 64 * 1024;

    D88Reader& Reader() noexcept { return reader; }
    // An image read from standard input, which the reader reads in place.
    std::vector<std::uint8_t>& StandardInputBytes() noexcept { return standardInput; }
    // Bytes, or text with the platform's line ends, to standard output.
    // Bytes go out at once, after the text before them.
    void EmitBytes(const void* data, std::size_t size) noexcept;
    void Emit(const std::string& text);
    // Emit, as a JSON document's sink.
    DocumentWriter::Sink Sink();
    // Writes the text that waits.
    void Flush() noexcept;
    // The first failure of a write to standard output; 0 when none.
    int OutputError() const noexcept { return outputError; }
    // The status after standard output's fate, the text that waits written
    // first: a failed write is said (once) and gives ExitFailed, but a pipe
    // whose reader has gone chose to read no more.
    int Finish(int status);

private:
    D88Reader reader;
    std::vector<std::uint8_t> standardInput;
    std::string pending;
    int interactive = -1;
    int outputError = 0;
    bool reported = false;
};

int RunDisks(Session& session, const Options& options);
int RunTracks(Session& session, const Options& options);
int RunRecords(Session& session, const Options& options);
int RunDump(Session& session, const Options& options);
int RunCut(Session& session, const Options& options);
int RunFlatten(Session& session, const Options& options);
int RunCheck(Session& session, const Options& options);
int RunCompare(Session& session, const Options& options);
int RunMap(Session& session, const Options& options);
int RunFiles(Session& session, const Options& options);
int RunExtract(Session& session, const Options& options);
#ifdef QUENDARIX_INSPECT_HASH
int RunHash(Session& session, const Options& options);
int RunVerify(Session& session, const Options& options);
#endif

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_COMMANDS_H

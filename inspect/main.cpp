// quendarix-inspect: what a D88 image holds, record by record, and its
// sectors as files: the disks, the tracks and records of a disk, one
// record's bytes, a run of sectors cut as quendarix cuts a stretch, a disk
// as a flat sector image, and a check of the whole image. See
// quendarix-inspect(1).
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include <quendarix/d88_reader.h>
#include <quendarix/version.h>

#include "cli/command_line.h"
#include "cli/options.h"
#include "cli/output_place.h"
#include "commands.h"
#include "reports/console.h"

namespace {

using quendarix::inspect::Options;
using quendarix::inspect::ProgramName;

using quendarix::cli::IndexUpTo;
using quendarix::cli::ParseBytes;

// The most records a track's walk can reach.
constexpr int MaxRecordIndex = 65534;

// Every subcommand has this positional and stores it in the same field, which works because a
// single subcommand runs.
void AddImage(CLI::App* command, Options* options) {
    command->add_option("IMAGE", options->image, "The D88 image file; - for standard input")
        ->required();
}

// For subcommands that work on one disk. Those that can cover all disks call AddDiskOption
// themselves and keep the option, to see later whether it was given.
void AddDisk(CLI::App* command, Options* options) {
    quendarix::cli::AddDiskOption(command, &options->disk,
                                  "The disk's index in the file (default 0)");
}

// Offered by flatten, check and compare.
void AddIgnoreSizeField(CLI::App* command, Options* options) {
    command->add_flag("--ignore-size-field", options->ignoreSizeField,
                      "Take each disk as far as the file holds, whatever its size field says");
}

// For listings on standard output; dump, cut and flatten add a --json of their own, with other
// help or an exclusion.
void AddJson(CLI::App* command, Options* options) {
    command->add_flag("--json", options->json, "One JSON document instead of text");
}

// The options that say what a disk's file system is taken as, for files
// and extract alike: as given on the command line, then checked.
struct FileSystemFlags {
    // Empty when --fs is not given, which leaves the kind to detection; `order` works the same
    // way.
    std::string kind;
    // Kept as text until ResolveFileSystemOptions takes it apart, since it holds two numbers.
    std::string systemTrack;
    // 0 means not given; the option itself accepts only 1 to 255.
    int clusterSectors = 0;
    std::string order;
    bool erased = false;
};

// Called for files and for extract with the same flags object, which must outlive the parse
// because CLI11 writes through the addresses given here.
void AddFileSystemOptions(CLI::App* command, FileSystemFlags* flags) {
    command->add_option("--fs", flags->kind, "Take the disk's file system as n88 or fat12")
        ->check(CLI::IsMember({"n88", "fat12"}));
    command->add_option("--system-track", flags->systemTrack,
                        "N88-BASIC: the system track's cylinder and head, C,H");
    command
        ->add_option("--cluster-sectors", flags->clusterSectors,
                     "N88-BASIC: the sectors of a cluster")
        ->check(CLI::Range(1, 255));
    command
        ->add_option("--cluster-order", flags->order,
                     "N88-BASIC: a (a cluster is half of one head's track) or b (the heads "
                     "alternate by half tracks)")
        ->check(CLI::IsMember({"a", "b"}));
}

// Puts the flags into the library's options; the words of a usage error,
// or empty.
std::string ResolveFileSystemOptions(const FileSystemFlags& flags,
                                     quendarix::d88files::Options* files) {
    using Force = quendarix::d88files::Options::Force;
    using Order = quendarix::d88files::Options::Order;
    // IsMember has already refused other words, so what is neither n88 nor fat12 is the empty
    // string of an option not given.
    files->kind = flags.kind == "n88"     ? Force::N88Basic
                  : flags.kind == "fat12" ? Force::Fat12
                                          : Force::Detect;
    files->order = flags.order == "a"   ? Order::TrackMajor
                   : flags.order == "b" ? Order::HeadsAlternate
                                        : Order::Detect;
    files->clusterSectors = flags.clusterSectors;
    files->erased = flags.erased;
    if (!flags.systemTrack.empty()) {
        // The pointers' order is the order of the numbers in the text: cylinder, then head.
        int* const fields[] = {&files->systemCylinder, &files->systemHead};
        // The head is checked by itself because the track number alone would hide a wrong one: 0,2
        // would count as track 2, the same as 1,0. The highest pair the message allows, 81,1, is
        // track 81 * 2 + 1 = 163.
        if (!ParseBytes(flags.systemTrack, fields) || files->systemHead > 1 ||
            files->systemCylinder * 2 + files->systemHead >= quendarix::MaxTracks) {
            return "--system-track takes C,H: a cylinder from 0 to 81 and a head 0 or 1";
        }
    }
    return std::string();
}

// The first version is fixed when this program is compiled, the second is asked of the library at
// run time.
std::string VersionText() {
    return std::string(ProgramName) + " " + QUENDARIX_VERSION_STRING + " (reader " +
           quendarix::LibraryVersion() + ")";
}

using Command = int (*)(quendarix::inspect::Session&, const Options&);

// Runs the subcommand. Memory that cannot be had (a listing or an image
// larger than the system gives) ends the run with a message, not a crash.
int RunGuarded(Command command, const Options& options) {
    // The reader holds its window onto the file; in static storage the
    // session costs the stack nothing.
    static quendarix::inspect::Session session;
    // Starts as a failure, so that running out of memory, which skips the assignment below, still
    // ends with a failing status.
    int status = quendarix::inspect::ExitFailed;
    try {
        // Only std::bad_alloc is caught here; any other exception leaves this function without
        // Session::Finish being called.
        status = command(session, options);
    } catch (const std::bad_alloc&) {
        quendarix::PrintLine(quendarix::Console::Error, "%s: out of memory", ProgramName);
    }
    // What a command that ended early left waiting goes out, and a write
    // that fails now is said as one that failed before.
    return session.Finish(status);
}

// Declares the subcommands, parses, checks what the parser cannot express, and hands the finished
// options to one command. The options bind to local variables, so these must stay alive until
// parsing is over. No image is opened before the checks are through, so a usage error costs no
// reading.
int Run(int argc, const char* const* argv) {
    // A result other than GoOn is the exit status, here and after ParseCommandLine.
    if (const int started = quendarix::cli::StartProgram(ProgramName);
        started != quendarix::cli::GoOn) {
        return started;
    }
    Options options;
    // `id`, `range` and the --disks text hold several numbers each, so they are taken as strings
    // and split after the parse.
    std::string id;
    std::string range;
    CLI::App app{"What a D88 floppy disk image holds, and its sectors as files.", ProgramName};
    quendarix::cli::SetUpApp(app, VersionText());

    CLI::App* disks = app.add_subcommand("disks", "Each disk: name, media, size, tracks, verdict");
    AddImage(disks, &options);
    // Kept because its count, not the value in options.disk, tells whether one disk was asked for.
    CLI::Option* disksDisk = quendarix::cli::AddDiskOption(disks, &options.disk, "Only this disk");
    AddJson(disks, &options);

    CLI::App* tracks = app.add_subcommand("tracks", "Each present track of a disk, summed up");
    AddImage(tracks, &options);
    AddDisk(tracks, &options);
    AddJson(tracks, &options);

    CLI::App* records = app.add_subcommand("records", "Every record of a disk in stored order");
    AddImage(records, &options);
    AddDisk(records, &options);
    records->add_option("--track", options.track, "Only this track")
        ->check(IndexUpTo(quendarix::MaxTracks - 1));
    AddJson(records, &options);

    CLI::App* dump = app.add_subcommand("dump", "One record's stored data, as xxd shows it");
    AddImage(dump, &options);
    AddDisk(dump, &options);
    dump->add_option("--track", options.track, "The track")
        ->required()
        ->check(IndexUpTo(quendarix::MaxTracks - 1));
    CLI::Option* record = dump->add_option("--record", options.record,
                                           "The record's index in the track (0 is the first)")
                              ->check(IndexUpTo(MaxRecordIndex));
    CLI::Option* dumpId =
        dump->add_option("--id", id, "The first record with this ID: C,H,R,N")->excludes(record);
    // --id did not exist yet when --record was added, so this side of the exclusion comes second.
    record->excludes(dumpId);
    // Raw bytes and a JSON document cannot share one output, so the two flags exclude each other.
    CLI::Option* raw = dump->add_flag("--raw", options.raw, "The bytes themselves, not a hex dump");
    dump->add_flag("--json", options.json,
                   "One JSON document: the record and its bytes in hex and base64")
        ->excludes(raw);

    CLI::App* cut =
        app.add_subcommand("cut", "A run of sectors into a file, as quendarix reads one");
    AddImage(cut, &options);
    AddDisk(cut, &options);
    cut->add_option("--track", options.track, "The track of the first sector")
        ->required()
        ->check(IndexUpTo(quendarix::MaxTracks - 1));
    // Uses the same string as dump's --id and is split by the same code below, but here it is
    // required.
    cut->add_option("--id", id, "The first sector's ID: C,H,R,N")->required();
    cut->add_option("--length", options.length, "The run's length in bytes")
        ->required()
        ->check(CLI::Range(1, quendarix::inspect::MaxCutLength));
    cut->add_option("--range", range,
                    "The sectors of each track the run goes through: FIRST,LAST (default 1,16)");
    cut->add_option("-o,--output", options.output, "The file to write")->required();
    cut->add_flag("--json", options.json,
                  "A JSON report of what was written (on standard error with -o -)");

    CLI::App* flatten = app.add_subcommand("flatten", "A disk as a flat sector image");
    AddImage(flatten, &options);
    AddDisk(flatten, &options);
    flatten->add_option("-o,--output", options.output, "The file to write")->required();
    AddIgnoreSizeField(flatten, &options);
    flatten->add_flag("--json", options.json,
                      "A JSON report of what was written (on standard error with -o -)");
    // Filled by the parser and turned into a request by ResolveFlatGeometryOptions afterwards;
    // RunFlatten sees only the copy in options.flat.
    quendarix::cli::FlatOptions flatOptions;
    quendarix::cli::AddFlatGeometryOptions(flatten, &flatOptions);

    CLI::App* check =
        app.add_subcommand("check", "Every disk's plausibility and every damaged record");
    AddImage(check, &options);
    CLI::Option* checkDisk = quendarix::cli::AddDiskOption(check, &options.disk, "Only this disk");
    AddIgnoreSizeField(check, &options);
    AddJson(check, &options);

    CLI::App* compare = app.add_subcommand(
        "compare", "Where two images' disks differ in content, and in their headers");
    AddImage(compare, &options);
    compare->add_option("OTHER", options.other, "The image to compare it with")->required();
    CLI::Option* compareDisk =
        quendarix::cli::AddDiskOption(compare, &options.disk, "Only this disk of both");
    // --disk names one index for both images, --disks one for each, so they exclude each other.
    // Both end up in options.comparedDisks.
    std::string comparedDisks;
    compare
        ->add_option("--disks", comparedDisks, "Disk N of the first with disk M of the second: N,M")
        ->excludes(compareDisk);
    AddIgnoreSizeField(compare, &options);
    AddJson(compare, &options);

    CLI::App* map = app.add_subcommand("map", "A picture of a disk as SVG: a row per track");
    AddImage(map, &options);
    AddDisk(map, &options);
    // Shares options.other with compare's OTHER, but is optional here.
    map->add_option("--compare", options.other,
                    "Colour the cells by what differs from this image's disk");
    map->add_option("-o,--output", options.output, "The SVG file to write")->required();

    FileSystemFlags fileSystem;
    CLI::App* files =
        app.add_subcommand("files", "The files of a disk's N88-BASIC or FAT12 file system");
    AddImage(files, &options);
    AddDisk(files, &options);
    AddFileSystemOptions(files, &fileSystem);
    // Only files offers this flag; for extract `erased` stays false.
    files->add_flag("--erased", fileSystem.erased, "List erased entries too, marked so");
    AddJson(files, &options);

    CLI::App* extract =
        app.add_subcommand("extract", "A file of a disk's file system, or every file, as files");
    AddImage(extract, &options);
    AddDisk(extract, &options);
    CLI::Option* fileName =
        extract->add_option("NAME", options.fileName, "The file, as files shows its name");
    // The exclusion rules out NAME together with --all; that one of them is there at all is
    // checked after the parse.
    CLI::Option* all =
        extract->add_flag("--all", options.all, "Every file, into the folder -o names")
            ->excludes(fileName);
    extract->add_option("-o,--output", options.output,
                        "The file to write (- for standard output; default: the file's name "
                        "here), or with --all the folder");
    AddFileSystemOptions(extract, &fileSystem);

#ifdef QUENDARIX_INSPECT_HASH
    CLI::App* hash = app.add_subcommand(
        "hash", "CRC-32, MD5, SHA-1 and SHA-256 of the file and each disk, and its content hash");
    AddImage(hash, &options);
    CLI::Option* hashDisk = quendarix::cli::AddDiskOption(hash, &options.disk, "Only this disk");
    AddJson(hash, &options);
    CLI::App* verify = app.add_subcommand(
        "verify", "The file and each disk looked up in lists of hashes (sha1sum, CSV, DAT XML)");
    AddImage(verify, &options);
    // At least one list, with -1 for no upper limit.
    verify->add_option("--hashes", options.hashLists, "The lists: one or more files")
        ->required()
        ->expected(1, -1);
    CLI::Option* verifyDisk =
        quendarix::cli::AddDiskOption(verify, &options.disk, "Only this disk");
    AddJson(verify, &options);
#endif

    if (const int parsed = quendarix::cli::ParseCommandLine(app, ProgramName, argc, argv);
        parsed != quendarix::cli::GoOn) {
        return parsed;
    }
    // The parser refuses --record and --id together but has no objection to neither, which would
    // leave no record to dump.
    if (dump->parsed() && record->count() == 0 && dumpId->count() == 0) {
        return quendarix::inspect::UsageError("dump needs --record or --id");
    }
    // Empty unless dump or cut was given an --id.
    if (!id.empty()) {
        int* const fields[] = {&options.id.c, &options.id.h, &options.id.r, &options.id.n};
        if (!ParseBytes(id, fields)) {
            return quendarix::inspect::UsageError("--id takes C,H,R,N: four numbers from 0 to 255");
        }
        // Tells an ID that was given from the numbers options.id starts with, as 0,0,0,0 is an ID
        // like any other.
        options.idGiven = true;
    }
    // Without --range both bounds keep the values Options starts with, and the check of cut's
    // first sector below uses those.
    if (!range.empty()) {
        int* const fields[] = {&options.firstSector, &options.lastSector};
        if (!ParseBytes(range, fields)) {
            return quendarix::inspect::UsageError(
                "--range takes FIRST,LAST: two numbers from 0 to 255");
        }
        // Equal bounds are fine: 5,5 is a range of one sector.
        if (options.firstSector > options.lastSector) {
            return quendarix::inspect::UsageError(
                "--range takes FIRST,LAST with FIRST at most "
                "LAST, not " +
                range);
        }
    }
    // A run starts at a sector of its range: one outside it would read on
    // past the range's last sector on its track.
    if (cut->parsed() &&
        (options.id.r < options.firstSector || options.id.r > options.lastSector)) {
        // With the range 1,16, an --id of 0,0,17,1 ends here.
        return quendarix::inspect::UsageError(
            "the run's first sector R=" + std::to_string(options.id.r) + " lies outside --range " +
            std::to_string(options.firstSector) + "," + std::to_string(options.lastSector));
    }
    // Needed because --disk 0 and no --disk leave the same number in options.disk: the first asks
    // for one disk, the second for all of them.
    options.diskGiven = disksDisk->count() > 0 || checkDisk->count() > 0;
    // Without --disk or --disks the pair keeps its initial values, which is how RunCompare can
    // tell that no disk was chosen.
    if (compareDisk->count() > 0) {
        options.comparedDisks[0] = options.comparedDisks[1] = options.disk;
    }
    if (!comparedDisks.empty()) {
        int* const fields[] = {&options.comparedDisks[0], &options.comparedDisks[1]};
        // ParseBytes lets numbers up to 255 through, so the limit on disks has to be checked
        // separately, for each side.
        if (!ParseBytes(comparedDisks, fields) || options.comparedDisks[0] >= quendarix::MaxDisks ||
            options.comparedDisks[1] >= quendarix::MaxDisks) {
            return quendarix::inspect::UsageError("--disks takes N,M: two disks from 0 to 63");
        }
    }
#ifdef QUENDARIX_INSPECT_HASH
    // Added in a statement of its own because hashDisk and verifyDisk exist only in builds with
    // the hash commands.
    options.diskGiven = options.diskGiven || hashDisk->count() > 0 || verifyDisk->count() > 0;
#endif
    // Empty words mean success; otherwise they are the text of the usage error.
    // ResolveFileSystemOptions below answers in the same way.
    if (const std::string words = quendarix::cli::ResolveFlatGeometryOptions(&flatOptions);
        !words.empty()) {
        return quendarix::inspect::UsageError(words);
    }
    // Copied only after the options have been resolved without an error.
    options.flat = flatOptions.request;
    if (const std::string words = ResolveFileSystemOptions(fileSystem, &options.files);
        !words.empty()) {
        return quendarix::inspect::UsageError(words);
    }
    // As with dump, the parser rules out both together and this check rules out neither.
    if (extract->parsed() && fileName->count() == 0 && all->count() == 0) {
        return quendarix::inspect::UsageError("extract needs NAME or --all");
    }
    // Many files need a folder, so the default of a single file's own name and "-" for standard
    // output are both refused.
    if (extract->parsed() && all->count() > 0 &&
        (options.output.empty() || options.output == "-")) {
        return quendarix::inspect::UsageError("extract --all needs -o FOLDER");
    }
    using namespace quendarix::inspect;
    // Pairs each subcommand with the function that runs it. A new subcommand needs its row here as
    // well; without one it would parse and then end in the ExitFailed below.
    const std::pair<const CLI::App*, Command> commands[] = {
        {disks, RunDisks}, {tracks, RunTracks},   {records, RunRecords}, {dump, RunDump},
        {cut, RunCut},     {flatten, RunFlatten}, {check, RunCheck},     {compare, RunCompare},
        {map, RunMap},     {files, RunFiles},     {extract, RunExtract},
#ifdef QUENDARIX_INSPECT_HASH
        {hash, RunHash},   {verify, RunVerify},
#endif
    };
    for (const auto& [command, run] : commands) {
        // The first parsed subcommand runs and its status becomes the program's.
        if (command->parsed()) {
            return RunGuarded(run, options);
        }
    }
    return ExitFailed;  // the parser requires one subcommand
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over as wide strings, while Run takes char strings; RunInUtf8 stands
// between the two, so that Run is the same on every system.
int wmain(int argc, wchar_t** argv) {
    return quendarix::cli::RunInUtf8(Run, argc, argv);
}
#else
int main(int argc, char** argv) {
    return quendarix::cli::RunInUtf8(Run, argc, argv);
}
#endif

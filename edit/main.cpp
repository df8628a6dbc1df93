// quendarix-edit: changed copies of D88 images, never the images
// themselves: new disks, header fields, a sector's data, split and join,
// flat sector images to D88. See quendarix-edit(1).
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

using quendarix::edit::Options;
using quendarix::edit::ProgramName;
using quendarix::edit::UsageError;

// The program's version is a macro fixed when this file is compiled, while the reader's comes from
// a call into the library, so both are printed.
std::string VersionText() {
    return std::string(ProgramName) + " " + QUENDARIX_VERSION_STRING + " (reader " +
           quendarix::LibraryVersion() + ")";
}

// options->images is a vector, which CLI11 would let take several values; expected(1) holds it to
// one.
void AddImage(CLI::App* command, Options* options) {
    command->add_option("IMAGE", options->images, "The D88 image file")->required()->expected(1);
}

void AddOutput(CLI::App* command, Options* options, const char* what) {
    command->add_option("-o,--output", options->output, what)->required();
}

void AddDisk(CLI::App* command, Options* options) {
    quendarix::cli::AddDiskOption(command, &options->disk,
                                  "The disk's index in the file (default 0)");
}

// loads is false for new and unflatten, which take no D88 image as input; --force is then not
// declared, so the parser refuses it.
void AddCommon(CLI::App* command, Options* options, bool loads) {
    command->add_flag("--json", options->json,
                      "A JSON report of what changed (on standard error with -o -)");
    if (loads) {
        command->add_flag("--force", options->force,
                          "Take a disk that is not plausible as the reader's walk finds it");
    }
}

// Text that ParseBytes turns down gets a second try as 0x and exactly two hex digits: "0xE5" gives
// 14 * 16 + 5 = 229, while "0x5" fails the length test. The digits are checked first, so std::stoi
// cannot throw.
int Byte(const std::string& text, int* value) {
    int* const fields[] = {value};
    if (quendarix::cli::ParseBytes(text, fields)) {
        return true;
    }
    if (text.size() == 4 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
        *value = std::stoi(text.substr(2), nullptr, 16);
        return true;
    }
    return false;
}

using Command = int (*)(const Options&);

// Turns running out of memory into a message and the failed status. Only std::bad_alloc is caught;
// another exception passes through to the caller.
int RunGuarded(Command command, const Options& options) {
    try {
        return command(options);
    } catch (const std::bad_alloc&) {
        quendarix::PrintLine(quendarix::Console::Error, "%s: out of memory", ProgramName);
    }
    return quendarix::cli::ExitFailed;
}

// Declares the subcommands, parses, checks what the parser could not check by itself, then runs
// the chosen command. The checks come after the parse because they need its results, and before
// the command so that a usage error stops it from starting.
int Run(int argc, const char* const* argv) {
    if (const int started = quendarix::cli::StartProgram(ProgramName);
        started != quendarix::cli::GoOn) {
        return started;
    }
    // CLI11 keeps references to these locals and fills them during the parse, so they must outlive
    // app's use. id and fill are held as text and turned into numbers afterwards.
    Options options;
    std::string id;
    std::string fill;
    CLI::App app{"Changed copies of D88 floppy disk images; never writes an input.", ProgramName};
    quendarix::cli::SetUpApp(app, VersionText());

    CLI::App* made = app.add_subcommand("new", "A new disk of a standard media");
    AddOutput(made, &options, "The image to write; - for standard output");
    made->add_option("--media", options.media, "2d, 2dd, 2hd, 2hd-26 or 2hd-1.44")->required();
    made->add_option("--format", options.format, "blank (default), fat12 or n88")
        ->check(CLI::IsMember({"blank", "fat12", "n88"}));
    made->add_option("--name", options.name, "The disk name, at most 16 bytes");
    made->add_option("--cylinders", options.cylinders, "42 for a 2d disk of 42 cylinders")
        ->check(CLI::IsMember({40, 42}));
    made->add_option("--fill", fill, "The byte every sector holds (default 0xE5)");
    AddCommon(made, &options, false);

    CLI::App* set = app.add_subcommand("set", "A copy with a disk's header fields changed");
    AddImage(set, &options);
    AddOutput(set, &options, "The image to write; - for standard output");
    AddDisk(set, &options);
    // The option is kept because its count tells --name "" from no --name; options.name is empty
    // in both cases.
    CLI::Option* name = set->add_option("--name", options.name, "The disk name, at most 16 bytes");
    set->add_option("--write-protect", options.writeProtect, "on or off")
        ->check(CLI::IsMember({"on", "off"}));
    set->add_option("--media", options.setMedia, "2d, 2dd, 2hd, 1d, 1dd or 0xNN");
    AddCommon(set, &options, true);

    CLI::App* write = app.add_subcommand("write-sector", "A copy with one record's data replaced");
    AddImage(write, &options);
    AddOutput(write, &options, "The image to write; - for standard output");
    AddDisk(write, &options);
    // Tracks count from 0, so the highest index allowed is one less than MaxTracks.
    write->add_option("--track", options.track, "The record's track")
        ->required()
        ->check(quendarix::cli::IndexUpTo(quendarix::MaxTracks - 1));
    write->add_option("--id", id, "The first record with this ID: C,H,R,N")->required();
    write->add_option("--from", options.from, "The file whose bytes the record takes")->required();
    write->add_flag("--resize", options.resize,
                    "Take the file at its own size; the tracks stored after it move");
    // A fixed list of words could not cover 0xNN, so the text goes to the command as typed.
    write->add_option("--status", options.status,
                      "normal, deleted, id-crc, data-crc, no-address-mark, no-data-mark or 0xNN");
    write->add_option("--deleted", options.deleted, "The deleted-data mark: on or off")
        ->check(CLI::IsMember({"on", "off"}));
    AddCommon(write, &options, true);

    CLI::App* split = app.add_subcommand("split", "One image per disk: N-NAME.d88 in a folder");
    AddImage(split, &options);
    AddOutput(split, &options, "The folder to write them in");
    AddCommon(split, &options, true);

    // An upper bound of -1 means no limit. The vector keeps the order of the command line.
    CLI::App* join = app.add_subcommand("join", "The disks of several images in one");
    join->add_option("IMAGES", options.images, "The D88 image files, in order")
        ->required()
        ->expected(1, -1);
    AddOutput(join, &options, "The image to write; - for standard output");
    AddCommon(join, &options, true);

    CLI::App* unflatten = app.add_subcommand("unflatten", "A flat sector image as a D88 disk");
    unflatten->add_option("FLAT", options.images, "The flat sector image")->required()->expected(1);
    AddOutput(unflatten, &options, "The image to write; - for standard output");
    unflatten->add_option("--media", options.media, "2d, 2dd, 2hd, 2hd-26 or 2hd-1.44")->required();
    // The parse fills flat, which becomes a request only when it is resolved below.
    quendarix::cli::FlatOptions flat;
    quendarix::cli::AddFlatGeometryOptions(unflatten, &flat);
    AddCommon(unflatten, &options, false);

    if (const int parsed = quendarix::cli::ParseCommandLine(app, ProgramName, argc, argv);
        parsed != quendarix::cli::GoOn) {
        return parsed;
    }
    // This counts set's --name alone; new's --name fills options.name but leaves nameGiven false.
    options.nameGiven = name->count() > 0;
    // Only write-sector has --id, so the text is empty for the other subcommands and the zeros
    // stay. "0,0,1,2" fills id[0] to id[3] in that order.
    if (!id.empty()) {
        int* const fields[] = {&options.id[0], &options.id[1], &options.id[2], &options.id[3]};
        if (!quendarix::cli::ParseBytes(id, fields)) {
            return UsageError("--id takes C,H,R,N: four numbers from 0 to 255");
        }
    }
    // Without --fill the text is empty and options.fill keeps its default, 0xE5.
    if (!fill.empty() && !Byte(fill, &options.fill)) {
        return UsageError("--fill takes a byte: 0 to 255 or 0xNN, not " + fill);
    }
    // Zero means --cylinders was not given. Even 40 is refused for a media other than 2d.
    if (options.cylinders != 0 && made->parsed() && options.media != "2d") {
        return UsageError("--cylinders is for a 2d disk");
    }
    // One test serves both new and set, as each stores its name here. It counts bytes, not
    // characters, so a character of several bytes uses up more of the limit.
    if (options.name.size() > static_cast<std::size_t>(quendarix::DiskNameSize)) {
        return UsageError("--name takes at most 16 bytes, not " +
                          std::to_string(options.name.size()));
    }
    // A set that changes nothing is refused, but --name "" passes, since it is counted as given.
    if (set->parsed() && name->count() == 0 && options.writeProtect.empty() &&
        options.setMedia.empty()) {
        return UsageError("set needs --name, --write-protect or --media");
    }
    // For the other subcommands "-" is standard output; split's output names a folder.
    if (split->parsed() && options.output == "-") {
        return UsageError("split writes files into a folder, not to standard output");
    }
    // This runs whichever subcommand was chosen, so a flat left at its defaults must resolve
    // without words, or the others would stop here too.
    if (const std::string words = quendarix::cli::ResolveFlatGeometryOptions(&flat);
        !words.empty()) {
        return UsageError(words);
    }
    options.flat = flat.request;
    using namespace quendarix::edit;
    // Each subcommand declared above needs its pair here; one left out would parse and then end in
    // the failed status below.
    const std::pair<const CLI::App*, Command> commands[] = {
        {made, RunNew},    {set, RunSet},   {write, RunWriteSector},
        {split, RunSplit}, {join, RunJoin}, {unflatten, RunUnflatten},
    };
    for (const auto& [command, run] : commands) {
        if (command->parsed()) {
            return RunGuarded(run, options);
        }
    }
    return quendarix::cli::ExitFailed;  // the parser requires one subcommand
}

}  // namespace

#ifdef _WIN32
// Windows hands over wide arguments while Run takes char strings, so RunInUtf8 stands between
// them.
int wmain(int argc, wchar_t** argv) {
    return quendarix::cli::RunInUtf8(Run, argc, argv);
}
#else
int main(int argc, char** argv) {
    return quendarix::cli::RunInUtf8(Run, argc, argv);
}
#endif

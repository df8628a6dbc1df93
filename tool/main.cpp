// quendarix: cuts the four data stretches "OP", "GAME", "ED1" and "ED2" out
// of the first disk of a D88 image, each into a file of its own in the
// current directory.
//
// Exit status: 0 when all four outputs are complete, 1 when nothing was
// written (usage, an image that cannot be opened, an image that is one of
// the outputs or may be), 2 when the run finished but an output is
// incomplete or could not be written, or standard output failed for a
// reason other than a pipe whose reader has gone.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <quendarix/d88_reader.h>

#include "extraction_table.h"
#include "image_guard/image_identity.h"
#include "platform/error_text.h"
#include "reports/console.h"
#include "reports/outcome_report.h"
#include "reports/run_report.h"
#include "safe_output/interrupts.h"
#include "safe_output/output_file.h"
#include "safe_output/temporary_file.h"

namespace {

using quendarix::Console;
using quendarix::D88Reader;
using quendarix::ExtractionEntry;
using quendarix::extractionTable;
using quendarix::FileIdentity;
using quendarix::ImageIdentity;
using quendarix::OutputOutcome;
using quendarix::PathChar;
using quendarix::PrintLine;
using quendarix::SectorPosition;
using quendarix::WriteLine;

// The one block every stretch is read into: 409,600 bytes, 1,600 sectors of
// 256 bytes, the size the program has always read into. It holds the
// longest stretch (GAME, 19,968 bytes) many times over; the check below
// keeps any table row from outgrowing it.
constexpr int WorkBufferSize = 409600;
std::uint8_t workBuffer[WorkBufferSize];

constexpr bool FitsWorkBuffer() {
    for (const ExtractionEntry& entry : extractionTable) {
        if (entry.length <= 0 || entry.length > WorkBufferSize) {
            return false;
        }
    }
    return true;
}
static_assert(FitsWorkBuffer(), "every stretch fits the work buffer");

enum ExitStatus { ExitComplete = 0, ExitNothingWritten = 1, ExitIncomplete = 2 };

const char ProgramName[] = "quendarix";
const char UsageLine[] = "Usage: quendarix [D88file]";
// "ファイルをオープンできません.", in Shift-JIS (code page 932), the bytes
// written where no person is known to read them, and in UTF-8.
const char OpenFailureMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76"
    "\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"
    ".";
const char OpenFailureMessageUtf8[] =
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
    "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"
    ".";

// Whether any output is, or may be, the image: writing it would destroy the
// input. Every output is looked at, and every one that is or may be the
// image is reported. An image that changed size since the open is being
// written by someone else: nothing is.
bool RefuseOutputsThatAreTheImage(const ImageIdentity& image) {
    const OutputOutcome sized = quendarix::CheckImageSize(image);
    if (sized.kind == OutputOutcome::ImageResized) {
        quendarix::ReportImageResized(ProgramName, nullptr);
        return true;
    }
    if (sized.kind == OutputOutcome::IdentityUnknown) {
        for (const ExtractionEntry& entry : extractionTable) {
            quendarix::ReportIdentityUnknown(entry.name, sized.error);
        }
        return true;
    }
    bool refused = false;
    for (const ExtractionEntry& entry : extractionTable) {
        refused = quendarix::RefuseOutputThatIsTheImage(entry.name, image) || refused;
    }
    return refused;
}

// A file that is not a D88 image still reads as one (any 688 bytes make a
// disk header): one line tells the user why every stretch is missing.
void ReportImplausibleImage(const D88Reader& reader) {
    const char* const lead = "quendarix: the image does not look like a D88 image";
    if (reader.GetDiskCount() == 0) {
        PrintLine(Console::Error, "%s: it is too short for a disk header", lead);
        return;
    }
    const quendarix::DiskCheck check = reader.CheckDisk();
    if (check.problem == quendarix::DiskProblem::Plausible ||
        check.problem == quendarix::DiskProblem::NoDisk) {
        return;
    }
    char track[32] = "";
    if (check.track >= 0) {
        std::snprintf(track, sizeof track, " (track %d)", check.track);
    }
    PrintLine(Console::Error, "%s: disk 0: %s%s", lead,
              quendarix::DescribeDiskProblem(check.problem), track);
}

// What became of one output: whether it holds the whole stretch, and how it
// was (or was not) put in place.
struct Extracted {
    bool complete;
    OutputOutcome::Kind kind;
};

// Whether an outcome changed what the output's name holds.
bool ChangedTheName(OutputOutcome::Kind kind) {
    return kind == OutputOutcome::Replaced || kind == OutputOutcome::ReplacedEarlierKept ||
           kind == OutputOutcome::LeftIncomplete;
}

// Reads one stretch and puts its output in place. The progress line goes to
// standard output until a write there fails; the first failure is kept in
// *outputError.
Extracted Extract(D88Reader& reader, const ExtractionEntry& entry, const ImageIdentity& image,
                  int* outputError) {
    // What the run did not fill is cleared after it, so that no byte of an
    // earlier stretch shows in this one, while the bytes of a short sector
    // that ends the run stay; what it filled is not cleared twice.
    const int got = reader.ReadSectors(entry.track, entry.c, entry.h, entry.r, entry.n, workBuffer,
                                       entry.length);
    const int filled = got + reader.GetPartialSectorBytes();
    if (filled < entry.length) {
        std::memset(workBuffer + filled, 0, static_cast<std::size_t>(entry.length - filled));
    }
    const quendarix::RunEnd end = quendarix::TakeRunEnd(reader, got);
    if (*outputError == 0) {
        *outputError = WriteLine(Console::Output, entry.name);
    }
    const bool complete = got == entry.length;
    if (!complete) {
        quendarix::ReportShortRun(entry.name, entry.length, end);
    }
    const OutputOutcome outcome = quendarix::ReplaceOutput(
        entry.name, workBuffer, static_cast<std::size_t>(entry.length), image);
    const bool clean = quendarix::ReportOutcome(entry.name, outcome);
    if (outcome.kind == OutputOutcome::Replaced ||
        outcome.kind == OutputOutcome::ReplacedEarlierKept) {
        quendarix::ReportFlaggedSectors(entry.name, end);
    }
    return {clean && complete, outcome.kind};
}

int Run(int argc, PathChar** argv) {
    // From the start, so that even the usage line into a closed pipe is a
    // failed write rather than a death by SIGPIPE.
    if (const int error = quendarix::SetUpInterrupts()) {
        PrintLine(Console::Error, "quendarix: cannot handle interrupts: %s",
                  quendarix::ErrorText(error));
        return ExitNothingWritten;
    }
    // The reader holds its window onto the file; in static storage it costs
    // the stack nothing, so that a small stack limit (ulimit -s) cannot
    // hurt the run. It closes the image on every way out, at exit.
    static D88Reader reader;
    if (argc != 2) {
        WriteLine(Console::Error, UsageLine);
        return ExitNothingWritten;
    }
    if (!reader.Open(argv[1])) {
        quendarix::WriteTextLine(Console::Error, OpenFailureMessage, OpenFailureMessageUtf8);
        return ExitNothingWritten;
    }
    const ImageIdentity image = quendarix::IdentifyImage(argv[1], reader);
    if (quendarix::RefuseStreamsThatAreTheImage(ProgramName, image) ||
        RefuseOutputsThatAreTheImage(image)) {
        return ExitNothingWritten;
    }
    // Not tested, on purpose: with no disk 0 every stretch reads as missing
    // and is reported, and its output is still written.
    static_cast<void>(reader.SelectDisk(0));
    ReportImplausibleImage(reader);
    reader.SetSectorRange(quendarix::FirstSectorOfTrack, quendarix::LastSectorOfTrack);
    const char* outputs[std::size(extractionTable)];
    for (std::size_t i = 0; i < std::size(extractionTable); ++i) {
        outputs[i] = extractionTable[i].name;
    }
    quendarix::NoteOutputs(outputs, static_cast<int>(std::size(extractionTable)));
    bool allComplete = true;
    int outputError = 0;
    bool placedAny = false;
    for (const ExtractionEntry& entry : extractionTable) {
        quendarix::ReportEarlierOutputs(ProgramName, entry.name);
        const Extracted extracted = Extract(reader, entry, image, &outputError);
        if (extracted.kind == OutputOutcome::ImageResized) {
            // Someone writes the image: nothing more is put in place.
            quendarix::ReportImageResized(ProgramName, placedAny ? entry.name : nullptr);
            return placedAny ? ExitIncomplete : ExitNothingWritten;
        }
        allComplete = extracted.complete && allComplete;
        placedAny = placedAny || ChangedTheName(extracted.kind);
    }
    // Every byte was read already: a failure to close the image harms no
    // output, but the user learns of it.
    static_cast<void>(reader.Open(nullptr));  // closing always succeeds
    if (reader.GetReadError() != 0) {
        PrintLine(Console::Error, "quendarix: closing the image failed: %s",
                  quendarix::ErrorText(reader.GetReadError()));
    }
    // A pipe whose reader has gone chose to read no more progress lines; the
    // outputs alone decide the status then.
    if (outputError != 0 && outputError != EPIPE) {
        PrintLine(Console::Error, "quendarix: standard output: %s",
                  quendarix::ErrorText(outputError));
        allComplete = false;
    }
    return allComplete ? ExitComplete : ExitIncomplete;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    return Run(argc, argv);
}
#else
int main(int argc, char** argv) {
    return Run(argc, argv);
}
#endif

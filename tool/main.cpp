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

#include <quendarix/d88_reader.h>

#include "console.h"
#include "error_text.h"
#include "extraction_table.h"
#include "image_identity.h"
#include "interrupts.h"
#include "output_file.h"
#include "temporary_file.h"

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

void ReportIsImage(const char* name) {
    PrintLine(Console::Error, "%s: the image is this output file; refusing to overwrite it", name);
}

void ReportHoldsImageBytes(const char* name) {
    PrintLine(Console::Error,
              "%s: this output holds exactly the image's bytes (it may be the image seen through "
              "another path); refusing to overwrite it; if it is a copy, remove or rename it",
              name);
}

void ReportIdentityUnknown(const char* name, int error) {
    PrintLine(Console::Error, "%s: cannot tell whether this output is the image: %s", name,
              quendarix::ErrorText(error));
}

// Whether any output is, or may be, the image: writing it would destroy the
// input. Every output is looked at, and every one that is or may be the
// image is reported.
bool RefuseOutputsThatAreTheImage(const ImageIdentity& image) {
    bool refused = false;
    for (const ExtractionEntry& entry : extractionTable) {
        int error = 0;
        const int isImage = quendarix::OutputIsImage(entry.name, image, &error);
        if (isImage == 1) {
            ReportIsImage(entry.name);
        } else if (isImage == 2) {
            ReportHoldsImageBytes(entry.name);
        } else if (isImage < 0) {
            ReportIdentityUnknown(entry.name, error);
        }
        refused = refused || isImage != 0;
    }
    return refused;
}

// How a run of the reader ended, taken right after it.
struct RunEnd {
    int got;
    quendarix::ReadStop stop;
    int storedSize;
    int readError;
    SectorPosition missing;
};

// Names the first sector of the stretch that was not read in full, why, and
// what the output holds after the bytes that were read.
void ReportShortStretch(const ExtractionEntry& entry, const RunEnd& end) {
    using quendarix::ReadStop;
    const SectorPosition& missing = end.missing;
    char sector[96];
    std::snprintf(sector, sizeof sector, "sector C=%d H=%d R=%d N=%d of track %d", missing.c,
                  missing.h, missing.r, missing.n, missing.track);
    char why[160];
    const char* rest = "the rest is zeros";
    if (end.readError != 0) {
        std::snprintf(why, sizeof why, "reading %s failed: %s", sector,
                      quendarix::ErrorText(end.readError));
        rest = "what could be read of it follows, then zeros";
    } else if (end.stop == ReadStop::StoredShort && end.storedSize > 0) {
        std::snprintf(why, sizeof why, "%s holds only %d bytes", sector, end.storedSize);
        rest = "they follow, then zeros";
    } else if (end.stop == ReadStop::StoredShort) {
        std::snprintf(why, sizeof why, "%s holds no data", sector);
    } else if (end.stop == ReadStop::EndOfFile && end.storedSize >= 0) {
        std::snprintf(why, sizeof why, "%s is cut short by the end of the disk or the file",
                      sector);
        rest = "what it holds follows, then zeros";
    } else if (end.stop == ReadStop::EndOfFile) {
        std::snprintf(why, sizeof why, "%s lies beyond the end of the disk or the file", sector);
    } else if (end.stop == ReadStop::TrackAbsent) {
        std::snprintf(why, sizeof why, "%s is missing: %s", sector,
                      quendarix::DescribeReadStop(end.stop));
    } else if (end.stop == ReadStop::NoDisk) {
        std::snprintf(why, sizeof why, "%s is missing: the image holds no disk 0", sector);
    } else {
        std::snprintf(why, sizeof why, "%s is missing", sector);
    }
    PrintLine(Console::Error, "%s: read %d of %d bytes; %s; %s", entry.name, end.got, entry.length,
              why, rest);
}

// Which file a standard stream writes to, and whether a stored file there
// holds the image's bytes. Only such a stream is looked at: a closed one may
// share its descriptor with the image, which is no output. Returns 0, or the
// errno value when the system cannot say either.
int LookAtStream(Console console, const ImageIdentity& image, FileIdentity* identity,
                 bool* holdsImage) {
    *holdsImage = false;
    const int unknown = quendarix::IdentifyStream(console, identity);
    if (unknown != 0 || identity->kind != FileIdentity::Kind::Stored) {
        return unknown;
    }
    return image.HeldBy(quendarix::StreamFile(console), holdsImage);
}

// Whether standard output or standard error writes to the image, or may:
// a progress line or a message would overwrite or extend it. The refusal
// goes to standard error unless that is, or may be, the image itself.
bool RefuseStreamsThatAreTheImage(const ImageIdentity& image) {
    FileIdentity output;
    FileIdentity error;
    bool outputHoldsImage = false;
    bool errorHoldsImage = false;
    const int outputUnknown = LookAtStream(Console::Output, image, &output, &outputHoldsImage);
    const int errorUnknown = LookAtStream(Console::Error, image, &error, &errorHoldsImage);
    const bool outputIsImage = outputUnknown == 0 && image.Is(output);
    if (errorUnknown != 0 || image.Is(error) || errorHoldsImage) {
        return true;
    }
    if (outputUnknown != 0) {
        PrintLine(Console::Error, "quendarix: cannot tell whether standard output is the image: %s",
                  quendarix::ErrorText(outputUnknown));
    } else if (outputIsImage) {
        WriteLine(Console::Error,
                  "quendarix: standard output is the image; refusing to write to it");
    } else if (outputHoldsImage) {
        WriteLine(Console::Error,
                  "quendarix: standard output holds exactly the image's bytes (it may be the "
                  "image seen through another path); refusing to write to it");
    }
    return outputUnknown != 0 || outputIsImage || outputHoldsImage;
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

// What a flagged status says, as the tail of "is recorded with ...".
const char* StatusDescription(quendarix::SectorStatus status) {
    switch (status) {
        case quendarix::SectorStatus::IdCrcError:
            return "an ID CRC error";
        case quendarix::SectorStatus::DataCrcError:
            return "a data CRC error";
        case quendarix::SectorStatus::NoAddressMark:
            return "no address mark";
        case quendarix::SectorStatus::NoDataMark:
            return "no data mark";
        default:
            return "an unknown status";
    }
}

// The sectors of a stretch whose headers record that the drive did not read
// them cleanly when the disk was dumped: their bytes may be wrong.
void ReportFlaggedSectors(const char* name, int count, const quendarix::FlaggedSector& first) {
    if (count == 0) {
        return;
    }
    char more[32] = "";
    if (count > 1) {
        std::snprintf(more, sizeof more, " (and %d more)", count - 1);
    }
    PrintLine(Console::Error,
              "%s: sector C=%d H=%d R=%d N=%d of track %d is recorded with %s (status 0x%02X); "
              "its bytes may be wrong%s",
              name, first.c, first.h, first.r, first.n, first.track,
              StatusDescription(first.status), static_cast<unsigned>(first.status), more);
}

// Temporary names are ASCII on every platform.
void CopyName(const quendarix::PathChar* from, char* to) {
    for (int i = 0; i < quendarix::MaxTemporaryName; ++i) {
        to[i] = static_cast<char>(from[i]);
    }
    to[quendarix::MaxTemporaryName - 1] = '\0';
}

// Names the temporary file an output left behind.
void ReportLeftover(const char* name, const OutputOutcome& outcome) {
    if (outcome.leftoverError == 0) {
        return;
    }
    char leftover[quendarix::MaxTemporaryName];
    CopyName(outcome.leftover, leftover);
    PrintLine(Console::Error, "%s: the temporary file %s could not be removed and stays: %s", name,
              leftover, quendarix::ErrorText(outcome.leftoverError));
}

#ifdef _WIN32
// Whether the output `name` is the file a standard stream of this run
// writes to, by identity.
bool IsOwnStream(const char* name, Console console) {
    FileIdentity stream;
    FileIdentity named;
    return quendarix::IdentifyStream(console, &stream) == 0 &&
           stream.kind == FileIdentity::Kind::Stored && (stream.volume != 0 || stream.file != 0) &&
           quendarix::IdentifyPath(name, &named) == 0 && named == stream;
}
#endif

// Why the system did not permit replacing the output, where the files tell
// (EPERM only).
const char* PermissionCauseOf(const char* name, int error) {
    return error == EPERM ? quendarix::PermissionCause(name) : nullptr;
}

// Reports an output that was not put in place. Returns true when it was.
bool ReportKind(const char* name, const OutputOutcome& outcome) {
    switch (outcome.kind) {
        case OutputOutcome::Replaced:
            return true;
        case OutputOutcome::IsImage:
            ReportIsImage(name);
            break;
        case OutputOutcome::HoldsImageBytes:
            ReportHoldsImageBytes(name);
            break;
        case OutputOutcome::AttributesNotCarried:
            PrintLine(
                Console::Error,
                "%s: its owner, access list or extended attributes cannot be carried over: %s; "
                "left as it was",
                name, quendarix::ErrorText(outcome.error));
            break;
        case OutputOutcome::LeftIncomplete:
            PrintLine(Console::Error,
                      "%s: written in place and left incomplete: %s; its earlier contents are lost",
                      name, quendarix::ErrorText(outcome.error));
            break;
        case OutputOutcome::IdentityUnknown:
            ReportIdentityUnknown(name, outcome.error);
            break;
        case OutputOutcome::Failed:
            if (const char* cause = PermissionCauseOf(name, outcome.error)) {
                PrintLine(Console::Error, "%s: %s; left as it was", name, cause);
                break;
            }
#ifdef _WIN32
            // The file is held open or mapped: by this run itself when it
            // is one of its standard streams (cmd's "> GAME"), or by
            // another program.
            if (outcome.error == EBUSY) {
                if (IsOwnStream(name, Console::Output)) {
                    PrintLine(Console::Error,
                              "%s: it is this run's standard output; left as it was", name);
                } else if (IsOwnStream(name, Console::Error)) {
                    PrintLine(Console::Error, "%s: it is this run's standard error; left as it was",
                              name);
                } else {
                    PrintLine(Console::Error, "%s: in use by another program; left as it was",
                              name);
                }
                break;
            }
#endif
            PrintLine(Console::Error, "%s: %s", name, quendarix::ErrorText(outcome.error));
            break;
        case OutputOutcome::ReplacedEarlierKept: {
            char leftover[quendarix::MaxTemporaryName];
            CopyName(outcome.leftover, leftover);
            PrintLine(Console::Error,
                      "%s: the earlier file could not be removed and stays as %s: %s", name,
                      leftover, quendarix::ErrorText(outcome.error));
            break;
        }
        case OutputOutcome::LinkToFolder:
            PrintLine(Console::Error,
                      "%s: it is a link to a folder, which this system does not let a file "
                      "replace (%s); left as it was",
                      name, quendarix::ErrorText(outcome.error));
            break;
        case OutputOutcome::SpecialFile:
            PrintLine(Console::Error,
                      "%s: it is a FIFO, socket or device, which this system does not let a file "
                      "replace (%s); left as it was",
                      name, quendarix::ErrorText(outcome.error));
            break;
        case OutputOutcome::NameHasCaseTwin:
            PrintLine(Console::Error,
                      "%s: the folder also holds a file whose name differs from it only in "
                      "letter case; left as it was",
                      name);
            break;
        case OutputOutcome::EarlierSetAside: {
            char leftover[quendarix::MaxTemporaryName];
            CopyName(outcome.leftover, leftover);
            PrintLine(Console::Error,
                      "%s: %s; the earlier file could not be given its name back and stays as %s",
                      name, quendarix::ErrorText(outcome.error), leftover);
            break;
        }
        case OutputOutcome::NoTemporary:
            if (const char* cause = PermissionCauseOf(name, outcome.error)) {
                PrintLine(Console::Error, "%s: %s; left as it was", name, cause);
                break;
            }
            PrintLine(Console::Error, "%s: cannot create a temporary file here: %s", name,
                      quendarix::ErrorText(outcome.error));
            break;
    }
    return false;
}

// Reports an output that was not put in place, and a temporary file it left.
// Returns true when it was put in place.
bool ReportOutcome(const char* name, const OutputOutcome& outcome) {
    const bool placed = ReportKind(name, outcome);
    ReportLeftover(name, outcome);
    return placed;
}

// What a file that a stopped run left under an output's temporary name may
// hold: on Windows the earlier output moved aside; elsewhere the earlier
// output or the new one, by the moment the run was stopped.
#ifdef _WIN32
const char LeftoverHolds[] = "the earlier";
#else
const char LeftoverHolds[] = "the earlier or the new";
#endif

// Names the files that a stopped run left under the output's temporary
// names: they may be the user's only copy, so they are neither removed nor
// overwritten.
void ReportEarlierOutputs(const char* name) {
    constexpr int Shown = 4;
    quendarix::PathChar found[Shown][quendarix::MaxTemporaryName];
    int error = 0;
    const int count = quendarix::FindEarlierOutputs(name, found, Shown, &error);
    if (error != 0) {
        PrintLine(Console::Error, "quendarix: cannot look for files that an earlier run left: %s",
                  quendarix::ErrorText(error));
    }
    for (int i = 0; i < count && i < Shown; ++i) {
        char leftover[quendarix::MaxTemporaryName];
        CopyName(found[i], leftover);
        PrintLine(Console::Error,
                  "%s: %s was left by an earlier run that was stopped; it may hold %s %s and is "
                  "left as it is",
                  name, leftover, LeftoverHolds, name);
    }
}

// Reads one stretch and puts its output in place. The progress line goes to
// standard output until a write there fails; the first failure is kept in
// *outputError. Returns true when the output holds the whole stretch.
bool Extract(D88Reader& reader, const ExtractionEntry& entry, const ImageIdentity& image,
             int* outputError) {
    // Cleared before the read, so that no byte of an earlier stretch shows in
    // this one, while the bytes of a short sector that ends the run stay.
    std::memset(workBuffer, 0, static_cast<std::size_t>(entry.length));
    const int got = reader.ReadSectors(entry.track, entry.c, entry.h, entry.r, entry.n, workBuffer,
                                       entry.length);
    const RunEnd end{got, reader.GetReadStop(), reader.GetStoppedSectorSize(),
                     reader.GetReadError(), reader.GetStopPosition()};
    const int flagged = reader.GetFlaggedSectorCount();
    const quendarix::FlaggedSector firstFlagged = reader.GetFirstFlaggedSector();
    if (*outputError == 0) {
        *outputError = WriteLine(Console::Output, entry.name);
    }
    const bool complete = got == entry.length;
    if (!complete) {
        ReportShortStretch(entry, end);
    }
    const OutputOutcome outcome = quendarix::ReplaceOutput(
        entry.name, workBuffer, static_cast<std::size_t>(entry.length), image);
    const bool clean = ReportOutcome(entry.name, outcome);
    if (outcome.kind == OutputOutcome::Replaced ||
        outcome.kind == OutputOutcome::ReplacedEarlierKept) {
        ReportFlaggedSectors(entry.name, flagged, firstFlagged);
    }
    return clean && complete;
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
    if (RefuseStreamsThatAreTheImage(image) || RefuseOutputsThatAreTheImage(image)) {
        return ExitNothingWritten;
    }
    // Not tested, on purpose: with no disk 0 every stretch reads as missing
    // and is reported, and its output is still written.
    static_cast<void>(reader.SelectDisk(0));
    ReportImplausibleImage(reader);
    reader.SetSectorRange(quendarix::FirstSectorOfTrack, quendarix::LastSectorOfTrack);
    bool allComplete = true;
    int outputError = 0;
    for (const ExtractionEntry& entry : extractionTable) {
        ReportEarlierOutputs(entry.name);
        allComplete = Extract(reader, entry, image, &outputError) && allComplete;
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

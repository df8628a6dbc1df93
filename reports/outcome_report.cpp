#include "reports/outcome_report.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/utf8_name.h"
#endif

#include "platform/error_text.h"
#include "reports/console.h"
#include "safe_output/stream_output.h"
#include "safe_output/temporary_file.h"

namespace quendarix {

namespace {

// A temporary name as the messages give it: UTF-8 on Windows, as it is
// elsewhere. `to` holds MaxTemporaryName * 3 bytes.
constexpr int NarrowNameSize = MaxTemporaryName * 3;
void CopyName(const PathChar* from, char* to) {
#ifdef _WIN32
    if (WideCharToMultiByte(CP_UTF8, 0, from, -1, to, NarrowNameSize, nullptr, nullptr) == 0) {
        to[0] = '\0';
    }
#else
    int i = 0;
    for (; i < MaxTemporaryName - 1 && from[i] != '\0'; ++i) {
        to[i] = from[i];
    }
    to[i] = '\0';
#endif
}

// Names the temporary file an output left behind.
void ReportLeftover(const char* name, const OutputOutcome& outcome) {
    if (outcome.leftoverError == 0) {
        return;
    }
    char leftover[NarrowNameSize];
    CopyName(outcome.leftover, leftover);
    PrintLine(Console::Error, "%s: the temporary file %s could not be removed and stays: %s", name,
              leftover, ErrorText(outcome.leftoverError));
}

#ifdef _WIN32
// Whether the output `name` is the file a standard stream of this run
// writes to, by identity.
bool IsOwnStream(const char* name, Console console) {
    FileIdentity stream;
    FileIdentity named;
    wchar_t wide[MaxWideName];
    WidenName(name, wide, MaxWideName);
    return IdentifyStream(console, &stream) == 0 && stream.kind == FileIdentity::Kind::Stored &&
           (stream.volume != 0 || stream.file != 0) && IdentifyPath(wide, &named) == 0 &&
           named == stream;
}
#endif

// Why the system did not permit replacing the output, where the files tell
// (EPERM only).
const char* PermissionCauseOf(const char* name, int error) {
    return error == EPERM ? PermissionCause(name) : nullptr;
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
                name, ErrorText(outcome.error));
            break;
        case OutputOutcome::LeftIncomplete:
            PrintLine(Console::Error,
                      "%s: written in place and left incomplete: %s; its earlier contents are lost",
                      name, ErrorText(outcome.error));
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
            PrintLine(Console::Error, "%s: %s", name, ErrorText(outcome.error));
            break;
        case OutputOutcome::ReplacedEarlierKept: {
            char leftover[NarrowNameSize];
            CopyName(outcome.leftover, leftover);
            PrintLine(Console::Error,
                      "%s: the earlier file could not be removed and stays as %s: %s", name,
                      leftover, ErrorText(outcome.error));
            break;
        }
        case OutputOutcome::LinkToFolder:
            PrintLine(Console::Error,
                      "%s: it is a link to a folder, which this system does not let a file "
                      "replace (%s); left as it was",
                      name, ErrorText(outcome.error));
            break;
        case OutputOutcome::SpecialFile:
            PrintLine(Console::Error,
                      "%s: it is a FIFO, socket or device, which this system does not let a file "
                      "replace (%s); left as it was",
                      name, ErrorText(outcome.error));
            break;
        case OutputOutcome::DeviceNode:
            PrintLine(Console::Error,
                      "%s: it is a device, which an output never replaces; left as it was", name);
            break;
        case OutputOutcome::ImageResized:
            // The program says it once for the whole run
            // (ReportImageResized) and puts nothing more in place.
            break;
        case OutputOutcome::NameHasCaseTwin:
            PrintLine(Console::Error,
                      "%s: the folder also holds a file whose name differs from it only in "
                      "letter case; left as it was",
                      name);
            break;
        case OutputOutcome::EarlierSetAside: {
            char leftover[NarrowNameSize];
            CopyName(outcome.leftover, leftover);
            PrintLine(Console::Error,
                      "%s: %s; the earlier file could not be given its name back and stays as %s",
                      name, ErrorText(outcome.error), leftover);
            break;
        }
        case OutputOutcome::NoTemporary:
            if (const char* cause = PermissionCauseOf(name, outcome.error)) {
                PrintLine(Console::Error, "%s: %s; left as it was", name, cause);
                break;
            }
            PrintLine(Console::Error, "%s: cannot create a temporary file here: %s", name,
                      ErrorText(outcome.error));
            break;
    }
    return false;
}

}  // namespace

bool ReportOutcome(const char* name, const OutputOutcome& outcome) noexcept {
    const bool placed = ReportKind(name, outcome);
    ReportLeftover(name, outcome);
    return placed;
}

namespace {

// What a file that a stopped run left under an output's temporary name may
// hold: on Windows the earlier output moved aside; elsewhere the earlier
// output or the new one, by the moment the run was stopped.
#ifdef _WIN32
const char LeftoverHolds[] = "the earlier";
#else
const char LeftoverHolds[] = "the earlier or the new";
#endif

}  // namespace

void ReportEarlierOutputs(const char* program, const char* name) noexcept {
    constexpr int Shown = MaxKeptNames;
    PathChar found[Shown][MaxTemporaryName];
    int error = 0;
    const int count = FindEarlierOutputs(name, found, Shown, &error);
    if (error != 0) {
        PrintLine(Console::Error, "%s: cannot look for files that an earlier run left: %s", program,
                  ErrorText(error));
    }
    for (int i = 0; i < count && i < Shown; ++i) {
        char leftover[NarrowNameSize];
        CopyName(found[i], leftover);
        PrintLine(Console::Error,
                  "%s: %s was left by an earlier run that was stopped; it may hold %s %s and is "
                  "left as it is",
                  name, leftover, LeftoverHolds, name);
    }
}

namespace {

// What writing to a standard stream would do to the image: a stored file
// there is the image by identity or by its bytes; a block device by what it
// is, shows or stores. Only a stream that writes is looked at: a closed one
// may share its descriptor with the image, which is no output. Character
// devices (a terminal, /dev/null) and pipes store nothing. Returns 0, or the
// errno value when the system cannot say.
int LookAtStream(Console console, const ImageIdentity& image, ImageMatch* match) {
    *match = ImageMatch::Apart;
    FileIdentity identity;
    const int unknown = IdentifyStream(console, &identity);
    if (unknown != 0) {
        return unknown;
    }
    if (image.Is(identity)) {
        *match = ImageMatch::IsImage;
        return 0;
    }
#ifndef _WIN32
    if (identity.kind == FileIdentity::Kind::Device) {
        return image.JudgeDevice(StreamFile(console), match);
    }
#endif
    if (identity.kind != FileIdentity::Kind::Stored) {
        return 0;
    }
    bool same = false;
    const int error = image.HeldBy(StreamFile(console), &same);
    *match = same ? ImageMatch::HoldsImageBytes : ImageMatch::Apart;
    return error;
}

}  // namespace

bool RefuseStreamsThatAreTheImage(const char* program, const ImageIdentity& image) noexcept {
    ImageMatch output = ImageMatch::Apart;
    ImageMatch error = ImageMatch::Apart;
    const int outputUnknown = LookAtStream(Console::Output, image, &output);
    const int errorUnknown = LookAtStream(Console::Error, image, &error);
    // Standard error that is, or may be, the image cannot carry the words.
    if (errorUnknown != 0 || error != ImageMatch::Apart) {
        return true;
    }
    if (outputUnknown != 0) {
        PrintLine(Console::Error, "%s: cannot tell whether standard output is the image: %s",
                  program, ErrorText(outputUnknown));
        return true;
    }
    switch (output) {
        case ImageMatch::Apart:
            return false;
        case ImageMatch::IsImage:
            PrintLine(Console::Error, "%s: standard output is the image; refusing to write to it",
                      program);
            break;
        case ImageMatch::HoldsImageBytes:
            PrintLine(Console::Error,
                      "%s: standard output holds exactly the image's bytes (it may be the image "
                      "seen through another path); refusing to write to it",
                      program);
            break;
        case ImageMatch::StoresImage:
            PrintLine(Console::Error,
                      "%s: standard output is the device that stores the image; refusing to "
                      "write to it",
                      program);
            break;
    }
    return true;
}

bool ReportStreamOutput(const char* name, const StreamOutput& stream) noexcept {
    switch (stream.kind) {
        case StreamOutput::NotAStream:
        case StreamOutput::Opened:
            return true;
        case StreamOutput::NoReader:
            PrintLine(Console::Error, "%s: no one reads it; left as it was", name);
            break;
        case StreamOutput::Socket:
            PrintLine(Console::Error, "%s: it is a socket; left as it was", name);
            break;
        case StreamOutput::Image:
            if (stream.match == ImageMatch::HoldsImageBytes) {
                ReportHoldsImageBytes(name);
            } else if (stream.match == ImageMatch::StoresImage) {
                PrintLine(Console::Error,
                          "%s: it is the device that stores the image; refusing to write to it",
                          name);
            } else {
                ReportIsImage(name);
            }
            break;
        case StreamOutput::IdentityUnknown:
            ReportIdentityUnknown(name, stream.error);
            break;
        case StreamOutput::Failed:
            PrintLine(Console::Error, "%s: %s", name, ErrorText(stream.error));
            break;
    }
    return false;
}

void ReportImageResized(const char* program, const char* firstLeft) noexcept {
    if (firstLeft == nullptr) {
        PrintLine(Console::Error,
                  "%s: the image changed size while this run read it; left every output as it "
                  "was",
                  program);
    } else {
        PrintLine(Console::Error,
                  "%s: the image changed size while this run read it; left %s and every output "
                  "after it as they were",
                  program, firstLeft);
    }
}

void ReportIsImage(const char* name) noexcept {
    PrintLine(Console::Error, "%s: the image is this output file; refusing to overwrite it", name);
}

void ReportHoldsImageBytes(const char* name) noexcept {
    PrintLine(Console::Error,
              "%s: this output holds exactly the image's bytes (it may be the image seen through "
              "another path); refusing to overwrite it; if it is a copy, remove or rename it",
              name);
}

void ReportIdentityUnknown(const char* name, int error) noexcept {
    PrintLine(Console::Error, "%s: cannot tell whether this output is the image: %s", name,
              ErrorText(error));
}

bool RefuseOutputThatIsTheImage(const char* name, const ImageIdentity& image) noexcept {
    int error = 0;
    const int isImage = OutputIsImage(name, image, &error);
    if (isImage == 1) {
        ReportIsImage(name);
    } else if (isImage == 2) {
        ReportHoldsImageBytes(name);
    } else if (isImage < 0) {
        ReportIdentityUnknown(name, error);
    }
    return isImage != 0;
}

}  // namespace quendarix

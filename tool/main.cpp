// quendarix: cuts the four data stretches "OP", "GAME", "ED1" and "ED2" out
// of the first disk of a D88 image, each into a file of its own in the
// current directory.
//
// Exit status: 0 when all four outputs are complete, 1 when nothing was
// written (usage, an image that cannot be opened, an image that is one of
// the outputs), 2 when the run finished but an output is incomplete or could
// not be written.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <quendarix/d88_reader.h>
#include "extraction_table.h"

namespace {

using quendarix::D88Reader;
using quendarix::ExtractionEntry;
using quendarix::extractionTable;
using quendarix::FirstSectorOfTrack;
using quendarix::LastSectorOfTrack;
using quendarix::SectorPosition;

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

const char UsageLine[] = "Usage: quendarix [D88file]\n";
// "ファイルをオープンできません.", in Shift-JIS (code page 932).
const char OpenFailureMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76"
    "\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"
    ".\n";

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// The output, if any, that is the same file as the image: creating it would
// empty the image before the later stretches are read. Compares file
// identity, so other spellings of the path and links are caught too.
const char* OutputThatIsImage(const PathChar* imagePath) {
    const std::filesystem::path image(imagePath);
    for (const ExtractionEntry& entry : extractionTable) {
        std::error_code error;
        if (std::filesystem::equivalent(image, entry.name, error)) {
            return entry.name;
        }
    }
    return nullptr;
}

void ReportOutputError(const char* name, int error) {
    const char* reason = error != 0 ? std::strerror(error) : "cannot be written";
    std::fprintf(stderr, "%s: %s\n", name, reason);
}

// Creates the output anew and writes length bytes into it, in one write: the
// stream keeps no buffer, since the data are already whole in memory. A
// failure to create, write or close it is reported; a full disk often shows
// only at the close.
bool WriteOutput(const char* name, const std::uint8_t* data, int length) {
    errno = 0;
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        ReportOutputError(name, errno);
        return false;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::size_t size = static_cast<std::size_t>(length);
    const bool written = std::fwrite(data, 1, size, file) == size;
    int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && !closed) {
        error = errno;
    }
    if (!written || !closed) {
        ReportOutputError(name, error);
        return false;
    }
    return true;
}

// Names the first sector of the stretch that was not read in full: the run
// read `got` bytes in whole chunks of the stretch's sector length.
void ReportShortStretch(const D88Reader& reader, const ExtractionEntry& entry, int got) {
    SectorPosition missing{entry.track, entry.c, entry.h, entry.r, entry.n};
    const int sectorsRead = got / quendarix::NominalSectorLength(entry.n);
    for (int i = 0; i < sectorsRead; ++i) {
        missing = reader.NextInRun(missing);
    }
    std::fprintf(stderr,
                 "%s: read %d of %d bytes; sector C=%d H=%d R=%d N=%d of track %d is missing or "
                 "short; the rest is zeros\n",
                 entry.name, got, entry.length, missing.c, missing.h, missing.r, missing.n,
                 missing.track);
}

// Reads one stretch and writes its output. Returns true when the output was
// written and holds the whole stretch.
bool Extract(D88Reader& reader, const ExtractionEntry& entry) {
    const int got = reader.ReadSectors(entry.track, entry.c, entry.h, entry.r, entry.n, workBuffer,
                                       entry.length);
    // What the run did not fill is zero, never bytes of an earlier stretch.
    std::memset(workBuffer + got, 0, static_cast<std::size_t>(entry.length - got));
    std::printf("%s\n", entry.name);
    std::fflush(stdout);
    const bool complete = got == entry.length;
    if (!complete) {
        ReportShortStretch(reader, entry, got);
    }
    const bool written = WriteOutput(entry.name, workBuffer, entry.length);
    return complete && written;
}

int Run(int argc, PathChar** argv) {
    // Progress lines go out one whole line at a time. A buffer of our own
    // spares the stream the probing of stdout that allocating one costs.
    static char progressBuffer[64];
    std::setvbuf(stdout, progressBuffer, _IOLBF, sizeof progressBuffer);
    D88Reader reader;
    if (argc != 2) {
        std::fputs(UsageLine, stderr);
        return ExitNothingWritten;
    }
    const PathChar* imagePath = argv[1];
    if (!reader.Open(imagePath)) {
        std::fputs(OpenFailureMessage, stderr);
        return ExitNothingWritten;
    }
    if (const char* output = OutputThatIsImage(imagePath)) {
        std::fprintf(stderr, "%s: the image is this output file; refusing to overwrite it\n",
                     output);
        return ExitNothingWritten;
    }
    reader.SelectDisk(0);
    reader.SetSectorRange(FirstSectorOfTrack, LastSectorOfTrack);
    bool allComplete = true;
    for (const ExtractionEntry& entry : extractionTable) {
        allComplete = Extract(reader, entry) && allComplete;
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

// Words for the reader's results, and the library's version: what callers
// print, so that every program says the same.
#include <quendarix/d88_reader.h>
#include <quendarix/version.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quendarix {

const char* DescribeReadStop(ReadStop stop) noexcept {
    switch (stop) {
        case ReadStop::Complete:
            return "read in full";
        case ReadStop::NoDisk:
            return "no image is open or no disk is selected";
        case ReadStop::BadArgument:
            return "an argument is out of range";
        case ReadStop::TrackAbsent:
            return "the track is absent";
        case ReadStop::NotFound:
            return "the track holds no such sector";
        case ReadStop::StoredShort:
            return "the sector holds fewer bytes than its length";
        case ReadStop::EndOfFile:
            return "cut short by the end of the disk or the file";
        case ReadStop::ReadError:
            return "the system failed to read the image";
        case ReadStop::NoSuchDisk:
            return "the image holds no such disk";
    }
    return "unknown stop";
}

const char* DescribeDiskProblem(DiskProblem problem) noexcept {
    switch (problem) {
        case DiskProblem::Plausible:
            return "nothing implausible";
        case DiskProblem::NoDisk:
            return "no disk is selected";
        case DiskProblem::SizeZero:
            return "its size field is 0";
        case DiskProblem::SizeBelowHeader:
            return "its size field is smaller than a disk header";
        case DiskProblem::SizeBeyondFile:
            return "its size field reaches beyond the end of the file";
        case DiskProblem::TrackOutsideDisk:
            return "a track table entry points outside the disk";
        case DiskProblem::TrackInHeader:
            return "a track table entry points into the disk header";
    }
    return "unknown problem";
}

namespace {

const char* Plural(int count) {
    return count == 1 ? "" : "s";
}

// The stop's words, with the system's error where a read failed.
void StopWords(ReadStop stop, int readError, char* words, std::size_t size) {
    if (stop == ReadStop::ReadError && readError != 0) {
        std::snprintf(words, size, "%s: %s", DescribeReadStop(stop), std::strerror(readError));
    } else {
        std::snprintf(words, size, "%s", DescribeReadStop(stop));
    }
}

}  // namespace

const char* D88Reader::DescribeLastCall() const noexcept {
    char* const text = description;
    constexpr std::size_t size = sizeof description;
    char stop[160];
    StopWords(readStop, file.Error(), stop, sizeof stop);
    const SectorPosition& at = stopPosition;
    const int error = file.Error();
    switch (lastCall) {
        case Call::None:
            std::snprintf(text, size, "no call yet");
            break;
        case Call::Open:
        case Call::OpenMemory: {
            const char* what = lastCall == Call::Open ? lastPath : "the memory block";
            if (lastResult == 0) {
                std::snprintf(text, size, "cannot open %s: %s", what,
                              std::strerror(error != 0 ? error : EINVAL));
            } else if (error != 0) {
                std::snprintf(text, size,
                              "opened %s: %d disk%s; reading the header of disk %d failed: %s",
                              what, diskCount, Plural(diskCount), diskCount, std::strerror(error));
            } else {
                std::snprintf(text, size, "opened %s: %d disk%s", what, diskCount,
                              Plural(diskCount));
            }
            break;
        }
        case Call::Close:
            if (lastResult == 0) {
                std::snprintf(text, size, "closing failed: %s", std::strerror(error));
            } else {
                std::snprintf(text, size, "closed");
            }
            break;
        case Call::SelectDisk:
            if (lastResult != 0) {
                std::snprintf(text, size, "selected disk %d of %d", lastArgument, diskCount);
            } else {
                std::snprintf(text, size, "cannot select disk %d: %s", lastArgument, stop);
            }
            break;
        case Call::ReadSector:
            std::snprintf(text, size, "sector C=%d H=%d R=%d N=%d of track %d: %d byte%s read",
                          at.c, at.h, at.r, at.n, at.track, lastResult, Plural(lastResult));
            if (readStop != ReadStop::Complete) {
                const std::size_t used = std::strlen(text);
                std::snprintf(text + used, size - used, "; %s", stop);
            }
            break;
        case Call::ReadSectors:
            if (readStop == ReadStop::Complete) {
                std::snprintf(text, size, "run: %d of %d bytes read", lastResult, lastArgument);
            } else {
                std::snprintf(text, size,
                              "run: %d of %d bytes read; stopped at sector C=%d H=%d R=%d N=%d "
                              "of track %d: %s",
                              lastResult, lastArgument, at.c, at.h, at.r, at.n, at.track, stop);
            }
            break;
        case Call::ReadRecord:
            std::snprintf(text, size, "record %d of track %d: %d byte%s read", lastArgument,
                          at.track, lastResult, Plural(lastResult));
            if (readStop != ReadStop::Complete) {
                const std::size_t used = std::strlen(text);
                std::snprintf(text + used, size - used, "; %s", stop);
            }
            break;
        case Call::ListIds:
        case Call::ListRecords:
        case Call::CountRecords:
            std::snprintf(text, size, "track %d: %d record%s %s", lastArgument, lastResult,
                          Plural(lastResult),
                          lastCall == Call::CountRecords ? "counted" : "listed");
            if (readStop != ReadStop::Complete) {
                const std::size_t used = std::strlen(text);
                std::snprintf(text + used, size - used, "; %s", stop);
            }
            break;
    }
    return text;
}

const char* LibraryVersion() noexcept {
    return QUENDARIX_VERSION_STRING;
}

int LibraryVersionNumber() noexcept {
    return QUENDARIX_VERSION_NUMBER;
}

}  // namespace quendarix

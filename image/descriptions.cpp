// Words for the reader's results, and the library's version: what callers
// print, so that every program says the same.
#include <quendarix/d88_reader.h>
#include <quendarix/version.h>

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

const char* LibraryVersion() noexcept {
    return QUENDARIX_VERSION_STRING;
}

int LibraryVersionNumber() noexcept {
    return QUENDARIX_VERSION_NUMBER;
}

}  // namespace quendarix

// The library's words for its statuses and findings.
#include <cstdio>

#include <quendarix/d88_write.h>

namespace quendarix {
namespace d88write {

// Turns statuses and load findings into short English text. A status comes back as a string
// literal, which the caller must not free, and a value outside the listed ones gives "unknown
// status". A finding carries numbers, so it is formatted into a buffer that the caller supplies
// and owns.
const char* DescribeStatus(Status status) noexcept {
    switch (status) {
        case Status::Ok:
            return "done";
        case Status::BadArgument:
            return "an argument is out of range";
        case Status::NotPlausible:
            return "a disk is not plausible";
        case Status::ReadFailed:
            return "the image could not be read";
        case Status::OutOfMemory:
            return "out of memory";
        case Status::TooLarge:
            return "too large for the format";
        case Status::SizeMismatch:
            return "the data is not the record's size";
        case Status::Inconsistent:
            return "a record's data size field disagrees with its data";
        case Status::NotSupported:
            return "not supported";
    }
    return "unknown status";
}

const char* DescribeFinding(const LoadFinding& finding, char* text, std::size_t size) noexcept {
    // With no room even for a terminator the result is an empty literal, so callers should use the
    // returned pointer rather than their buffer.
    if (text == nullptr || size == 0) {
        return "";
    }
    // snprintf cuts the text to size - 1 characters and still terminates it, so a small buffer
    // gives a shortened message, not an overrun.
    switch (finding.finding) {
        case Finding::Header:
            // A negative track means the header problem belongs to no single track, so the number
            // is left out.
            if (finding.track >= 0) {
                std::snprintf(text, size, "disk %d: %s (track %d)", finding.disk,
                              DescribeDiskProblem(finding.header), finding.track);
            } else {
                std::snprintf(text, size, "disk %d: %s", finding.disk,
                              DescribeDiskProblem(finding.header));
            }
            break;
        case Finding::TracksOverlap:
            std::snprintf(text, size, "disk %d: track %d reaches into track %d", finding.disk,
                          finding.track, finding.other);
            break;
        case Finding::RecordCut:
            std::snprintf(
                text, size, "disk %d: record %d of track %d is cut short (%lld bytes stored)",
                finding.disk, finding.record, finding.track, static_cast<long long>(finding.bytes));
            break;
        case Finding::GapLeftOut:
            std::snprintf(text, size, "disk %d: %lld bytes after track %d left out", finding.disk,
                          static_cast<long long>(finding.bytes), finding.track);
            break;
        case Finding::CountsSet:
            // Here the bytes field carries the number of records, not a length in bytes.
            std::snprintf(text, size,
                          "disk %d: the sector counts of track %d are set to its %lld records",
                          finding.disk, finding.track, static_cast<long long>(finding.bytes));
            break;
        case Finding::TrackLeftOut:
            std::snprintf(text, size, "disk %d: track %d left out: its entry lies outside the disk",
                          finding.disk, finding.track);
            break;
    }
    return text;
}

}  // namespace d88write
}  // namespace quendarix

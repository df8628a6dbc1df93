// What `check` reports: every disk that does not look like a D88 disk and
// every record that may not hold what the disk held (flagged when it was
// dumped, shorter than its size code says, cut by the end of the file), and
// every track whose walk the end of the file or a read error cut.
#ifndef QUENDARIX_INSPECT_FINDINGS_H
#define QUENDARIX_INSPECT_FINDINGS_H

#include <functional>
#include <vector>

#include "survey.h"

namespace quendarix {
namespace inspect {

struct Finding {
    enum class Kind {
        // The file holds no disk: it is too short for a disk header.
        NoDisk,
        // A disk that cannot be selected (problem: the reader's stop).
        DiskUnreadable,
        // A disk header that does not look like a D88 one.
        Implausible,
        // A track whose walk the end of the disk or the file cut.
        WalkCut,
        // A track whose walk a read error ended.
        WalkFailed,
        // A record whose status is flagged.
        Flagged,
        // A record that stores fewer bytes than its size code's length.
        Short,
        // A record that the end of the disk or the file cuts.
        Cut,
    };
    Kind kind = Kind::NoDisk;
    int disk = -1;
    int track = -1;
    // The disk's check, for Implausible; the stop, for DiskUnreadable.
    DiskCheck check = {DiskProblem::Plausible, -1};
    ReadStop stop = ReadStop::Complete;
    int readError = 0;
    // The record, for Flagged, Short and Cut.
    RecordSummary record;
};

using FindingSink = std::function<void(const Finding&)>;

// Every finding of disk `disk` of the open image, in order, each given to
// `sink` as it is found. A record may give more than one (flagged and cut).
void CheckDisk(D88Reader& reader, int disk, const FindingSink& sink);

// Every finding of every disk of the open image, in order; for a file too
// short for a disk header, one (NoDisk).
std::vector<Finding> CheckImage(D88Reader& reader);

// Words for a kind: "no disk", "disk unreadable", "implausible disk",
// "track walk cut", "track walk failed", "flagged record", "short record",
// "cut record".
const char* FindingKindName(Finding::Kind kind) noexcept;

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_FINDINGS_H

// What `check` reports: every disk that does not look like a D88 disk (or
// holds a table of 160 entries), every record that may not hold what the
// disk held (flagged when it was dumped, shorter or longer than its size
// code says, cut by the end of the file, repeating an earlier ID), every
// track that lacks an R of 1 to its highest, shares its table entry with
// another or runs into another, every track whose walk the end of the
// file or a read error cut, and disks past the 64 the reader takes.
#ifndef QUENDARIX_INSPECT_FINDINGS_H
#define QUENDARIX_INSPECT_FINDINGS_H

#include <cstdint>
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
        // A record whose data size is more than its size code's length.
        Long,
        // A record with the C, H, R and N of an earlier one (other: its index).
        DuplicateId,
        // A track that lacks some R of 1 to its highest R (missing; last).
        MissingSectors,
        // A track whose table entry is an earlier track's (other, offset).
        SharedTrack,
        // A track whose records run past the start of another (other,
        // offset); where the walk reads that track's first record as its
        // own, record is that record.
        Overlap,
        // A disk whose track table holds 160 entries: its first track starts
        // at offset 0x2A0.
        ShortTable,
        // The file holds more after the 64th disk (offset: where it
        // starts), which the reader does not take.
        DisksDropped,
    };
    Kind kind = Kind::NoDisk;
    int disk = -1;
    int track = -1;
    // The disk's check, for Implausible; the stop, for DiskUnreadable.
    DiskCheck check = {DiskProblem::Plausible, -1};
    ReadStop stop = ReadStop::Complete;
    int readError = 0;
    // The record, for Flagged, Short, Cut, Long, DuplicateId and Overlap.
    RecordSummary record;
    bool hasRecord = false;
    // The other record (DuplicateId) or track (SharedTrack, Overlap).
    int other = -1;
    // A file offset (SharedTrack, Overlap, DisksDropped).
    std::int64_t offset = -1;
    // The Rs a track lacks, and its highest R (MissingSectors).
    std::vector<int> missing;
    int last = 0;
};

using FindingSink = std::function<void(const Finding&)>;

// Every finding of disk `disk` of the open image, in order, each given to
// `sink` as it is found. A record may give more than one (flagged and cut).
void CheckDisk(D88Reader& reader, int disk, const FindingSink& sink);

// The finding of a file that holds more after its 64th disk, if it does.
// Selects the last disk.
void CheckDiskLimit(D88Reader& reader, const FindingSink& sink);

// Every finding of every disk of the open image, in order; for a file too
// short for a disk header, one (NoDisk).
std::vector<Finding> CheckImage(D88Reader& reader);

// Words for a kind: "no disk", "disk unreadable", "implausible disk",
// "track walk cut", "track walk failed", "flagged record", "short record",
// "cut record", "long record", "duplicate id", "missing sectors",
// "shared track", "overlapping tracks", "short table", "disks dropped".
const char* FindingKindName(Finding::Kind kind) noexcept;

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_FINDINGS_H

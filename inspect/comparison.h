// Where two dumps differ: two disks compared by what they hold, as the
// content hash sees it (the media byte, the present tracks, each track's
// records in stored order: ID, density, mark, status, the data as stored),
// and apart from that the header fields a tool writes around the content
// (the name, the write-protect byte, the size field).
#ifndef QUENDARIX_INSPECT_COMPARISON_H
#define QUENDARIX_INSPECT_COMPARISON_H

#include <cstdint>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

namespace quendarix {
namespace inspect {

struct Difference {
    enum class Kind {
        // A header field outside the content: name, write protect, size.
        Header,
        // The media byte.
        Media,
        // A track present in one disk only (side: 0 the first, 1 the second).
        TrackOnlyIn,
        // A record of a track present in both, in one disk only (its index
        // in stored order is past the other's last).
        RecordOnlyIn,
        // A record whose field differs: "id", "density", "mark", "status",
        // "data".
        RecordDiffers,
    };
    Kind kind = Kind::Header;
    std::string field;
    // The two values in words ("C=1 H=0 R=3 N=1", "0x10", "\"NAME\"").
    std::string first;
    std::string second;
    int side = 0;
    int track = -1;
    int record = -1;
    // Data: where they first differ and how many bytes do (a byte that one
    // side lacks counts).
    int firstDiffering = -1;
    int differingBytes = 0;

    bool OfContent() const noexcept { return kind != Kind::Header; }
};

// Compares disk `firstDisk` of `first` with disk `secondDisk` of `second`,
// each selected here. Returns 0 with the differences in *found, in order
// (the header, then track by track), or the errno value of a read that
// failed; -1 when a disk cannot be selected.
int CompareDisks(D88Reader& first, int firstDisk, D88Reader& second, int secondDisk,
                 std::vector<Difference>* found);

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_COMPARISON_H

// Before anything is written, the new image is read back with the reader
// from memory and held against what it was made from: every record the
// command did not touch byte for byte as it was, and every touched one
// holding what was asked.
#ifndef QUENDARIX_EDIT_CHANGE_CHECK_H
#define QUENDARIX_EDIT_CHANGE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

namespace quendarix {
namespace edit {

// A record a command changed, and what it must hold now.
struct TouchedRecord {
    int track = -1;
    // The record's index in the track, in stored order.
    int record = -1;
    std::vector<std::uint8_t> data;
    std::uint8_t status = 0;
    std::uint8_t deletedMark = 0;
};

// What one disk of the new image must hold: the disk `beforeDisk` of
// `before`, with its header fields as given and the touched records
// changed.
struct DiskExpectation {
    D88Reader* before = nullptr;
    int beforeDisk = 0;
    std::string name;
    int writeProtect = 0;
    int media = 0;
    std::vector<TouchedRecord> touched;
};

// An expectation of disk `disk` of `before` with its header as it was.
DiskExpectation Unchanged(D88Reader& before, int disk);

// Holds disk `afterDisk` of `after` against the expectation. Returns an
// empty text, or the words of the first difference.
std::string CheckDisk(const DiskExpectation& expected, D88Reader& after, int afterDisk);

}  // namespace edit
}  // namespace quendarix

#endif  // QUENDARIX_EDIT_CHANGE_CHECK_H

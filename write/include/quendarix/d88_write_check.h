// The check a new image passes before it is written: read back with the
// reader (from memory), each disk held against what it was made from, every
// record an edit did not touch byte for byte as it was, and every touched
// one holding what was asked.
#ifndef QUENDARIX_D88_WRITE_CHECK_H
#define QUENDARIX_D88_WRITE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

namespace quendarix {
namespace d88write {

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

// Words for the first difference: "disk 0 track 3 record 2: it changed,
// though the command did not touch it".
constexpr std::size_t MaxCheckWords = 160;

// An expectation of disk `disk` of `before` with its header as it was.
// False when it cannot be made (the disk does not select, no memory).
bool ExpectUnchanged(D88Reader& before, int disk, DiskExpectation* expected) noexcept;

// Holds disk `afterDisk` of `after` against the expectation. Returns true
// when it holds it; else false with the words of the first difference in
// why (at most MaxCheckWords bytes with the NUL).
bool CheckSavedDisk(const DiskExpectation& expected, D88Reader& after, int afterDisk,
                    char (&why)[MaxCheckWords]) noexcept;

}  // namespace d88write
}  // namespace quendarix

#endif  // QUENDARIX_D88_WRITE_CHECK_H

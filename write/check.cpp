/*
 * Checks a saved disk by reading it back and comparing it with the disk it was made from.
 * ExpectUnchanged takes a snapshot of the header fields and keeps a pointer to the earlier reader,
 * which must therefore outlive the expectation. CheckSavedDisk then has Difference go from the
 * whole disk down to single records, where CheckRecord allows a change only in records listed as
 * touched. The first mismatch ends the search and comes back as words; an empty string means that
 * the disks agree.
 */
#include <quendarix/d88_write_check.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace quendarix {
namespace d88write {
namespace {

// Declared ahead because CheckSavedDisk calls it before its definition further down.
std::string Difference(const DiskExpectation& expected, D88Reader& after, int afterDisk);

constexpr int HeaderReservedFirst = 0x10;
// One past the last byte compared; the write protect byte is checked as a field of its own.
constexpr int HeaderReservedEnd = WriteProtectOffset;
// The header bytes a record is compared by: all but the data size field,
// which follows the data.
constexpr int ComparedHeaderBytes = SectorDataSizeOffset;

std::string Where(int disk, int track, int record) {
    return "disk " + std::to_string(disk) + " track " + std::to_string(track) + " record " +
           std::to_string(record);
}

// A short or failed read shrinks the result, so bytes missing on one side only show up as a
// difference in length.
std::vector<std::uint8_t> Bytes(D88Reader& reader, std::int64_t offset, int count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count > 0 ? count : 0));
    const int got = reader.ReadImageBytes(offset, bytes.data(), count);
    bytes.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return bytes;
}

std::vector<SectorRecord> Records(D88Reader& reader, int track) {
    const int count = reader.CountSectorRecords(track);
    std::vector<SectorRecord> records(static_cast<std::size_t>(count));
    const int got = reader.ReadSectorRecords(track, records.data(), count);
    records.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return records;
}

// A linear search in which the first entry for a record wins. The pointer leads into
// expected.touched and holds only while that list is unchanged.
const TouchedRecord* Touched(const DiskExpectation& expected, int track, int record) {
    for (const TouchedRecord& each : expected.touched) {
        if (each.track == track && each.record == record) {
            return &each;
        }
    }
    return nullptr;
}

// `was` belongs to the earlier reader and `is` to the new one. Each record is read at its own
// header offset, so a record that only moved within the image does not count as changed.
std::string CheckRecord(const DiskExpectation& expected, D88Reader& after, int afterDisk, int track,
                        int index, const SectorRecord& was, const SectorRecord& is) {
    D88Reader& before = *expected.before;
    const std::string where = Where(afterDisk, track, index);
    std::vector<std::uint8_t> headerWas = Bytes(before, was.headerOffset, ComparedHeaderBytes);
    std::vector<std::uint8_t> headerIs = Bytes(after, is.headerOffset, ComparedHeaderBytes);
    const std::vector<std::uint8_t> dataIs =
        Bytes(after, is.headerOffset + SectorHeaderSize, after.GetStoredDataSize(is));
    // The expected header is the old one with the two permitted bytes set to their requested
    // values. One comparison then proves both that these two are right and that the others stayed.
    // After a short read the bytes are not set, as the offsets might lie outside the vector.
    if (const TouchedRecord* touched = Touched(expected, track, index)) {
        // The status and the deleted mark may have changed; nothing else.
        if (headerWas.size() == static_cast<std::size_t>(ComparedHeaderBytes) &&
            headerIs.size() == headerWas.size()) {
            headerWas[SectorDeletedMarkOffset] = touched->deletedMark;
            headerWas[SectorStatusOffset] = touched->status;
        }
        if (headerIs != headerWas) {
            return where + ": its header does not hold what was asked";
        }
        // The size field lies outside the compared header bytes, so it is checked here beside the
        // data.
        if (dataIs != touched->data || is.dataSize != static_cast<int>(touched->data.size())) {
            return where + ": its data do not hold what was written";
        }
        return std::string();
    }
    const std::vector<std::uint8_t> dataWas =
        Bytes(before, was.headerOffset + SectorHeaderSize, before.GetStoredDataSize(was));
    if (headerIs != headerWas || dataIs != dataWas || is.dataSize != was.dataSize) {
        return where + ": it changed, though the command did not touch it";
    }
    return std::string();
}

}  // namespace

// Fills the expectation in a local object and moves it out at the end, so *expected keeps its old
// value when the disk cannot be selected or memory runs out.
bool ExpectUnchanged(D88Reader& before, int disk, DiskExpectation* expected) noexcept {
    if (!before.SelectDisk(disk)) {
        return false;
    }
    try {
        DiskExpectation made;
        made.before = &before;
        made.beforeDisk = disk;
        made.name = before.GetDiskName();
        made.writeProtect = before.GetWriteProtect();
        made.media = before.GetMediaType();
        *expected = std::move(made);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// `why` is empty on success and otherwise holds the reason, cut to fit MaxCheckWords.
bool CheckSavedDisk(const DiskExpectation& expected, D88Reader& after, int afterDisk,
                    char (&why)[MaxCheckWords]) noexcept {
    why[0] = '\0';
    try {
        const std::string trouble = Difference(expected, after, afterDisk);
        std::snprintf(why, sizeof why, "%s", trouble.c_str());
        return trouble.empty();
    } catch (const std::bad_alloc&) {
        std::snprintf(why, sizeof why, "out of memory");
        return false;
    }
}

namespace {

std::string Difference(const DiskExpectation& expected, D88Reader& after, int afterDisk) {
    D88Reader& before = *expected.before;
    const std::string disk = "disk " + std::to_string(afterDisk);
    // The disk numbers may differ between the two images. The selections made here serve the reads
    // below and those in CheckRecord.
    if (!before.SelectDisk(expected.beforeDisk) || !after.SelectDisk(afterDisk)) {
        return disk + ": it cannot be read back";
    }
    if (after.CheckDisk().problem != DiskProblem::Plausible) {
        return disk + ": " + DescribeDiskProblem(after.CheckDisk().problem);
    }
    if (expected.name != after.GetDiskName() || expected.writeProtect != after.GetWriteProtect() ||
        expected.media != after.GetMediaType()) {
        return disk + ": its header fields do not hold what was asked";
    }
    if (Bytes(before, before.GetDiskOffset() + HeaderReservedFirst,
              HeaderReservedEnd - HeaderReservedFirst) !=
        Bytes(after, after.GetDiskOffset() + HeaderReservedFirst,
              HeaderReservedEnd - HeaderReservedFirst)) {
        return disk + ": its header's reserved bytes changed";
    }
    for (int track = 0; track < MaxTracks; ++track) {
        const std::vector<SectorRecord> was = Records(before, track);
        const std::vector<SectorRecord> is = Records(after, track);
        // The counts must agree before the loop below, which uses positions in `was` to index
        // `is`.
        if (before.IsTrackPresent(track) != after.IsTrackPresent(track) ||
            was.size() != is.size()) {
            return disk + " track " + std::to_string(track) + ": its records changed";
        }
        for (std::size_t i = 0; i < was.size(); ++i) {
            // Both readers are asked in turn: each keeps its own selection.
            const std::string trouble =
                CheckRecord(expected, after, afterDisk, track, static_cast<int>(i), was[i], is[i]);
            if (!trouble.empty()) {
                return trouble;
            }
        }
    }
    return std::string();
}

}  // namespace
}  // namespace d88write
}  // namespace quendarix

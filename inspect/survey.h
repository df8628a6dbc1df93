// What the inspector learns of an image through the reader: its disks, the
// present tracks of a disk and every record of a track, with what a reader
// of the image wants marked (duplicate IDs, sizes that differ from N's,
// records cut by the end of the file). Every listing and check is made from
// these.
#ifndef QUENDARIX_INSPECT_SURVEY_H
#define QUENDARIX_INSPECT_SURVEY_H

#include <cstdint>
#include <vector>

#include <quendarix/d88_reader.h>

namespace quendarix {
namespace inspect {

struct DiskSummary {
    int index = 0;
    // The name field as stored, up to its first NUL (at most 16 bytes).
    char name[DiskNameSize + 1] = {};
    int mediaType = 0;
    int writeProtect = 0;
    // The size field as stored, unsigned.
    std::uint32_t size = 0;
    std::int64_t offset = 0;
    int presentTracks = 0;
    DiskCheck check = {DiskProblem::Plausible, -1};
};

struct RecordSummary {
    // The record's place in the track, in stored order.
    int index = 0;
    SectorRecord record = {};
    // 128 << N; -1 for a size code above 23.
    int nominalSize = -1;
    // The bytes really there: fewer than dataSize where the end of the disk
    // or the file cuts the record.
    int storedSize = 0;
    // The first earlier record of the track with the same C, H, R and N; -1
    // when there is none.
    int duplicateOf = -1;

    bool Flagged() const noexcept { return IsFlaggedStatus(record.status); }
    bool Cut() const noexcept { return storedSize < record.dataSize; }
    bool SizeDiffers() const noexcept { return record.dataSize != nominalSize; }
    // Holds fewer bytes than its size code says, whatever the reason.
    bool Short() const noexcept { return nominalSize >= 0 && storedSize < nominalSize; }
};

struct TrackSurvey {
    int index = 0;
    // The track table entry, as stored.
    std::int32_t offset = 0;
    std::vector<RecordSummary> records;
    // How the walk over the track's headers ended: Complete, EndOfFile (the
    // end of the disk or the file cut it or the last record's data) or
    // ReadError (readError names it).
    ReadStop walk = ReadStop::Complete;
    int readError = 0;

    int Flagged() const noexcept;
    int Duplicates() const noexcept;
    int SizesDiffering() const noexcept;
    int CutRecords() const noexcept;
};

// Selects disk `index` and sums it up. Returns false when it cannot be
// selected (the reader's stop and error say why).
bool SurveyDisk(D88Reader& reader, int index, DiskSummary* disk);

// Every record of a present track of the selected disk, in one walk.
// Returns false when the track is absent.
bool SurveyTrack(D88Reader& reader, int track, TrackSurvey* survey);

// Copies the data records store (at most maxLength bytes) from where their
// headers lie in the file, however far into a long track a record is,
// where ReadRecord walks the track again to its place. Records read in
// stored order come from a block of the file it keeps: one read of the
// file a MiB, not one a record.
class StoredData {
public:
    // The records' data of `track` are read in blocks up to their end (the
    // track's bytes, or a MiB of a longer one): a track costs one read, not
    // a MiB.
    StoredData(D88Reader& from, const TrackSurvey& track);
    // Returns the bytes copied, or -1 with *error set when reading failed.
    int Read(const RecordSummary& record, std::uint8_t* buffer, int maxLength, int* error);

private:
    static constexpr int BlockSize = 1024 * 1024;
    D88Reader& reader;
    std::vector<std::uint8_t> block;
    std::int64_t start = -1;
    int length = 0;
    // Where the track's last record's data end.
    std::int64_t end = 0;
};

// The earlier present track of the selected disk whose table entry this
// present track repeats (the two hold one chain of records); -1 for none.
int TrackSharedWith(const D88Reader& reader, int track);

// The reader's words for a media type byte ("2D", "2DD", "2HD", "1D",
// "1DD"), a density ("double", "single") and a status ("normal", "deleted
// data", "ID CRC error", "data CRC error", "no address mark", "no data
// mark"), and "unknown" for a value the format does not name.
const char* MediaTypeName(int mediaType) noexcept;
const char* DensityName(std::uint8_t density) noexcept;
const char* StatusName(SectorStatus status) noexcept;

// The number of tracks a flat image of the media type holds: 80 for 2D, 160
// for 2DD, 154 for 2HD, 0 for another type.
int FlatTrackCount(int mediaType) noexcept;

}  // namespace inspect
}  // namespace quendarix

#endif  // QUENDARIX_INSPECT_SURVEY_H

/*
 * Fills plain summaries from a D88Reader and fetches record data by file position. SurveyDisk
 * selects the disk that SurveyTrack and TrackSharedWith then ask about. SurveyTrack hands the
 * reader a Walk, through which Visit appends each record to the survey, and the counting methods
 * go over those records afterwards. StoredData takes its block limit from a finished survey and
 * shares the same reader, so that reader must outlive it. The remaining functions turn format
 * values into words or track counts.
 */
#include "survey.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace quendarix {
namespace inspect {

namespace {

// The bytes of an ID as one key, for finding duplicates in a long track.
std::uint32_t IdKey(const SectorRecord& record) {
    // C fills the lowest byte and N the highest: C 1, H 0, R 2, N 1 give 0x01020001. Widening
    // before the shift keeps an N of 128 or more from overflowing int.
    return static_cast<std::uint32_t>(record.c) | static_cast<std::uint32_t>(record.h) << 8 |
           static_cast<std::uint32_t>(record.r) << 16 | static_cast<std::uint32_t>(record.n) << 24;
}

struct Walk {
    const D88Reader* reader;
    TrackSurvey* survey;
    std::unordered_map<std::uint32_t, int> firstWithId;
};

bool Visit(void* context, const SectorRecord& record) {
    Walk& walk = *static_cast<Walk*>(context);
    RecordSummary summary;
    summary.index = static_cast<int>(walk.survey->records.size());
    summary.record = record;
    summary.nominalSize = IsSizeCode(record.n) ? NominalSectorLength(record.n) : -1;
    summary.storedSize = walk.reader->GetStoredDataSize(record);
    // emplace keeps an entry already there, so every repeat points at the first holder: IDs A, B,
    // A, A get duplicateOf -1, -1, 0, 0.
    const auto found = walk.firstWithId.emplace(IdKey(record), summary.index);
    if (!found.second) {
        summary.duplicateOf = found.first->second;
    }
    walk.survey->records.push_back(summary);
    return true;
}

template <typename Test>
int CountRecords(const std::vector<RecordSummary>& records, Test test) {
    int count = 0;
    for (const RecordSummary& record : records) {
        count += test(record) ? 1 : 0;
    }
    return count;
}

}  // namespace

int TrackSurvey::Flagged() const noexcept {
    return CountRecords(records, [](const RecordSummary& r) { return r.Flagged(); });
}

int TrackSurvey::Duplicates() const noexcept {
    // The first holder of an ID is not counted: A, B, A, A give 2.
    return CountRecords(records, [](const RecordSummary& r) { return r.duplicateOf >= 0; });
}

int TrackSurvey::SizesDiffering() const noexcept {
    return CountRecords(records, [](const RecordSummary& r) { return r.SizeDiffers(); });
}

int TrackSurvey::CutRecords() const noexcept {
    return CountRecords(records, [](const RecordSummary& r) { return r.Cut(); });
}

bool SurveyDisk(D88Reader& reader, int index, DiskSummary* disk) {
    if (!reader.SelectDisk(index)) {
        return false;
    }
    disk->index = index;
    std::strncpy(disk->name, reader.GetDiskName(), DiskNameSize);
    // strncpy adds no NUL when the name fills all its bytes.
    disk->name[DiskNameSize] = '\0';
    disk->mediaType = reader.GetMediaType();
    disk->writeProtect = reader.GetWriteProtect();
    disk->size = reader.GetDiskSizeField();
    disk->offset = reader.GetDiskOffset();
    disk->presentTracks = 0;
    for (int track = 0; track < MaxTracks; ++track) {
        disk->presentTracks += reader.IsTrackPresent(track) ? 1 : 0;
    }
    disk->check = reader.CheckDisk();
    return true;
}

bool SurveyTrack(D88Reader& reader, int track, TrackSurvey* survey) {
    // The survey is reset before the presence test, so a reused one keeps no records of another
    // track even when this returns false.
    survey->index = track;
    survey->offset = reader.GetTrackOffset(track);
    survey->records.clear();
    survey->walk = ReadStop::Complete;
    survey->readError = 0;
    if (!reader.IsTrackPresent(track)) {
        return false;
    }
    Walk walk{&reader, survey, {}};
    static_cast<void>(reader.VisitSectorRecords(track, 0, Visit, &walk));
    const ReadStop stop = reader.GetReadStop();
    // Any other stop leaves walk at Complete, with readError 0.
    if (stop == ReadStop::EndOfFile || stop == ReadStop::ReadError) {
        survey->walk = stop;
        survey->readError = reader.GetReadError();
    }
    return true;
}

StoredData::StoredData(D88Reader& from, const TrackSurvey& track) : reader(from) {
    for (const RecordSummary& each : track.records) {
        const std::int64_t dataEnd = each.record.headerOffset + SectorHeaderSize + each.storedSize;
        // Takes the furthest end, as records need not end in stored order; an empty survey leaves
        // 0.
        end = dataEnd > end ? dataEnd : end;
    }
}

// Serves the record from the kept block when it lies there whole; otherwise refills the block from
// the record's data onward. Fewer bytes than asked for, without a read error, are a short result
// and not a failure.
int StoredData::Read(const RecordSummary& record, std::uint8_t* buffer, int maxLength, int* error) {
    *error = 0;
    const int wanted = record.storedSize < maxLength ? record.storedSize : maxLength;
    if (wanted <= 0) {
        return 0;
    }
    const std::int64_t offset = record.record.headerOffset + SectorHeaderSize;
    if (offset < start || offset + wanted > start + length) {
        // Data larger than a block goes straight to the caller's buffer and leaves the kept block
        // as it was.
        if (wanted > BlockSize) {
            const int got = reader.ReadImageBytes(offset, buffer, wanted);
            if (got < 0 || (got < wanted && reader.GetReadError() != 0)) {
                *error = reader.GetReadError() != 0 ? reader.GetReadError() : EIO;
                return -1;
            }
            return got;
        }
        const std::int64_t rest = end - offset;
        // Reads on to the track's end, but at least the record and at most a block: with 256
        // wanted, a rest of 3000 reads 3000, a rest of 3 MiB reads 1 MiB, and a rest of 100 reads
        // 256.
        const int size = rest < wanted      ? wanted
                         : rest > BlockSize ? BlockSize
                                            : static_cast<int>(rest);
        if (block.size() < static_cast<std::size_t>(size)) {
            block.resize(static_cast<std::size_t>(size));
        }
        const int got = reader.ReadImageBytes(offset, block.data(), size);
        if (got < 0 || (got < wanted && reader.GetReadError() != 0)) {
            // The failed read may have overwritten the block, so it is marked empty and the next
            // call reads again.
            start = -1;
            length = 0;
            *error = reader.GetReadError() != 0 ? reader.GetReadError() : EIO;
            return -1;
        }
        start = offset;
        length = got;
    }
    // Falls below wanted only after a refill that came up short.
    const std::int64_t held = start + length - offset;
    const int copied = held < wanted ? static_cast<int>(held) : wanted;
    std::memcpy(buffer, block.data() + (offset - start), static_cast<std::size_t>(copied));
    return copied;
}

int TrackSharedWith(const D88Reader& reader, int track) {
    if (!reader.IsTrackPresent(track)) {
        return -1;
    }
    const std::int32_t entry = reader.GetTrackOffset(track);
    // Searching from track 0 gives the lowest match: if tracks 0, 2 and 5 share an entry, 2 and 5
    // both return 0, and 0 returns -1.
    for (int earlier = 0; earlier < track; ++earlier) {
        if (reader.IsTrackPresent(earlier) && reader.GetTrackOffset(earlier) == entry) {
            return earlier;
        }
    }
    return -1;
}

namespace {

// The library's words for a value the format names; "unknown" for one it
// does not: the listings show the byte beside the word, and the JSON's words
// are a closed set.
constexpr char Unknown[] = "unknown";

const char* Named(const char* words) {
    // Leaving the NUL out of the length makes this a prefix test, so words that begin with
    // "unknown" and go on are cut to that one word.
    return std::strncmp(words, Unknown, sizeof Unknown - 1) == 0 ? Unknown : words;
}

}  // namespace

const char* MediaTypeName(int mediaType) noexcept {
    return Named(DescribeMediaType(mediaType));
}

const char* DensityName(std::uint8_t density) noexcept {
    return Named(DescribeDensity(density));
}

const char* StatusName(SectorStatus status) noexcept {
    return Named(DescribeSectorStatus(status));
}

int FlatTrackCount(int mediaType) noexcept {
    constexpr int Tracks2D = 80;
    constexpr int Tracks2DD = 160;
    constexpr int Tracks2HD = 154;
    switch (mediaType) {
        case MediaType2D:
            return Tracks2D;
        case MediaType2DD:
            return Tracks2DD;
        case MediaType2HD:
            return Tracks2HD;
        default:
            return 0;
    }
}

}  // namespace inspect
}  // namespace quendarix

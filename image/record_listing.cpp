// Listing a track's records: ReadSectorIds, ReadSectorRecords,
// VisitSectorRecords and CountSectorRecords, each one walk of the track's
// headers in stored order. This file alone calls the caller's code (the
// visitor), so it alone is built with exception tables: a visitor that
// throws inside these noexcept calls ends in std::terminate, never passes
// through the reader.
#include "reader_core.h"

#include "file_window.h"
#include "read_stops.h"
#include "track_walk.h"

namespace quendarix {

namespace {

// How a listing ended: the walk cut by a read error or by the end of the
// disk or the file, or its last record's data cut so; otherwise complete.
ReadStop ListingStop(int readError, bool walkCutShort, bool dataCutShort) {
    return readError != 0                 ? ReadStop::ReadError
           : walkCutShort || dataCutShort ? ReadStop::EndOfFile
                                          : ReadStop::Complete;
}

SectorRecord DescribeRecord(const Record& record) {
    const std::uint8_t* header = record.header;
    return SectorRecord{header[SectorIdOffset],
                        header[SectorIdOffset + 1],
                        header[SectorIdOffset + 2],
                        header[SectorIdOffset + 3],
                        ReadLe16(header + SectorCountOffset),
                        header[SectorDensityOffset],
                        header[SectorDeletedMarkOffset],
                        static_cast<SectorStatus>(header[SectorStatusOffset]),
                        record.dataSize,
                        record.dataOffset - SectorHeaderSize};
}

}  // namespace

// Every listing is one walk of the track: the records from the first-th on
// are handed to visit until it returns false.
int detail::ReaderCore::WalkRecords(int track, int first, RecordVisitor visit,
                                    void* context) noexcept {
    std::int64_t start = 0;
    if (!StartRequest()) {
        return Stop(ReadStop::NoDisk, 0);
    }
    if (first < 0) {
        return Stop(ReadStop::BadArgument, 0);
    }
    if (!FindTrackStart(track, &start)) {
        return Stop(ReadStop::TrackAbsent, 0);
    }
    FileWindow window(file, block, DiskEnd());
    TrackWalk walk(window, start);
    if (!walk.Skip(first)) {
        return Stop(WalkStop(file.Error(), walk.CutShort()), 0);
    }
    const std::int64_t dataEnd = DataEnd();
    Record record{};
    int visited = 0;
    bool dataCutShort = false;
    bool more = true;
    while (more && walk.Next(&record)) {
        dataCutShort = record.dataOffset + record.dataSize > dataEnd;
        ++visited;
        more = visit(context, DescribeRecord(record));
    }
    return Stop(ListingStop(file.Error(), walk.CutShort(), dataCutShort), visited);
}

namespace {

// A buffer of records or IDs that a listing fills.
struct ListingBuffer {
    std::uint8_t* ids;
    SectorRecord* records;
    int capacity;
    int written;
};

bool TakeId(void* context, const SectorRecord& record) {
    ListingBuffer& ids = *static_cast<ListingBuffer*>(context);
    std::uint8_t* entry = ids.ids + ids.written * SectorIdSize;
    entry[0] = record.c;
    entry[1] = record.h;
    entry[2] = record.r;
    entry[3] = record.n;
    return ++ids.written < ids.capacity;
}

bool TakeRecord(void* context, const SectorRecord& record) {
    ListingBuffer& records = *static_cast<ListingBuffer*>(context);
    records.records[records.written] = record;
    return ++records.written < records.capacity;
}

bool CountOnly(void*, const SectorRecord&) {
    return true;
}

}  // namespace

int detail::ReaderCore::ReadSectorIds(int track, std::uint8_t* buffer, int length) noexcept {
    ListingBuffer ids{buffer, nullptr, length > 0 ? length / SectorIdSize : 0, 0};
    int written = 0;
    if (MissingBuffer(buffer, length)) {
        Stop(ReadStop::BadArgument, 0);
    } else if (ids.capacity == 0) {
        Stop(StartRequest() ? ReadStop::Complete : ReadStop::NoDisk, 0);
    } else {
        written = WalkRecords(track, 0, TakeId, &ids) * SectorIdSize;
    }
    NoteCall(Call::ListIds, track, written / SectorIdSize);
    return written;
}

int detail::ReaderCore::ReadSectorRecords(int track, SectorRecord* records, int capacity) noexcept {
    return ReadSectorRecords(track, 0, records, capacity);
}

int detail::ReaderCore::ReadSectorRecords(int track, int first, SectorRecord* records,
                                          int capacity) noexcept {
    ListingBuffer listed{nullptr, records, capacity, 0};
    int written = 0;
    if (MissingBuffer(records, capacity)) {
        Stop(ReadStop::BadArgument, 0);
    } else if (capacity <= 0) {
        Stop(StartRequest() ? ReadStop::Complete : ReadStop::NoDisk, 0);
    } else {
        written = WalkRecords(track, first, TakeRecord, &listed);
    }
    NoteCall(Call::ListRecords, track, written);
    return written;
}

int detail::ReaderCore::VisitSectorRecords(int track, int first, RecordVisitor visit,
                                           void* context) noexcept {
    int visited = 0;
    if (visit == nullptr) {
        Stop(ReadStop::BadArgument, 0);
    } else {
        visited = WalkRecords(track, first, visit, context);
    }
    NoteCall(Call::ListRecords, track, visited);
    return visited;
}

int detail::ReaderCore::CountSectorRecords(int track) noexcept {
    const int count = WalkRecords(track, 0, CountOnly, nullptr);
    NoteCall(Call::CountRecords, track, count);
    return count;
}

}  // namespace quendarix

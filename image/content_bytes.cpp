// A disk's content in a canonical form (doc/hash.md), handed to the
// caller's visitor piece by piece: what two dumps of one disk share however
// a tool wrote them. This file calls the caller's code, so it is built with
// exception tables, as the listings are.
#include "reader_core.h"

#include "file_window.h"
#include "track_walk.h"

namespace quendarix {

namespace {

// The fields of a record the form keeps: C, H, R, N, density, deleted-data
// mark, status; then the data size actually stored, 2 bytes.
constexpr int RecordFieldsSize = 9;
// A record's data go to the visitor in pieces of at most this size.
constexpr int DataPieceSize = 4096;

void PutLe16(std::uint8_t* at, int value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

bool detail::ReaderCore::VisitContent(ContentVisitor visit, void* context) noexcept {
    if (!StartRequest()) {
        Stop(ReadStop::NoDisk, 0);
        return false;
    }
    if (visit == nullptr) {
        Stop(ReadStop::BadArgument, 0);
        return false;
    }
    const std::uint8_t media = static_cast<std::uint8_t>(mediaType);
    if (!visit(context, &media, 1)) {
        Stop(ReadStop::Complete, 0);
        return false;
    }
    const std::int64_t dataEnd = DataEnd();
    for (int track = 0; track < MaxTracks; ++track) {
        std::int64_t start = 0;
        if (!FindTrackStart(track, &start)) {
            continue;
        }
        FileWindow window(file, block, DiskEnd());
        // One walk counts the records, the next hands them over.
        int count = 0;
        Record record{};
        for (TrackWalk counter(window, start); counter.Next(&record);) {
            ++count;
        }
        if (file.Error() != 0) {
            Stop(ReadStop::ReadError, 0);
            return false;
        }
        std::uint8_t head[4];
        PutLe16(head, track);
        PutLe16(head + 2, count);
        if (!visit(context, head, sizeof head)) {
            Stop(ReadStop::Complete, 0);
            return false;
        }
        TrackWalk walk(window, start);
        for (int index = 0; index < count && walk.Next(&record); ++index) {
            const std::int64_t room = dataEnd - record.dataOffset;
            const int stored = room <= 0                ? 0
                               : room < record.dataSize ? static_cast<int>(room)
                                                        : record.dataSize;
            // The header's bytes last only until the window moves.
            const std::uint8_t* header = record.header;
            const std::uint8_t fields[RecordFieldsSize] = {header[SectorIdOffset],
                                                           header[SectorIdOffset + 1],
                                                           header[SectorIdOffset + 2],
                                                           header[SectorIdOffset + 3],
                                                           header[SectorDensityOffset],
                                                           header[SectorDeletedMarkOffset],
                                                           header[SectorStatusOffset],
                                                           static_cast<std::uint8_t>(stored & 0xFF),
                                                           static_cast<std::uint8_t>(stored >> 8)};
            if (!visit(context, fields, sizeof fields)) {
                Stop(ReadStop::Complete, 0);
                return false;
            }
            std::uint8_t piece[DataPieceSize];
            for (int done = 0; done < stored;) {
                const int size = stored - done < DataPieceSize ? stored - done : DataPieceSize;
                if (window.CopyOut(record.dataOffset + done, piece, size) != size) {
                    Stop(ReadStop::ReadError, 0);
                    return false;
                }
                if (!visit(context, piece, static_cast<std::size_t>(size))) {
                    Stop(ReadStop::Complete, 0);
                    return false;
                }
                done += size;
            }
        }
        if (file.Error() != 0) {
            Stop(ReadStop::ReadError, 0);
            return false;
        }
    }
    Stop(ReadStop::Complete, 0);
    return true;
}

}  // namespace quendarix

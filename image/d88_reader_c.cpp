// The C interface: each function forwards to D88Reader, turning its types
// into C's. The handle is a D88Reader behind an opaque name.
#include <quendarix/d88_reader.h>
#include <quendarix/d88_reader_c.h>

#include <climits>
#include <new>

struct quendarix_reader {
    quendarix::D88Reader reader;
};

namespace {

using quendarix::D88Reader;

// The C enumerators are the C++ ones' values.
static_assert(QUENDARIX_STOP_NO_SUCH_DISK == static_cast<int>(quendarix::ReadStop::NoSuchDisk),
              "the C stops are the C++ ones");
static_assert(QUENDARIX_STOP_STORED_SHORT == static_cast<int>(quendarix::ReadStop::StoredShort),
              "the C stops are the C++ ones");
static_assert(QUENDARIX_DISK_TRACK_IN_HEADER ==
                  static_cast<int>(quendarix::DiskProblem::TrackInHeader),
              "the C problems are the C++ ones");
static_assert(QUENDARIX_DISK_SIZE_BEYOND_FILE ==
                  static_cast<int>(quendarix::DiskProblem::SizeBeyondFile),
              "the C problems are the C++ ones");

int Clamped(size_t size) {
    return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

quendarix_record RecordOf(const quendarix::SectorRecord& record) {
    return quendarix_record{record.c,
                            record.h,
                            record.r,
                            record.n,
                            record.sectorCount,
                            record.density,
                            record.deletedMark,
                            static_cast<int>(record.status),
                            quendarix::IsFlaggedStatus(record.status) ? 1 : 0,
                            record.dataSize,
                            static_cast<long long>(record.headerOffset)};
}

// Records are described in batches on the stack, so that the interface needs
// no allocation beyond the reader's.
constexpr int RecordBatch = 128;

}  // namespace

extern "C" {

quendarix_reader* quendarix_reader_new(void) {
    return new (std::nothrow) quendarix_reader;
}

void quendarix_reader_free(quendarix_reader* reader) {
    delete reader;
}

int quendarix_reader_open(quendarix_reader* reader, const char* path) {
    return reader != nullptr && reader->reader.Open(path) ? 1 : 0;
}

#ifdef _WIN32
int quendarix_reader_open_w(quendarix_reader* reader, const wchar_t* path) {
    return reader != nullptr && reader->reader.Open(path) ? 1 : 0;
}
#endif

int quendarix_reader_open_memory(quendarix_reader* reader, const void* data, size_t size) {
    return reader != nullptr && reader->reader.OpenMemory(data, size) ? 1 : 0;
}

int quendarix_reader_close(quendarix_reader* reader) {
    return reader == nullptr || reader->reader.Close() ? 1 : 0;
}

int quendarix_reader_is_open(const quendarix_reader* reader) {
    return reader != nullptr && reader->reader.IsOpen() ? 1 : 0;
}

int quendarix_reader_select_disk(quendarix_reader* reader, int index) {
    return reader != nullptr && reader->reader.SelectDisk(index) ? 1 : 0;
}

void quendarix_reader_set_sector_range(quendarix_reader* reader, int first, int last) {
    if (reader != nullptr) {
        reader->reader.SetSectorRange(first, last);
    }
}

int quendarix_reader_disk_count(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetDiskCount() : 0;
}

int quendarix_reader_disk_index(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetDiskIndex() : -1;
}

const char* quendarix_reader_disk_name(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetDiskName() : "";
}

int quendarix_reader_media_type(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetMediaType() : -1;
}

int quendarix_reader_disk_size(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetDiskSize() : 0;
}

int quendarix_reader_write_protect(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetWriteProtect() : -1;
}

int quendarix_reader_disk_offset(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetDiskOffset() : -1;
}

int quendarix_reader_track_offset(const quendarix_reader* reader, int track) {
    return reader != nullptr ? reader->reader.GetTrackOffset(track) : 0;
}

int quendarix_reader_track_present(const quendarix_reader* reader, int track) {
    return reader != nullptr && reader->reader.IsTrackPresent(track) ? 1 : 0;
}

int quendarix_reader_check_disk(const quendarix_reader* reader, int* track) {
    const quendarix::DiskCheck check =
        reader != nullptr ? reader->reader.CheckDisk()
                          : quendarix::DiskCheck{quendarix::DiskProblem::NoDisk, -1};
    if (track != nullptr) {
        *track = check.track;
    }
    return static_cast<int>(check.problem);
}

int quendarix_reader_read_sector(quendarix_reader* reader, int track, int c, int h, int r, int n,
                                 unsigned char* buffer, size_t size) {
    return reader != nullptr ? reader->reader.ReadSector(track, c, h, r, n, buffer, Clamped(size))
                             : 0;
}

int quendarix_reader_read_sectors(quendarix_reader* reader, int track, int c, int h, int r, int n,
                                  unsigned char* buffer, size_t length) {
    return reader != nullptr
               ? reader->reader.ReadSectors(track, c, h, r, n, buffer, Clamped(length))
               : 0;
}

int quendarix_reader_read_record(quendarix_reader* reader, int track, int index,
                                 unsigned char* buffer, size_t size) {
    return reader != nullptr ? reader->reader.ReadRecord(track, index, buffer, Clamped(size)) : 0;
}

int quendarix_reader_read_sector_ids(quendarix_reader* reader, int track, unsigned char* buffer,
                                     size_t size) {
    return reader != nullptr ? reader->reader.ReadSectorIds(track, buffer, Clamped(size)) : 0;
}

// The records go through a small batch on the stack, page after page, so
// that the interface needs no allocation beyond the reader's; each page
// walks the track from its start, which the window keeps cheap.
int quendarix_reader_read_records(quendarix_reader* reader, int track, quendarix_record* records,
                                  size_t capacity) {
    if (reader == nullptr || records == nullptr) {
        return 0;
    }
    const int wanted = Clamped(capacity);
    quendarix::SectorRecord batch[RecordBatch];
    int written = 0;
    while (written < wanted) {
        const int room = wanted - written < RecordBatch ? wanted - written : RecordBatch;
        const int listed = reader->reader.ReadSectorRecords(track, written, batch, room);
        for (int i = 0; i < listed; ++i) {
            records[written++] = RecordOf(batch[i]);
        }
        if (listed < room) {
            break;
        }
    }
    return written;
}

int quendarix_reader_count_records(quendarix_reader* reader, int track) {
    return reader != nullptr ? reader->reader.CountSectorRecords(track) : 0;
}

int quendarix_reader_read_stop(const quendarix_reader* reader) {
    return static_cast<int>(reader != nullptr ? reader->reader.GetReadStop()
                                              : quendarix::ReadStop::NoDisk);
}

int quendarix_reader_stopped_sector_size(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetStoppedSectorSize() : -1;
}

void quendarix_reader_stop_position(const quendarix_reader* reader, int* track, int* c, int* h,
                                    int* r, int* n) {
    const quendarix::SectorPosition at = reader != nullptr
                                             ? reader->reader.GetStopPosition()
                                             : quendarix::SectorPosition{-1, -1, -1, -1, -1};
    int* const out[] = {track, c, h, r, n};
    const int values[] = {at.track, at.c, at.h, at.r, at.n};
    for (int i = 0; i < 5; ++i) {
        if (out[i] != nullptr) {
            *out[i] = values[i];
        }
    }
}

int quendarix_reader_partial_bytes(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetPartialSectorBytes() : 0;
}

int quendarix_reader_flagged_count(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetFlaggedSectorCount() : 0;
}

int quendarix_reader_read_error(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetReadError() : 0;
}

const char* quendarix_describe_stop(int stop) {
    return quendarix::DescribeReadStop(static_cast<quendarix::ReadStop>(stop));
}

const char* quendarix_describe_disk_problem(int problem) {
    return quendarix::DescribeDiskProblem(static_cast<quendarix::DiskProblem>(problem));
}

const char* quendarix_version(void) {
    return quendarix::LibraryVersion();
}

int quendarix_version_number(void) {
    return quendarix::LibraryVersionNumber();
}

}  // extern "C"

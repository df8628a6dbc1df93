// The C interface: each function forwards to D88Reader, turning its types
// into C's. The handle is a D88Reader behind an opaque name.
#include <quendarix/d88_reader.h>
#include <quendarix/d88_reader_c.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

// Holds the reader by value, so creating and deleting the handle runs D88Reader's constructor and
// destructor. Every function below that takes a handle accepts null and then does nothing or gives
// a fixed answer, without reaching the reader.
struct quendarix_reader {
    quendarix::D88Reader reader;
};

namespace {

using quendarix::D88Reader;

// The C enumerators are the C++ ones' values.
static_assert(QUENDARIX_STOP_NO_SUCH_DISK == static_cast<int>(quendarix::ReadStop::NoSuchDisk),
              "the C stops are the C++ ones");
// quendarix_reader_read_stop hands out the C++ number through a plain cast with no table between,
// so the two enumerations have to be numbered alike.
static_assert(QUENDARIX_STOP_STORED_SHORT == static_cast<int>(quendarix::ReadStop::StoredShort),
              "the C stops are the C++ ones");
static_assert(QUENDARIX_DISK_TRACK_IN_HEADER ==
                  static_cast<int>(quendarix::DiskProblem::TrackInHeader),
              "the C problems are the C++ ones");
// quendarix_reader_check_disk casts the problem in the same way and depends on equal numbering.
static_assert(QUENDARIX_DISK_SIZE_BEYOND_FILE ==
                  static_cast<int>(quendarix::DiskProblem::SizeBeyondFile),
              "the C problems are the C++ ones");
// The C constants are the layout's.
static_assert(QUENDARIX_MAX_DISKS == quendarix::MaxDisks &&
                  QUENDARIX_MAX_TRACKS == quendarix::MaxTracks &&
                  QUENDARIX_IMAGE_HEADER_SIZE == quendarix::ImageHeaderSize &&
                  QUENDARIX_SECTOR_HEADER_SIZE == quendarix::SectorHeaderSize &&
                  QUENDARIX_DISK_NAME_SIZE == quendarix::DiskNameSize,
              "the C sizes are the layout's");
// Density, deleted mark, media type and write protection cross the interface as bare numbers, so a
// C caller compares them with these constants directly.
static_assert(QUENDARIX_WRITE_PROTECTED == quendarix::WriteProtected &&
                  QUENDARIX_MEDIA_2D == quendarix::MediaType2D &&
                  QUENDARIX_MEDIA_2DD == quendarix::MediaType2DD &&
                  QUENDARIX_MEDIA_2HD == quendarix::MediaType2HD &&
                  QUENDARIX_DENSITY_DOUBLE == quendarix::DoubleDensity &&
                  QUENDARIX_DENSITY_SINGLE == quendarix::SingleDensity &&
                  QUENDARIX_DELETED_DATA_MARK == quendarix::DeletedDataMark,
              "the C values are the layout's");
// Statuses travel both ways: RecordOf turns one into an int and SectorRecordOf casts it back. Both
// directions need the same values on each side.
static_assert(
    QUENDARIX_STATUS_NORMAL == static_cast<int>(quendarix::SectorStatus::Normal) &&
        QUENDARIX_STATUS_DELETED_DATA == static_cast<int>(quendarix::SectorStatus::DeletedData) &&
        QUENDARIX_STATUS_ID_CRC_ERROR == static_cast<int>(quendarix::SectorStatus::IdCrcError) &&
        QUENDARIX_STATUS_DATA_CRC_ERROR ==
            static_cast<int>(quendarix::SectorStatus::DataCrcError) &&
        QUENDARIX_STATUS_NO_ADDRESS_MARK ==
            static_cast<int>(quendarix::SectorStatus::NoAddressMark) &&
        QUENDARIX_STATUS_NO_DATA_MARK == static_cast<int>(quendarix::SectorStatus::NoDataMark),
    "the C statuses are the layout's");

// The last value each C enumeration has: a larger one is unknown.
constexpr int LastStop = QUENDARIX_STOP_NO_SUCH_DISK;
// Must move together with the enumeration's last member. A problem numbered above it gets the
// unknown text from quendarix_describe_disk_problem, even if the C++ side has a description for
// it.
constexpr int LastDiskProblem = QUENDARIX_DISK_TRACK_IN_HEADER;

// The C++ calls take int lengths, while C callers pass size_t. A larger size is cut to INT_MAX
// because a bare cast would change its meaning: with a 32-bit int and a 64-bit size_t, 4294967297
// would turn into 1, but here it gives 2147483647.
int Clamped(size_t size) {
    return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

// Fields are filled by position, in quendarix_record's order. The value after the status is not in
// the C++ record: it is worked out from the status here, as 1 or 0, so that C callers need not
// know which statuses count as flagged.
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

// The reverse of RecordOf, needed when a C caller hands a record back for its stored size. The
// flagged value is dropped, since it follows from the status. The ID fields, density and deleted
// mark return to single bytes, which loses nothing for a record that RecordOf filled.
quendarix::SectorRecord SectorRecordOf(const quendarix_record& record) {
    return quendarix::SectorRecord{static_cast<std::uint8_t>(record.c),
                                   static_cast<std::uint8_t>(record.h),
                                   static_cast<std::uint8_t>(record.r),
                                   static_cast<std::uint8_t>(record.n),
                                   record.sector_count,
                                   static_cast<std::uint8_t>(record.density),
                                   static_cast<std::uint8_t>(record.deleted_mark),
                                   static_cast<quendarix::SectorStatus>(record.status),
                                   record.data_size,
                                   static_cast<std::int64_t>(record.header_offset)};
}

// A null buffer stays null through the cast, so the reader itself gets to judge it.
std::uint8_t* Bytes(void* buffer) {
    return static_cast<std::uint8_t*>(buffer);
}

// The caller's records, filled in the one walk of the track.
struct RecordArray {
    quendarix_record* records;
    // At least 1 before a walk starts, because TakeRecord stores a record before it compares with
    // this.
    int capacity;
    // Both the count of records stored so far and the index of the next free slot.
    int written;
};

// Stores first, then answers whether there is room for another. With a capacity of 3, the first
// two records return true; the third makes written 3, the comparison fails, and the false ends the
// walk before anything is stored past the array.
bool TakeRecord(void* context, const quendarix::SectorRecord& record) {
    RecordArray& array = *static_cast<RecordArray*>(context);
    array.records[array.written] = RecordOf(record);
    return ++array.written < array.capacity;
}

// A C visitor behind the C++ one.
struct CVisitor {
    // A C function pointer returns int and takes a quendarix_record, so it cannot be passed where
    // a RecordVisitor is expected. This pair travels as the C++ context instead, and CallVisitor
    // unpacks it.
    quendarix_record_visitor visit;
    void* context;
};

// The record given to the C visitor is a local copy that is gone once this returns, so a visitor
// that wants to keep it has to copy it, not its address. Any nonzero answer counts as true.
bool CallVisitor(void* context, const quendarix::SectorRecord& record) {
    // The context arriving here is the CVisitor; the caller's own context is inside it and is
    // passed on untouched.
    const CVisitor& visitor = *static_cast<const CVisitor*>(context);
    const quendarix_record described = RecordOf(record);
    return visitor.visit(visitor.context, &described) != 0;
}

}  // namespace

extern "C" {

// Uses the nothrow form so that running out of memory gives null, not an exception crossing into
// C. The D88Reader constructor is noexcept, so it throws nothing either.
quendarix_reader* quendarix_reader_new(void) {
    return new (std::nothrow) quendarix_reader;
}

// Deleting null does nothing. Any other handle must come from quendarix_reader_new, whose new this
// delete matches, and must not be used afterwards.
void quendarix_reader_free(quendarix_reader* reader) {
    delete reader;
}

// The null test comes first and short-circuits the call. A null handle and a failed open both
// return 0; quendarix_reader_message tells them apart, as it has a text of its own for a null
// handle.
int quendarix_reader_open(quendarix_reader* reader, const char* path) {
    return reader != nullptr && reader->reader.Open(path) ? 1 : 0;
}

#ifdef _WIN32
int quendarix_reader_open_w(quendarix_reader* reader, const wchar_t* path) {
    return reader != nullptr && reader->reader.Open(path) ? 1 : 0;
}
#endif

// The size goes on whole as size_t, without Clamped, because OpenMemory takes a std::size_t,
// unlike the int lengths of the read calls.
int quendarix_reader_open_memory(quendarix_reader* reader, const void* data, size_t size) {
    return reader != nullptr && reader->reader.OpenMemory(data, size) ? 1 : 0;
}

int quendarix_reader_close(quendarix_reader* reader) {
    return reader != nullptr && reader->reader.Close() ? 1 : 0;
}

int quendarix_reader_is_open(const quendarix_reader* reader) {
    return reader != nullptr && reader->reader.IsOpen() ? 1 : 0;
}

int quendarix_reader_select_disk(quendarix_reader* reader, int index) {
    return reader != nullptr && reader->reader.SelectDisk(index) ? 1 : 0;
}

// There is no result to report through, so a null handle is silently ignored.
void quendarix_reader_set_sector_range(quendarix_reader* reader, int first, int last) {
    if (reader != nullptr) {
        reader->reader.SetSectorRange(first, last);
    }
}

void quendarix_reader_set_ignore_size_field(quendarix_reader* reader, int ignore) {
    if (reader != nullptr) {
        // C has no bool in this interface, so any nonzero value, negative ones included, turns the
        // setting on.
        reader->reader.SetIgnoreSizeField(ignore != 0);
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

uint32_t quendarix_reader_disk_size_field(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetDiskSizeField() : 0;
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
    // One CheckDisk call supplies both the problem and the track, so the two describe the same
    // check. Without a reader they are NoDisk and -1.
    const quendarix::DiskCheck check =
        reader != nullptr ? reader->reader.CheckDisk()
                          : quendarix::DiskCheck{quendarix::DiskProblem::NoDisk, -1};
    // The track is optional: a caller interested only in the problem passes null.
    if (track != nullptr) {
        *track = check.track;
    }
    return static_cast<int>(check.problem);
}

int quendarix_reader_read_sector(quendarix_reader* reader, int track, int c, int h, int r, int n,
                                 void* buffer, size_t size) {
    return reader != nullptr
               ? reader->reader.ReadSector(track, c, h, r, n, Bytes(buffer), Clamped(size))
               : 0;
}

// The length passes through Clamped, so one call asks for at most INT_MAX bytes and a longer run
// takes several calls. The returned count, not the requested length, is what the caller should go
// by.
int quendarix_reader_read_sectors(quendarix_reader* reader, int track, int c, int h, int r, int n,
                                  void* buffer, size_t length) {
    return reader != nullptr
               ? reader->reader.ReadSectors(track, c, h, r, n, Bytes(buffer), Clamped(length))
               : 0;
}

int quendarix_reader_read_record(quendarix_reader* reader, int track, int index, void* buffer,
                                 size_t size) {
    return reader != nullptr ? reader->reader.ReadRecord(track, index, Bytes(buffer), Clamped(size))
                             : 0;
}

int quendarix_reader_read_sector_ids(quendarix_reader* reader, int track, void* buffer,
                                     size_t size) {
    return reader != nullptr ? reader->reader.ReadSectorIds(track, Bytes(buffer), Clamped(size))
                             : 0;
}

// Same as listing from record 0, so the null and capacity rules are kept in one place. The
// function it calls is defined further down and is known here through the C header.
int quendarix_reader_read_records(quendarix_reader* reader, int track, quendarix_record* records,
                                  size_t capacity) {
    return quendarix_reader_read_records_from(reader, track, 0, records, capacity);
}

// One walk of the track hands the records out straight into the caller's
// array: a long track costs one walk, not one per batch.
int quendarix_reader_read_records_from(quendarix_reader* reader, int track, int first,
                                       quendarix_record* records, size_t capacity) {
    if (reader == nullptr) {
        return 0;
    }
    // Lives on this function's stack for the length of the walk, with nothing written yet.
    RecordArray array{records, Clamped(capacity), 0};
    // TakeRecord writes before it checks for room, so neither a null array nor a zero capacity may
    // reach the walk. A null array with capacity 8 is passed on as null and 8; a real array with
    // capacity 0 becomes null and 0. The C++ listing then gives the result for each.
    if (records == nullptr || array.capacity == 0) {
        // Refused (no array for the room it claims) or empty, as the C++
        // listing says.
        return reader->reader.ReadSectorRecords(track, first, nullptr,
                                                records == nullptr ? array.capacity : 0);
    }
    // The result is VisitSectorRecords' own answer; array.written only steers TakeRecord.
    return reader->reader.VisitSectorRecords(track, first, TakeRecord, &array);
}

namespace {

// A C content visitor behind the C++ one.
struct CContentVisitor {
    // Plays the part CVisitor plays for records, with a separate type because the two C visitors
    // have different signatures.
    quendarix_content_visitor visit;
    void* context;
};

// Bytes and size are passed straight through: nothing is copied or clamped here. The int answer
// becomes a bool, nonzero being true.
bool CallContentVisitor(void* context, const std::uint8_t* bytes, std::size_t size) {
    const CContentVisitor& visitor = *static_cast<const CContentVisitor*>(context);
    return visitor.visit(visitor.context, bytes, size) != 0;
}

}  // namespace

int quendarix_reader_visit_content(quendarix_reader* reader, quendarix_content_visitor visit,
                                   void* context) {
    if (reader == nullptr) {
        return 0;
    }
    // A null visitor is handed to the C++ call as null so that VisitContent can see it. Wrapped in
    // a CContentVisitor it would look valid, and CallContentVisitor would then call through a null
    // pointer.
    if (visit == nullptr) {
        return reader->reader.VisitContent(nullptr, nullptr) ? 1 : 0;
    }
    // A local is enough as long as the visits happen inside the VisitContent call; its address
    // must not be kept beyond that.
    CContentVisitor visitor{visit, context};
    return reader->reader.VisitContent(CallContentVisitor, &visitor) ? 1 : 0;
}

int quendarix_reader_visit_records(quendarix_reader* reader, int track, int first,
                                   quendarix_record_visitor visit, void* context) {
    if (reader == nullptr) {
        return 0;
    }
    // Kept out of the wrapper for the same reason as in the content visit: CallVisitor is never
    // null, so it would hide the missing function.
    if (visit == nullptr) {
        return reader->reader.VisitSectorRecords(track, first, nullptr, nullptr);
    }
    CVisitor visitor{visit, context};
    return reader->reader.VisitSectorRecords(track, first, CallVisitor, &visitor);
}

// Needs both pointers, since the record is dereferenced to rebuild the C++ one. If either is null
// the answer is -1, which cannot be taken for a size.
int quendarix_reader_stored_size(const quendarix_reader* reader, const quendarix_record* record) {
    return reader != nullptr && record != nullptr
               ? reader->reader.GetStoredDataSize(SectorRecordOf(*record))
               : -1;
}

int quendarix_reader_count_records(quendarix_reader* reader, int track) {
    return reader != nullptr ? reader->reader.CountSectorRecords(track) : 0;
}

// A missing reader is reported as NoDisk, the counterpart of what quendarix_reader_check_disk says
// for it, so a caller can treat both cases alike.
int quendarix_reader_read_stop(const quendarix_reader* reader) {
    return static_cast<int>(reader != nullptr ? reader->reader.GetReadStop()
                                              : quendarix::ReadStop::NoDisk);
}

int quendarix_reader_stopped_sector_size(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetStoppedSectorSize() : -1;
}

void quendarix_reader_stop_position(const quendarix_reader* reader, int* track, int* c, int* h,
                                    int* r, int* n) {
    // Fetched once, so all five values belong to the same stop. Without a reader each of them is
    // -1.
    const quendarix::SectorPosition at = reader != nullptr
                                             ? reader->reader.GetStopPosition()
                                             : quendarix::SectorPosition{-1, -1, -1, -1, -1};
    // Pointers and values are paired by index, so both arrays must keep the same order and match
    // the loop's bound. A caller who wants only the track and r passes null for the rest; slots 0
    // and 3 are written and the others skipped.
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

int quendarix_reader_first_flagged(const quendarix_reader* reader, int* track, int* c, int* h,
                                   int* r, int* n, int* status) {
    // With nothing flagged the outputs are left as they were, so the return value has to be tested
    // before they are read.
    if (reader == nullptr || reader->reader.GetFlaggedSectorCount() == 0) {
        return 0;
    }
    const quendarix::FlaggedSector& first = reader->reader.GetFirstFlaggedSector();
    int* const out[] = {track, c, h, r, n, status};
    const int values[] = {first.track, first.c, first.h,
                          first.r,     first.n, static_cast<int>(first.status)};
    // Six slots, one more than for a stop position, because the status is reported along with the
    // five position values.
    for (int i = 0; i < 6; ++i) {
        if (out[i] != nullptr) {
            *out[i] = values[i];
        }
    }
    return 1;
}

long long quendarix_reader_current_image_size(quendarix_reader* reader) {
    return reader != nullptr ? static_cast<long long>(reader->reader.GetCurrentImageSize()) : -1;
}

int quendarix_reader_read_error(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.GetReadError() : 0;
}

// The caller states how large its struct is and gets back how many bytes were filled. This lets a
// caller whose quendarix_read_result is shorter or longer than the library's still use the call.
int quendarix_reader_result(const quendarix_reader* reader, quendarix_read_result* out,
                            size_t out_size) {
    if (reader == nullptr || out == nullptr) {
        return 0;
    }
    const quendarix::ReadResult result = reader->reader.GetReadResult();
    // Flattens the nested position and flagged sector into single fields, by position. Since a
    // shorter caller receives only the leading bytes, a new field has to go at the end; inserting
    // one earlier would shift the meaning of all that follow.
    const quendarix_read_result filled{static_cast<int>(result.stop),
                                       result.storedSize,
                                       result.position.track,
                                       result.position.c,
                                       result.position.h,
                                       result.position.r,
                                       result.position.n,
                                       result.partialBytes,
                                       result.flaggedCount,
                                       result.firstFlagged.track,
                                       result.firstFlagged.c,
                                       result.firstFlagged.h,
                                       result.firstFlagged.r,
                                       result.firstFlagged.n,
                                       static_cast<int>(result.firstFlagged.status),
                                       result.readError};
    // Takes the smaller of the two sizes, so the copy neither writes past the caller's struct nor
    // reads past this one. If the struct here were 64 bytes, an out_size of 40 would copy 40,
    // while 100 would copy 64 and leave the caller's last 36 bytes untouched.
    const size_t size = out_size < sizeof filled ? out_size : sizeof filled;
    std::memcpy(out, &filled, size);
    return static_cast<int>(size);
}

// Gives a text of its own for a null handle, so the caller can print the result without testing
// the handle first.
const char* quendarix_reader_message(const quendarix_reader* reader) {
    return reader != nullptr ? reader->reader.DescribeLastCall() : "no reader";
}

void quendarix_reader_next_in_run(const quendarix_reader* reader, int* track, int* c, int* h,
                                  int* r, int* n) {
    // The five values are input as well as output, so none may be left out here, unlike in
    // quendarix_reader_stop_position. If any pointer is null, nothing is changed.
    if (reader == nullptr || track == nullptr || c == nullptr || h == nullptr || r == nullptr ||
        n == nullptr) {
        return;
    }
    // The next position is worked out completely from the old values before any of them is
    // overwritten.
    const quendarix::SectorPosition next =
        reader->reader.NextInRun(quendarix::SectorPosition{*track, *c, *h, *r, *n});
    *track = next.track;
    *c = next.c;
    *h = next.h;
    *r = next.r;
    *n = next.n;
}

// Values outside the enumerations are unknown: they are not narrowed into
// them.
const char* quendarix_describe_stop(int stop) {
    // The range is checked before the cast, so only listed values become a ReadStop. LastStop
    // itself is accepted, while -1 and LastStop + 1 get the fixed text.
    return stop >= 0 && stop <= LastStop
               ? quendarix::DescribeReadStop(static_cast<quendarix::ReadStop>(stop))
               : "unknown stop";
}

const char* quendarix_describe_disk_problem(int problem) {
    return problem >= 0 && problem <= LastDiskProblem
               ? quendarix::DescribeDiskProblem(static_cast<quendarix::DiskProblem>(problem))
               : "unknown problem";
}

// The bound is that of a byte, not a last enumerator, so a status without a name still reaches
// DescribeSectorStatus, which chooses the text for it.
const char* quendarix_describe_sector_status(int status) {
    return status >= 0 && status <= 0xFF
               ? quendarix::DescribeSectorStatus(static_cast<quendarix::SectorStatus>(status))
               : "unknown";
}

// DescribeMediaType takes the int as it is, so there is no narrowing to guard against and no range
// test.
const char* quendarix_describe_media_type(int mediaType) {
    return quendarix::DescribeMediaType(mediaType);
}

const char* quendarix_describe_density(int density) {
    // The test has to come before the cast to a byte: 256 would otherwise wrap to 0 and be
    // described as the density that 0 stands for.
    return density >= 0 && density <= 0xFF
               ? quendarix::DescribeDensity(static_cast<std::uint8_t>(density))
               : "unknown";
}

const char* quendarix_version(void) {
    return quendarix::LibraryVersion();
}

int quendarix_version_number(void) {
    return quendarix::LibraryVersionNumber();
}

}  // extern "C"

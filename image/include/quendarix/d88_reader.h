// D88Reader: finds the disks in a D88 image file and reads sectors of the
// selected disk by their ID (C, H, R, N), singly or as runs across tracks.
//
// The reader has a fixed size (96 KiB, its state held in storage it reserves
// inside itself: ReservedStateSize), allocates nothing of its own, never throws and never prints:
// it answers with false or with a byte count, and keeps the system error of a read that failed for
// the caller to name. It keeps the selected disk's header data, a window of up to 32 KiB of the
// file and where the first 16 records of each track (of up to 16 KiB) it has searched lie (so that
// a sector found before is read with one read of its data, in any order), which stay valid between
// calls on the selected disk and are dropped by Open, SelectDisk and closing: a file changed under
// an open reader may be seen as it was until then.
//
// Stack: no call needs more than about 4.5 KiB of stack (CI checks 8 KiB).
// Threads: a reader is used by one thread at a time; any number of readers,
// in any threads, may read the same file. A reader can be moved, not
// copied; a moved-from reader is closed.
#ifndef QUENDARIX_D88_READER_H
#define QUENDARIX_D88_READER_H

#include <cstddef>
#include <cstdint>

#include <quendarix/d88_layout.h>
#include <quendarix/export.h>
#include <quendarix/file_identity.h>

namespace quendarix {

// Where one sector of a run lies: its track index and its ID.
struct SectorPosition {
    int track;
    int c;
    int h;
    int r;
    int n;
};

// One sector record of a track as its header stores it.
struct SectorRecord {
    std::uint8_t c;
    std::uint8_t h;
    std::uint8_t r;
    std::uint8_t n;
    // The header's count of sectors in the track.
    int sectorCount;
    // DoubleDensity or SingleDensity (or another value, as stored).
    std::uint8_t density;
    // DeletedDataMark when the sector was written with a deleted-data mark.
    std::uint8_t deletedMark;
    SectorStatus status;
    // The stored data size, the bytes that follow the header.
    int dataSize;
    // The file offset of the record's header.
    std::int64_t headerOffset;
};

// How the last call that selects or reads ended: SelectDisk, ReadSector,
// ReadSectors, ReadRecord and the listings (ReadSectorIds, ReadSectorRecords,
// VisitSectorRecords, CountSectorRecords); closing sets NoDisk.
// DescribeReadStop gives each one's words. New values are added at the end.
enum class ReadStop : std::uint8_t {
    // Every byte asked for was read (SelectDisk: the disk was loaded).
    Complete,
    // No file is open or no disk is selected.
    NoDisk,
    // maxLength or length not positive, an n outside 0 to 23 (ReadSectors),
    // a negative record index (ReadRecord, a listing's first), or a null
    // buffer with a positive size.
    BadArgument,
    // The track index is outside 0 to 163, or the track is absent.
    TrackAbsent,
    // No record of the track carries the sector's ID (ReadRecord: the track
    // holds fewer records than the index).
    NotFound,
    // The sector holds fewer data bytes than were asked for and than its
    // size code's nominal length (128 << N): a run's chunk, or ReadSector's
    // maxLength. GetStoppedSectorSize gives its stored size.
    StoredShort,
    // The walk or the sector's data was cut short by the end of the selected
    // disk (its offset plus its size) or of the file; after a listing, the
    // walk or the last record's data was.
    EndOfFile,
    // The system failed to read the file (GetReadError names the error).
    ReadError,
    // SelectDisk: the index is not that of a disk the file holds.
    NoSuchDisk,
};

// Words for a stop, for messages: "the track is absent", "the sector holds
// fewer bytes than its length", ... Never null; a value this library does
// not know gives "unknown stop".
[[nodiscard]] QUENDARIX_EXPORT const char* DescribeReadStop(ReadStop stop) noexcept;

// What CheckDisk finds implausible in the selected disk's header: a file
// that is not a D88 image (a text, a program, /dev/zero) still opens, since
// any 688 bytes read as a disk header, but its header tells on it. Reading
// is not changed by it. New values are added at the end.
enum class DiskProblem : std::uint8_t {
    // Nothing implausible. (Not "None": X11 defines that as a macro.)
    Plausible,
    // No file is open or no disk is selected.
    NoDisk,
    // The disk size field is 0: the next disk would start at the same place.
    SizeZero,
    // The disk size is smaller than a disk header (or negative).
    SizeBelowHeader,
    // The disk reaches beyond the end of the file.
    SizeBeyondFile,
    // A track table entry is negative or beyond the disk size.
    TrackOutsideDisk,
    // A track table entry points into the disk's name or size fields.
    TrackInHeader,
};

// The first implausibility of a disk header, and the track whose entry it
// is (-1 for the others).
struct DiskCheck {
    DiskProblem problem;
    int track;
};

// Words for a problem, as said of the disk: "its size field is 0", ...
// Never null; a value this library does not know gives "unknown problem".
[[nodiscard]] QUENDARIX_EXPORT const char* DescribeDiskProblem(DiskProblem problem) noexcept;

// Words for the values a disk header and a sector header store, for
// listings and messages: a status as "normal", "deleted data", "ID CRC
// error", "data CRC error", "no address mark" or "no data mark"; a media
// type as "2D", "2DD", "2HD", "1D" (0x30) or "1DD" (0x40); a density as
// "double" or "single". Any other value is "unknown (0xNN)" with its two
// hex digits; a media type outside 0 to 255 (GetMediaType's -1) is
// "unknown". Never null; the texts stay valid for the program's life.
[[nodiscard]] QUENDARIX_EXPORT const char* DescribeSectorStatus(SectorStatus status) noexcept;
[[nodiscard]] QUENDARIX_EXPORT const char* DescribeMediaType(int mediaType) noexcept;
[[nodiscard]] QUENDARIX_EXPORT const char* DescribeDensity(std::uint8_t density) noexcept;

// The version of the library that is loaded (which may be newer than the
// headers a program was built with, <quendarix/version.h>): its text, such
// as "4.0.0", and one comparable number, major * 10000 + minor * 100 + patch
// (QUENDARIX_VERSION_NUMBER in version.h).
[[nodiscard]] QUENDARIX_EXPORT const char* LibraryVersion() noexcept;
[[nodiscard]] QUENDARIX_EXPORT int LibraryVersionNumber() noexcept;

// A sector whose data a read copied while its header records a flagged
// status (see IsFlaggedStatus): where it lies, its ID and that status.
struct FlaggedSector {
    int track;
    int c;
    int h;
    int r;
    int n;
    SectorStatus status;
};

// How the last call that selects or reads ended, in one value: what
// GetReadStop, GetStoppedSectorSize, GetStopPosition, GetPartialSectorBytes,
// GetFlaggedSectorCount, GetFirstFlaggedSector and GetReadError give one by
// one (GetReadResult).
struct ReadResult {
    ReadStop stop;
    int storedSize;
    SectorPosition position;
    int partialBytes;
    int flaggedCount;
    FlaggedSector firstFlagged;
    int readError;
};

// Called by VisitSectorRecords for each record in turn; returning false ends
// the walk there.
using RecordVisitor = bool (*)(void* context, const SectorRecord& record);

// Called by VisitContent with each piece of a disk's canonical content in
// turn; returning false ends the visit there.
using ContentVisitor = bool (*)(void* context, const std::uint8_t* bytes, std::size_t size);

// The longest text DescribeLastCall gives, its NUL included, and the most of
// an opened path it keeps.
constexpr int MaxCallDescription = 512;
constexpr int MaxDescribedPath = 256;

// Every public operation below but Open(nullptr) is exported from a shared
// build; nothing of the state is: it is defined inside the library only.
//
// States: closed (a new reader, after Close, Open(nullptr), a failed Open or
// being moved from), open with no disk selected (after Open or a failed
// SelectDisk), and a disk selected. The getters say what each gives in each.
class D88Reader {
public:
    QUENDARIX_EXPORT D88Reader() noexcept;
    QUENDARIX_EXPORT ~D88Reader() noexcept;
    D88Reader(const D88Reader&) = delete;
    D88Reader& operator=(const D88Reader&) = delete;
    // Moving takes the file, the disks and the selection over; the reader
    // moved from is closed. A reader that is moved to closes its own file
    // first.
    QUENDARIX_EXPORT D88Reader(D88Reader&& other) noexcept;
    QUENDARIX_EXPORT D88Reader& operator=(D88Reader&& other) noexcept;

    // Opens the image at path and finds the disks in it. Regular files, block
    // devices and character devices that read by position (/dev/null, /dev/zero)
    // open; a FIFO, socket, terminal or directory is refused at once, without
    // blocking. An open file is closed first. On success it sets only the disk
    // count and the disks' offsets, and selects no disk: reads return 0 until
    // SelectDisk, while GetMediaType and GetDiskName still tell the disk
    // selected before. Any file of a disk header's size opens: CheckDisk
    // tells whether a selected disk looks like one. A read error on the
    // header of a disk after the first ends the scan there: the disks before
    // it count, Open returns true and GetReadError names the error. A disk
    // whose size field is below a header's size (0 included) is the last:
    // the next disk would start inside its header. A file shorter than a
    // disk header opens with no disk. Returns false when the file cannot be
    // opened, is not readable by position, or a read of its first bytes
    // fails (GetReadError says why); the reader is then closed and every
    // other field keeps its value.
    //
    // A null path closes the reader, as Close does, and returns true.
    [[nodiscard]] QUENDARIX_EXPORT bool Open(const char* path) noexcept;
#ifdef _WIN32
    // The same for a path in UTF-16, so that any file name opens on Windows.
    [[nodiscard]] QUENDARIX_EXPORT bool Open(const wchar_t* path) noexcept;
    // Open(nullptr) closes, as with either kind of path.
    [[nodiscard]] bool Open(std::nullptr_t) noexcept {
        return Open(static_cast<const char*>(nullptr));
    }
#endif
    // Opens the size bytes at data as an image file, as Open opens a file,
    // with the same rules, bounds and results (offsets beyond 2^31 - 1 are
    // never read, as in a file). The bytes are not copied: they must stay
    // valid and unchanged until the reader is closed, opens another image,
    // is moved from or is destroyed. Null data with a size of 0 is an empty
    // image; null data with another size returns false (GetReadError gives
    // EINVAL), and the reader is then closed. GetFileIdentity gives kind
    // Memory, named by the address.
    [[nodiscard]] QUENDARIX_EXPORT bool OpenMemory(const void* data, std::size_t size) noexcept;

    // Closes the image: the disk count becomes 0, the media type -1, and no
    // disk is selected; the selected disk's name stays, and the sector range.
    // Returns false when the system reported an error on closing
    // (GetReadError names it; 0 otherwise). Closing a closed reader returns
    // true. GetReadStop is NoDisk afterwards.
    QUENDARIX_EXPORT bool Close() noexcept;
    // Whether an image is open (a file or a memory block).
    QUENDARIX_EXPORT bool IsOpen() const noexcept;

    // Loads the header of disk index (counted from 0). Clears the selection
    // first (index -1, media type -1, size 0, empty name; the track table
    // stays, but no read runs without a selected disk); returns false when no
    // file is open (nothing changes), the index is out of range or the header
    // cannot be read. GetReadStop then says which: NoDisk (no file open),
    // NoSuchDisk, EndOfFile (the file shrank since Open) or ReadError
    // (GetReadError names the error); Complete after a success.
    [[nodiscard]] QUENDARIX_EXPORT bool SelectDisk(int index) noexcept;

    // R of the first and the last sector of every track, for ReadSectors;
    // 1 and 16 in a new reader. No checks: the range survives Open,
    // SelectDisk and closing. A run moves to the next track only after R
    // equals `last`, and then starts it at `first`. So with a reversed range
    // (first > last), R keeps rising on the run's first track until a sector
    // is missing; a run that starts at R = last moves on once, to R = first
    // of the next track, and keeps rising there. A run that starts beyond
    // `last` keeps rising on its first track.
    QUENDARIX_EXPORT void SetSectorRange(int first, int last) noexcept;

    // Whether the disks selected from now on reach as far as the file holds
    // from their header, whatever their size field says (a field of 0,
    // below a header or with its top bit set, as some tools write it):
    // every rule that the size decides (which tracks are present, where a
    // walk or a read ends) then takes that extent; GetDiskSizeField and
    // CheckDisk still tell the field as stored. Off in a new reader; like
    // the sector range it survives Open, SelectDisk and closing, and takes
    // effect at the next SelectDisk. Where the file's size is unknown (a
    // character device), the field is taken. Since 6.1.
    QUENDARIX_EXPORT void SetIgnoreSizeField(bool ignore) noexcept;

    // Disks found by the last successful Open; 0 when closed (after a failed
    // Open too).
    QUENDARIX_EXPORT int GetDiskCount() const noexcept;
    // Index of the selected disk; -1 when none is selected (closed, after
    // Open, or after a failed SelectDisk).
    QUENDARIX_EXPORT int GetDiskIndex() const noexcept;
    // Name of the disk selected last, at most 16 bytes; empty in a new reader
    // and after a failed SelectDisk. Open, a failed Open and closing leave it
    // as it was. The pointer stays valid as long as the reader exists (and
    // moves with it); the text changes with the next SelectDisk.
    QUENDARIX_EXPORT const char* GetDiskName() const noexcept;
    // Media type byte of the disk selected last, 0 to 255; -1 in a new
    // reader, after closing and after a failed SelectDisk. Open and a failed
    // Open leave it as it was.
    QUENDARIX_EXPORT int GetMediaType() const noexcept;
    // The selected disk's size as its header gives it, as the reader's
    // rules compare it (a field with its top bit set is negative, below a
    // header); with SetIgnoreSizeField, the extent the file holds from the
    // disk's header; 0 when no disk is selected.
    QUENDARIX_EXPORT int GetDiskSize() const noexcept;
    // The same field as the format stores it, an unsigned 32-bit value, for
    // reports: 0xFFFFFFF0 is 4294967280, not -16. 0 when no disk is
    // selected. Since 6.1.
    QUENDARIX_EXPORT std::uint32_t GetDiskSizeField() const noexcept;
    // The write-protect byte of the selected disk (WriteProtected when the
    // disk is write-protected); -1 when none is selected.
    QUENDARIX_EXPORT int GetWriteProtect() const noexcept;
    // The file offset of the selected disk's header; -1 when none is selected.
    QUENDARIX_EXPORT int GetDiskOffset() const noexcept;
    // The track table entry of track `track` of the selected disk, as stored
    // (an offset from the disk's header; 0 marks an absent track, and a
    // damaged table may hold any value); 0 when no disk is selected or the
    // index is outside 0 to 163.
    QUENDARIX_EXPORT std::int32_t GetTrackOffset(int track) const noexcept;
    // Whether the track's entry names a track of the selected disk: positive
    // and not beyond the disk size. A present track may still hold no usable
    // record (its first header's sector count is 0): CountSectorRecords is
    // then 0.
    QUENDARIX_EXPORT bool IsTrackPresent(int track) const noexcept;

    // The first implausibility of the selected disk's header, or Plausible: the
    // size field 0, below a header or beyond the end of the file (when its
    // size is known: not for a character device), a track table entry
    // negative, beyond the disk size, or inside the header's first fields.
    // A table of 160 entries, whose first track starts at 0x2A0, is taken
    // as such: the entries that its tracks overlap are not looked at. NoDisk
    // when none is selected. Reads nothing.
    QUENDARIX_EXPORT DiskCheck CheckDisk() const noexcept;

    // The system error (an errno value) of the read that failed in the last
    // request that read the file, 0 when none failed: a result that falls
    // short because the disk under the image failed, not because the image
    // lacks something. Open clears it before it opens (after a failed Open it
    // says why), closing clears it before it closes, and every request on an
    // open file with a selected disk clears it; reads while no disk is
    // selected keep it, so that it still names the failure of the Open or
    // SelectDisk that left none.
    QUENDARIX_EXPORT int GetReadError() const noexcept;

    // Identity of the open image file (kind Absent when closed), to tell
    // whether some other name is this file.
    QUENDARIX_EXPORT const FileIdentity& GetFileIdentity() const noexcept;

    // The image file's size in bytes when it was opened (a memory image's
    // size); -1 when closed or when the system cannot tell (a character
    // device).
    QUENDARIX_EXPORT std::int64_t GetImageSize() const noexcept;

    // The image file's size now, asked through the file the reader holds
    // open (never its path again): a caller that compares files with the
    // image can tell that it grew or shrank since the open. A memory
    // image's size; -1 when closed, when the system cannot tell (a
    // character device, as at the open), or when asking fails (GetReadError
    // then names the error). The selection, the stop and the window onto
    // the file stay as they were.
    [[nodiscard]] QUENDARIX_EXPORT std::int64_t GetCurrentImageSize() noexcept;

    // Copies up to count bytes of the open image file at offset into buffer,
    // whatever they hold: the file's own bytes, read through the file the
    // reader holds open (never its path again), so that a caller can tell
    // whether another file holds the same bytes. Returns the number copied,
    // short only at the end of the file or when the system fails after part
    // of them, or -1 when no file is open, offset or count is negative, buffer
    // is null with a positive count, or the system fails before any byte
    // (GetReadError then names the error). The selection, the stop and the
    // window onto the file stay as they were.
    [[nodiscard]] QUENDARIX_EXPORT int ReadImageBytes(std::int64_t offset, std::uint8_t* buffer,
                                                      int count) noexcept;

    // Copies at most maxLength bytes of the sector with ID (c, h, r, n) on
    // track `track` of the selected disk into buffer, which must hold
    // maxLength bytes (null with a positive maxLength: BadArgument, 0).
    // The sector is the first record, in stored order, that carries all four
    // ID values; a track is present when its table entry is positive and
    // not beyond the disk size. C, H, R and N are compared as the bytes
    // 0 to 255 (any N of them, unlike ReadSectors); a value outside never
    // matches. The walk ends at a header whose sector count is 0, after the
    // header whose count marks it as the last, and at the end of the selected
    // disk or of the file: no header or data byte beyond either is read.
    // Returns the number of bytes copied, the stored data size or maxLength
    // if smaller; 0 when the sector is not found, its data size is 0, or
    // maxLength is not positive. A sector whose data is cut short by the end
    // of the file yields only the bytes really there. GetReadStop says why
    // fewer than maxLength bytes came: StoredShort when the sector stores
    // fewer than maxLength and than its nominal length (128 << n, for any n).
    [[nodiscard]] QUENDARIX_EXPORT int ReadSector(int track, int c, int h, int r, int n,
                                                  std::uint8_t* buffer, int maxLength) noexcept;

    // Reads `length` bytes as a run of sectors in chunks of 128 << n bytes,
    // one chunk per sector, starting with the sector (c, h, r, n) on track
    // `track` and moving on as NextInRun describes. Returns the number of
    // bytes of the chunks that were read in full; it stops at the first
    // sector that is missing or shorter than its chunk, and the bytes that
    // such a short sector did deliver are in buffer after the counted part
    // (GetPartialSectorBytes counts them). GetStopPosition names the sector
    // it stopped at. buffer must hold length bytes (null: BadArgument, 0). An n outside 0 to 23
    // (whose chunk would not be a positive length of at most 2^30) or a
    // length that is not positive returns 0 and reads nothing.
    [[nodiscard]] QUENDARIX_EXPORT int ReadSectors(int track, int c, int h, int r, int n,
                                                   std::uint8_t* buffer, int length) noexcept;

    // Copies at most maxLength bytes of the data of the index-th record
    // (counted from 0, in stored order) of track `track`, whatever its ID:
    // every record a walk reaches can be read, the second of two records of
    // one ID too. The walk is ReadSectorRecords'. Returns the bytes copied,
    // with GetReadStop as after ReadSector (NotFound when the track holds
    // fewer records; BadArgument for a negative index or a maxLength that is
    // not positive). GetStopPosition gives the track and the record's ID.
    [[nodiscard]] QUENDARIX_EXPORT int ReadRecord(int track, int index, std::uint8_t* buffer,
                                                  int maxLength) noexcept;

    // Lists the sector IDs of track `track` of the selected disk in stored
    // order: 4 bytes per record walked (C, H, R, N as stored), as many whole
    // entries as fit in length bytes (buffer must hold them), no count and
    // no terminator. Returns the
    // number of bytes written, a multiple of 4; nothing past them is touched.
    // The listing walks the track as ReadSector does, so it names exactly the
    // records ReadSector can reach: a header whose sector count is 0 ends it
    // unlisted (ReadSector finds nothing there or beyond), as does a header
    // cut short by the end of the file; it ends after the header whose count
    // marks it as the last of the track. Returns 0 for no open file, no
    // selected disk, a track index outside 0 to 163, an absent track and a
    // null buffer with a positive length. GetReadStop says how the listing
    // ended, as for every listing: Complete when the walk reached its end
    // or the buffer filled, EndOfFile when the walk or the last listed
    // record's data was cut by the end of the disk or the file (so that
    // record stores fewer bytes than its header says: GetStoredDataSize),
    // ReadError, TrackAbsent, NoDisk or BadArgument.
    [[nodiscard]] QUENDARIX_EXPORT int ReadSectorIds(int track, std::uint8_t* buffer,
                                                     int length) noexcept;

    // Describes the records of track `track` of the selected disk in stored
    // order, one SectorRecord each, at most `capacity` of them. It walks the
    // track as ReadSectorIds does, under the same conditions and with the
    // same rules for damaged headers, and returns the number of records
    // written (0 in the same cases); nothing past them is touched.
    // CountSectorRecords tells how many there are in all.
    [[nodiscard]] QUENDARIX_EXPORT int ReadSectorRecords(int track, SectorRecord* records,
                                                         int capacity) noexcept;
    // The same from the first-th record on (counted from 0), for reading a
    // long track page by page: at most capacity records, the number written
    // returned; 0 also when first is negative or not below the count. Each
    // call walks the track from its start to `first` (the headers only):
    // to see every record of a long track, VisitSectorRecords walks it once.
    [[nodiscard]] QUENDARIX_EXPORT int ReadSectorRecords(int track, int first,
                                                         SectorRecord* records,
                                                         int capacity) noexcept;

    // Walks track `track` once, in stored order, and calls visit(context,
    // record) for each record from the first-th on, until visit returns
    // false or the walk ends: the whole listing of a track of any length in
    // one walk, without a buffer. Returns the number of records visited
    // (0 in the cases ReadSectorRecords gives 0, and for a null visit).
    [[nodiscard]] QUENDARIX_EXPORT int VisitSectorRecords(int track, int first, RecordVisitor visit,
                                                          void* context) noexcept;

    // How many of a record's data bytes the image stores: its data size, or
    // fewer where the end of the selected disk or of the file cuts them (0
    // when they lie wholly beyond). A record as a listing of the selected
    // disk described it; -1 when no disk is selected.
    [[nodiscard]] QUENDARIX_EXPORT int GetStoredDataSize(const SectorRecord& record) const noexcept;

    // The number of records a walk of the track reaches (what
    // ReadSectorRecords lists with room enough; at most 65535); 0 in the
    // same cases, and for a present track whose first header's sector count
    // is 0.
    [[nodiscard]] QUENDARIX_EXPORT int CountSectorRecords(int track) noexcept;

    // How the last call that selects or reads ended (see ReadStop; a run
    // stops at the sector after its counted chunks). With
    // StoredShort and EndOfFile, GetStoppedSectorSize gives the data size
    // that sector's header stores; -1 otherwise.
    QUENDARIX_EXPORT ReadStop GetReadStop() const noexcept;
    QUENDARIX_EXPORT int GetStoppedSectorSize() const noexcept;
    // Where the last ReadSector, ReadSectors or ReadRecord call stopped: the
    // sector asked for (ReadSector), the first sector of the run that was not
    // counted, the one after the last after a complete run (ReadSectors), or
    // the track and the record's ID (ReadRecord; C, H, R and N -1 when the
    // record was not reached), also when the call was refused. All -1 in a
    // new reader.
    QUENDARIX_EXPORT SectorPosition GetStopPosition() const noexcept;
    // The bytes of the sector a run stopped at that were copied into the
    // buffer after the counted part (a sector stored short, or cut by the end
    // of the file or a read error); 0 after a complete run, and after
    // ReadSector and ReadRecord, whose result counts every byte copied.
    QUENDARIX_EXPORT int GetPartialSectorBytes() const noexcept;

    // How many sectors whose data the last ReadSector, ReadSectors or
    // ReadRecord call copied (the short sector that ends a run included)
    // have a flagged status; 0 when none. Knowing it costs no read: the
    // headers were walked anyway.
    QUENDARIX_EXPORT int GetFlaggedSectorCount() const noexcept;
    // The first of them in the order they were read; meaningful while
    // GetFlaggedSectorCount is positive.
    QUENDARIX_EXPORT const FlaggedSector& GetFirstFlaggedSector() const noexcept;

    // The sector that follows `position` in a run: R rises up to the last
    // sector of the range; after it the run goes to the first sector of the
    // next track index, with the head going 0, 1, 0, 1 and the cylinder
    // rising when the head goes back to 0.
    QUENDARIX_EXPORT SectorPosition NextInRun(const SectorPosition& position) const noexcept;

    // Hands the selected disk's content, in the canonical form doc/hash.md
    // defines, to visit(context, bytes, size) piece by piece: the media
    // byte; for each present track in index order its index and record
    // count (2 bytes each, little-endian), then its records in stored order
    // (C, H, R, N, density, deleted-data mark, status, 1 byte each; the data
    // size actually stored, 2 bytes; the data). What a tool writes around
    // the content (the name, the write-protect byte, reserved bytes, the
    // table's size and where tracks lie) is left out, so that two dumps of
    // one disk give the same bytes. Computes no digest. Returns true when
    // every piece was given; false when no disk is selected (NoDisk), visit
    // is null (BadArgument), reading failed (ReadError, GetReadError), or
    // visit returned false (Complete). Since 6.1.
    [[nodiscard]] QUENDARIX_EXPORT bool VisitContent(ContentVisitor visit, void* context) noexcept;

    // The getters above that tell how the last call ended, taken together:
    // the stop, the stopping sector's stored size, the stop position, the
    // partial bytes, the flagged sectors' count and the first of them, and
    // the read error, each as its getter gives it.
    [[nodiscard]] QUENDARIX_EXPORT ReadResult GetReadResult() const noexcept;

    // Words for what the last call did or why it failed, as sqlite3_errmsg
    // gives them: "opened /x.d88: 2 disks", "cannot open /x.d88: No such file
    // or directory", "sector C=1 H=0 R=9 N=1 of track 2: the track holds no
    // such sector", the system's error text included where a read failed.
    // Never null, at most MaxCallDescription bytes with its NUL; valid until
    // the next call on the reader. A new reader says "no call yet". The last
    // call is any call that opens, closes, selects or reads; the getters do
    // not count. A path in it is UTF-8 on Windows whichever Open took it
    // (a narrow path is read in the ANSI code page, as CreateFileA reads
    // it); elsewhere its bytes as given.
    [[nodiscard]] QUENDARIX_EXPORT const char* DescribeLastCall() const noexcept;

    // The storage the reader's state lives in, inside the object: the
    // object is exactly this large (sizeof(D88Reader) is 98,304 bytes), so
    // a caller that holds a reader as an automatic object gives it that much
    // stack. The state takes about 74 KiB of it today; the rest is room for
    // it to grow without a change of the object's size. The library checks
    // at its build that the state fits; one that outgrew the storage would
    // need a new major version, deliberately.
    static constexpr std::size_t ReservedStateSize = 96 * 1024;
    static constexpr std::size_t ReservedStateAlignment = 16;

private:
    alignas(ReservedStateAlignment) unsigned char state[ReservedStateSize];
};

}  // namespace quendarix

#endif  // QUENDARIX_D88_READER_H

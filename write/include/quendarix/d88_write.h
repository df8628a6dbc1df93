// d88write: a D88 image held as disks, tracks and records that can be
// changed and saved as a new image. Loading keeps every byte of a plausible
// image (the header's reserved bytes, every record header byte, data of any
// stored size, bytes between tracks and after the last disk), so that saving
// an unchanged image gives it back byte for byte; every table entry and disk
// size is recomputed from where the saver puts the tracks, so a record that
// grows moves what follows it instead of overwriting it.
//
// No function throws; each says how it ended with a Status. Nothing is
// printed, and nothing is written but memory: a program puts the saved
// bytes in place.
#ifndef QUENDARIX_D88_WRITE_H
#define QUENDARIX_D88_WRITE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <quendarix/d88_layout.h>
#include <quendarix/d88_reader.h>

namespace quendarix {
namespace d88write {

enum class Status : std::uint8_t {
    Ok,
    // An argument out of range: a disk, track or record index, a size code,
    // a sector count, a name longer than 16 bytes.
    BadArgument,
    // Load: a disk is not plausible (LoadReport::refusal says why).
    NotPlausible,
    // Load: the image could not be read (LoadReport::readError).
    ReadFailed,
    OutOfMemory,
    // Save: a disk would exceed 2^31 - 1 bytes, a track 65535 records or a
    // record 65535 bytes; Load: the file is larger than 2^31 bytes; a disk
    // added to an image that holds 64 (the most a reader takes).
    TooLarge,
    // SetRecordData: the data's size is not the record's stored size and
    // resizing was not asked for.
    SizeMismatch,
    // Save: a record's data size field disagrees with its data (a record
    // whose fields were set by hand).
    Inconsistent,
    // A geometry or file system the library does not make.
    NotSupported,
};

// Words for a status: "done", "an argument is out of range", ... Never null.
const char* DescribeStatus(Status status) noexcept;

// A stretch of an image's store: the bytes of a record's data, a gap.
struct Stretch {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// One sector record: every byte of its 16-byte header as stored, and its
// data as stored (more or fewer bytes than 128 << N).
struct Record {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 0;
    std::uint8_t n = 0;
    std::uint16_t sectorCount = 0;
    std::uint8_t density = DoubleDensity;
    std::uint8_t deletedMark = 0;
    std::uint8_t status = 0;
    std::array<std::uint8_t, 5> reserved{};
    // The header's data size field; Save requires it to equal data.size.
    std::uint16_t dataSizeField = 0;
    Stretch data;
};

struct Track {
    bool present = false;
    // The table entry it had when loaded, which keeps the stored order of
    // the tracks when saving; -1 for a track made since, saved after the
    // loaded ones in index order.
    std::int64_t storedAt = -1;
    std::vector<Record> records;
    // Bytes stored after its last record, up to the next track or the end
    // of the disk (a header whose sector count is 0, records past the count,
    // padding).
    Stretch after;
};

// Bytes 0x10 to 0x19 of the disk header: the name's terminator and the
// reserved bytes.
constexpr int HeaderReservedOffset = 0x10;
constexpr int HeaderReservedSize = WriteProtectOffset - HeaderReservedOffset;

struct Disk {
    std::array<std::uint8_t, DiskNameSize> name{};
    std::array<std::uint8_t, HeaderReservedSize> reserved{};
    std::uint8_t writeProtect = 0;
    std::uint8_t media = 0;
    // Entries of the track table as stored: 164, or fewer where the first
    // track starts inside a 164-entry table (160 in images of some tools).
    // Save writes 164 once a track at or beyond it is present.
    int tableEntries = MaxTracks;
    // The size field it had when loaded (Save computes the new one).
    std::uint32_t loadedSize = 0;
    // Bytes after the table, before the first track (or the end of a disk
    // without tracks).
    Stretch lead;
    std::array<Track, MaxTracks> tracks;
};

struct Image {
    // Every byte the image's parts refer to: the loaded file, then the data
    // that edits added.
    std::vector<std::uint8_t> store;
    std::vector<Disk> disks;
    // Bytes after the last disk (a 65th disk included).
    Stretch trailing;

    const std::uint8_t* At(const Stretch& stretch) const noexcept {
        return store.data() + stretch.offset;
    }
};

// Why a disk was not loaded as plausible, or what a forced load left out or
// mended.
enum class Finding : std::uint8_t {
    // The disk header is implausible (header says how; track the entry).
    Header,
    // Track `track` reaches into track `other`, which starts before its end
    // (tracks sharing records included).
    TracksOverlap,
    // Record `record` of track `track` stores fewer data bytes than its
    // header says (`bytes` of them): the disk or the file ends first.
    RecordCut,
    // Forced: the bytes between `track`'s end and the next track, `bytes`
    // long, are not kept, since track `track` reached beyond them.
    GapLeftOut,
    // Forced: track `track`'s entry lies outside the disk (or beyond what
    // the file holds of it, or inside its header); the track is left out.
    TrackLeftOut,
    // Forced: the sector count of every record of track `track` is set to
    // its `bytes` records, since what ended its walk is not kept after it.
    CountsSet,
};

struct LoadFinding {
    int disk = -1;
    Finding finding = Finding::Header;
    DiskProblem header = DiskProblem::Plausible;
    int track = -1;
    int other = -1;
    int record = -1;
    std::int64_t bytes = 0;
};

// Words for a finding, as said of its disk: "tracks 3 and 4 overlap", ...
// Written into text (at most size bytes with the NUL); returns text.
const char* DescribeFinding(const LoadFinding& finding, char* text, std::size_t size) noexcept;

struct LoadOptions {
    // Take what the reader's walk finds in disks that are not plausible:
    // every readable record kept, each left-out or mended part a finding.
    bool force = false;
};

struct LoadReport {
    // The first reason a disk is not plausible (after NotPlausible).
    LoadFinding refusal;
    // What a forced load mended or left out, in disk order.
    std::vector<LoadFinding> findings;
    // The system error of a failed read (after ReadFailed).
    int readError = 0;
};

// Loads every disk of the image the reader holds open, reading its file
// once through the reader (ReadImageBytes) and walking it as the reader
// does. The reader's selection and sector range are left as they were.
Status Load(D88Reader& source, const LoadOptions& options, Image& image,
            LoadReport& report) noexcept;
// The same for an image in memory, which is copied.
Status LoadBytes(const std::uint8_t* data, std::size_t size, const LoadOptions& options,
                 Image& image, LoadReport& report) noexcept;

// The image as a D88 file: each disk's header, table and size recomputed,
// its tracks in their stored order. Where Save fails, `disk` and `track`
// (when not null) say where (-1 where it does not apply).
Status Save(const Image& image, std::vector<std::uint8_t>& bytes, int* disk = nullptr,
            int* track = nullptr) noexcept;

// Edits. Each checks its indexes (BadArgument) and leaves the image as it
// was when it fails.

// Replaces the data of record `record` of a track. The data must have the
// record's stored size unless `resize` is set: then the data size field
// follows it (at most 65535 bytes), and the saved track and those after it
// move.
Status SetRecordData(Image& image, int disk, int track, int record, const std::uint8_t* data,
                     std::size_t size, bool resize) noexcept;

// Inserts a record before record `position` (the track's record count
// appends), its data given by data and size (the record's data stretch and
// size field are set from them). The sector count field of every record of
// the track becomes the new count. A track that was absent becomes present.
Status InsertRecord(Image& image, int disk, int track, int position, const Record& header,
                    const std::uint8_t* data, std::size_t size) noexcept;

// Removes a record; the sector count fields become the new count. A track
// left with no records becomes absent.
Status RemoveRecord(Image& image, int disk, int track, int record) noexcept;

// Makes a track absent, its records and the bytes after them gone.
Status RemoveTrack(Image& image, int disk, int track) noexcept;

// How a formatted track is laid out.
struct TrackGeometry {
    int c = 0;
    int h = 0;
    // Records R = firstR to firstR + sectors - 1.
    int sectors = 16;
    int firstR = 1;
    int n = 1;
    std::uint8_t density = DoubleDensity;
    std::uint8_t fill = 0xE5;
};

// Replaces a track's records with `sectors` new ones of 128 << n bytes of
// fill, normal status, no deleted mark, reserved bytes 0; keeps no bytes
// after them. The track becomes present.
Status FormatTrack(Image& image, int disk, int track, const TrackGeometry& geometry) noexcept;

// How a whole disk is formatted: tracks 0 to cylinders x heads - 1, track
// t holding C = t / heads, H = t % heads, R 1..sectors of 128 << n bytes.
struct DiskGeometry {
    int cylinders = 40;
    int heads = 2;
    int sectors = 16;
    int n = 1;
    std::uint8_t density = DoubleDensity;
    std::uint8_t fill = 0xE5;
};

// Formats every track of the geometry as FormatTrack does and makes every
// other track absent; the header's fields stay.
Status FormatDisk(Image& image, int disk, const DiskGeometry& geometry) noexcept;

// The standard disks `AppendNewDisk` lays out.
enum class Media : std::uint8_t {
    // 40 cylinders (or 42) x 2 heads x 16 x 256 bytes, media 0x00.
    TwoD,
    // 80 x 2 x 16 x 256, media 0x10.
    TwoDD,
    // 77 x 2 x 8 x 1024, media 0x20.
    TwoHD,
    // 77 x 2 x 26 x 256 with track 0 26 x 128 bytes FM, media 0x20.
    TwoHD26,
    // 80 x 2 x 18 x 512, media 0x20.
    TwoHD144,
};

// The layout of a disk of a standard media: cylinders, sectors, size code.
struct MediaGeometry {
    int cylinders;
    int heads;
    int sectors;
    int n;
    std::uint8_t mediaByte;
    // Track 0 of TwoHD26: 26 x 128 bytes FM; sectors 0 elsewhere.
    int track0Sectors;
    int track0N;
};
MediaGeometry GeometryOf(Media media) noexcept;

// What a new disk holds.
enum class FileSystem : std::uint8_t {
    // Every sector of fill.
    Blank,
    // An empty MS-DOS FAT12 file system (TwoHD and TwoHD144 only).
    Fat12,
    // An empty N88-BASIC file system (TwoD only).
    N88,
};

struct NewDiskOptions {
    Media media = Media::TwoD;
    // 0 for the media's own count; TwoD takes 40 or 42.
    int cylinders = 0;
    FileSystem fileSystem = FileSystem::Blank;
    std::uint8_t fill = 0xE5;
    // The disk name, at most 16 bytes (need not end in NUL).
    const char* name = "";
};

// Appends a new disk of the media, every track formatted, its file system
// written (NotSupported for a combination the library does not make).
Status AppendNewDisk(Image& image, const NewDiskOptions& options) noexcept;

// Sets a disk's name from text of at most 16 bytes, the rest NUL.
Status SetDiskName(Image& image, int disk, const char* text, std::size_t size) noexcept;

// How one track of a flat sector image is laid out: R 1..sectors of
// 128 << n bytes, in that order.
struct FlatTrack {
    int sectors = 0;
    int n = 0;
    std::uint8_t density = DoubleDensity;
};

// A flat sector image's layout: track t is cylinder t / heads, head
// t % heads, its sectors as layout[t] says, the tracks one after another.
struct FlatGeometry {
    int tracks = 0;
    int heads = 2;
    std::array<FlatTrack, MaxTracks> layout{};
};

// The same layout for every track.
FlatGeometry UniformFlatGeometry(int tracks, int sectors, int n) noexcept;

// Appends a disk made from a flat sector image: `size` must be exactly the
// bytes the geometry's tracks take.
Status AppendFlatDisk(Image& image, const std::uint8_t* flat, std::size_t size,
                      const FlatGeometry& geometry, std::uint8_t mediaByte) noexcept;

// Appends a copy of disk `disk` of `from` to `into` (join, split): its
// bytes are copied into `into`'s store.
Status AppendDiskOf(Image& into, const Image& from, int disk) noexcept;

}  // namespace d88write
}  // namespace quendarix

#endif  // QUENDARIX_D88_WRITE_H

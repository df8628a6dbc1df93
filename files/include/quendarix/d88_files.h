// d88files: the files of the file system a disk of a D88 image holds, read
// through the reader: N88-BASIC (PC-8801 2D, PC-9801 2DD) and MS-DOS FAT12.
//
// It finds which file system the selected disk holds and says on what
// evidence, lists the directory's entries and reads a file's bytes in chain
// order. Damage is named, never hidden and never repaired: a sector that is
// missing, flagged, short or duplicated, FAT copies that disagree, a chain
// that loops, crosses another file's, points past the disk or ends early.
// Bytes a damaged disk does not give are zeros, and the file is incomplete.
//
// Nothing is written and nothing printed; no function throws (a failed
// allocation is OutOfMemory). Memory is bounded by the disk: a table of its
// clusters, its directory's entries, a chain of at most its clusters.
#ifndef QUENDARIX_D88_FILES_H
#define QUENDARIX_D88_FILES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

namespace quendarix {
namespace d88files {

enum class Status : std::uint8_t {
    Ok,
    // No file is open or no disk is selected.
    NoDisk,
    // An option out of range (a system track outside the disk, a cluster
    // size the track cannot hold), or an entry of another volume.
    BadArgument,
    OutOfMemory,
    // The file system asked for (or found) is one whose layout is not known
    // well enough to read: N88-BASIC on 2HD, FAT without a parameter block
    // on a geometry whose values are not known, FAT16.
    NotSupported,
    // The system failed to read the image (the reader's GetReadError).
    ReadFailed,
};

// Words for a status. Never null.
const char* DescribeStatus(Status status) noexcept;

enum class Kind : std::uint8_t {
    // No file system was found: a raw disk, as most game disks are.
    None,
    N88Basic,
    Fat12,
};

// "none", "N88-BASIC", "FAT12". Never null.
const char* DescribeKind(Kind kind) noexcept;

// Where N88-BASIC's clusters lie inside a cylinder, when a cluster is half a
// track: the facts disagree, so the disk decides (from the clusters its FAT
// marks reserved for the system track) unless an option forces it.
enum class ClusterOrder : std::uint8_t {
    // Reading A: cluster c is half of track c / 2 (R1-8 when even, R9-16 odd).
    TrackMajor,
    // Reading B: inside a cylinder H0 R1-8, H1 R1-8, H0 R9-16, H1 R9-16.
    HeadsAlternate,
    // A cluster is a whole track (or more): no order to decide.
    WholeTracks,
};

// How the order was decided.
enum class OrderBasis : std::uint8_t {
    // One cluster per track: nothing to decide.
    NotNeeded,
    // The FAT marks reserved exactly the clusters one reading gives the
    // system track.
    ReservedClusters,
    // Both readings' clusters (or neither's) are reserved: reading A taken.
    Undecided,
    // Options::order.
    Forced,
};

// Where a sector lies: its track index and its ID.
struct SectorAt {
    int track = -1;
    int c = -1;
    int h = -1;
    int r = -1;
    int n = -1;
};

// One look at the disk while deciding which file system it holds, and what
// it showed. FormatProbe gives its words.
enum class ProbeKind : std::uint8_t {
    // The disk header's media byte (value).
    MediaByte,
    // The boot sector holds a parameter block that reads as FAT12.
    BootParameterBlock,
    // The boot sector holds none: the field (`field`, ParameterField) that
    // is implausible, and its value.
    NoParameterBlock,
    // The sector looked at is not on the disk (missing, short, flagged: see
    // value, a SectorCondition).
    SectorUnreadable,
    // The first tracks hold `value` sectors (their highest R) of size code
    // sector.n: the geometry of a known FAT12 format (`other`: its
    // kilobytes).
    KnownGeometry,
    // ... of no known FAT12 format.
    UnknownGeometry,
    // The FAT's first byte (value) repeats the media byte of the geometry
    // (other).
    FatMediaByte,
    // The FAT's first byte (value) is not the media byte expected (other).
    FatMediaByteDiffers,
    // The system track (sector: its first sector) holds value of R1-16 in
    // 256 bytes (a damaged one may lack some: its FAT decides).
    SystemTrackLaidOut,
    // ... holds none of them.
    SystemTrackNotLaidOut,
    // Every byte of the FAT sector for the disk's clusters is a free,
    // reserved, next or last-cluster value.
    N88FatPlausible,
    // `field` clusters have a byte no FAT of the format holds, the first
    // cluster `other` (its byte: value). A few (one in eight) still let the
    // disk show N88-BASIC; the chains through them are named.
    N88FatImplausible,
    // The FAT marks the system track reserved under reading A (value 1 when
    // it does), under reading B (other 1 when it does).
    ReservedSystemClusters,
    // Track 0 is 26 sectors of 128 bytes in FM: the PC-9801 2HD Disk BASIC,
    // whose system track is not known: not supported.
    N88TwoHdTrackZero,
    // The parameter block gives `other` sectors a track; the first tracks
    // hold value: the disk's count is taken (NEC's MS-DOS is said not to rely on
    // the field).
    DiskGeometry,
    // The file system was forced by Options::kind.
    Forced,
};

// The parameter block's fields, for NoParameterBlock.
enum class ParameterField : std::uint8_t {
    BytesPerSector,
    SectorsPerCluster,
    ReservedSectors,
    FatCount,
    RootEntries,
    TotalSectors,
    MediaByte,
    SectorsPerFat,
    SectorSize,    // bytes per sector that are not the sector's own size
    SizeCode,      // a boot sector of a size code past 4096 bytes
    ClusterCount,  // too many clusters for FAT12 (FAT16)
    Layout,        // the areas do not fit in the total sectors
};

struct Probe {
    ProbeKind kind = ProbeKind::MediaByte;
    SectorAt sector;
    int field = 0;
    int value = 0;
    int other = 0;
};

// A sector read for the file system, as the disk gave it.
enum class SectorCondition : std::uint8_t {
    Whole,
    // No record of the track carries the ID, or the track is absent.
    Missing,
    // The record stores fewer bytes than its size: the rest are zeros.
    Short,
    // The data is cut by the end of the disk or the file.
    Cut,
    // The system failed to read it.
    ReadError,
};

// Which part of the disk a finding is about.
enum class Area : std::uint8_t {
    BootSector,
    Fat,
    Directory,
    IdSector,
    FileData,
    Chain,
};

enum class FindingKind : std::uint8_t {
    // A sector the file system needs: missing, short, cut, unreadable
    // (value: SectorCondition). Its bytes are zeros.
    SectorUnreadable,
    // Its header records a flagged status (value: the status byte); its data
    // is used as stored.
    SectorFlagged,
    // It was written with a deleted-data mark; its data is used.
    SectorDeleted,
    // The track holds value records of its ID; the first in stored order is
    // used.
    SectorDuplicated,
    // FAT copy `value` differs from the one used in `other` entries, the
    // first at cluster `cluster`.
    FatCopiesDiffer,
    // FAT copy `value`'s sector is unreadable: another copy's is used.
    FatCopyUnreadable,
    // The chain comes back to a cluster it holds (cluster).
    ChainLoop,
    // The chain runs into a cluster (cluster) of another entry (other: its
    // index).
    ChainCrosses,
    // A next-cluster value (value) past the disk's clusters, after cluster.
    ChainPastDisk,
    // The chain runs into a cluster marked reserved (cluster).
    ChainReserved,
    // The chain runs into a free cluster (cluster).
    ChainFree,
    // FAT12: a cluster marked bad (cluster, value) inside the chain.
    ChainBadCluster,
    // FAT12: the chain ends after value clusters; the size needs other.
    ChainEndsEarly,
    // FAT12: the chain holds value clusters; the size needs only other (the
    // rest are not read). Not damage to the file.
    ChainLonger,
    // N88-BASIC: the chain goes through cluster 0, the boot area of a
    // system disk. Followed; said so.
    ChainThroughZero,
    // N88-BASIC: a last-cluster code (value) past 0xC8, read as 0xC0 + n
    // sectors on a disk of 16-sector clusters: a rule no source gives.
    LastCodeUnsure,
    // N88-BASIC: a last-cluster code (value) that gives no sector count the
    // cluster holds (0xC0, or more sectors than a cluster): the cluster is
    // left out.
    LastCodeUnknown,
    // FAT12: the entry's first cluster (value) is not a data cluster.
    FirstClusterBad,
    // FAT12: a subdirectory's cluster (cluster) was read before: a
    // directory that holds itself or an ancestor; not read again.
    DirectoryLoop,
};

struct Finding {
    FindingKind kind = FindingKind::SectorUnreadable;
    Area area = Area::FileData;
    // The sector it is about (track -1 for none).
    SectorAt sector;
    // The cluster it is about (-1 for none).
    int cluster = -1;
    int value = 0;
    int other = 0;
    // The entry it is about (its index in Volume::entries; -1 for none).
    int entry = -1;
    // True when it leaves bytes out: the file (or the listing) is incomplete.
    bool damaging = false;
};

// The longest text FormatProbe and FormatFinding give, with its NUL.
constexpr std::size_t MaxFormattedText = 200;

// Words for a probe and for a finding, without the place of the entry:
// "C18 H1 R14: cluster 74 is 0x12, which no N88-BASIC FAT holds". Writes at
// most `size` bytes with the NUL; returns `out`.
const char* FormatProbe(const Probe& probe, char* out, std::size_t size) noexcept;
const char* FormatFinding(const Finding& finding, char* out, std::size_t size) noexcept;
// A stable name for a finding's kind, for JSON: "sector-unreadable",
// "chain-loop", ... Never null.
const char* FindingName(FindingKind kind) noexcept;
const char* ProbeName(ProbeKind kind) noexcept;
const char* AreaName(Area area) noexcept;
const char* ClusterOrderName(ClusterOrder order) noexcept;
const char* OrderBasisName(OrderBasis basis) noexcept;

// What the caller asks for. The defaults let the disk decide.
struct Options {
    enum class Force : std::uint8_t { Detect, N88Basic, Fat12 };
    Force kind = Force::Detect;
    // N88-BASIC: the system track's cylinder and head (-1: the format's).
    int systemCylinder = -1;
    int systemHead = -1;
    // N88-BASIC: sectors per cluster (0: the format's).
    int clusterSectors = 0;
    enum class Order : std::uint8_t { Detect, TrackMajor, HeadsAlternate };
    Order order = Order::Detect;
    // List erased entries too, marked so.
    bool erased = false;
};

// Where FAT12's values came from.
enum class Fat12Source : std::uint8_t {
    // The boot sector's parameter block.
    ParameterBlock,
    // The disk's geometry (no usable parameter block), with the media byte
    // from the FAT's first byte.
    Geometry,
};

struct FileSystem {
    Kind kind = Kind::None;
    // What was looked at and what it showed, in order.
    std::vector<Probe> evidence;

    // The sectors the file system uses: their size code and bytes, the
    // sectors of a track and the heads.
    int sizeCode = 1;
    int sectorSize = 256;
    int sectorsPerTrack = 16;
    int heads = 2;
    // Sectors per cluster, the clusters the disk holds (data clusters:
    // N88-BASIC numbers them from 0, FAT12 from 2) and the first's number.
    int clusterSectors = 8;
    int clusterCount = 0;
    int firstCluster = 0;

    // N88-BASIC.
    int systemCylinder = -1;
    int systemHead = -1;
    int systemTrack = -1;
    ClusterOrder order = ClusterOrder::TrackMajor;
    OrderBasis orderBasis = OrderBasis::NotNeeded;
    // The disk attribute and the start-up text of the ID sector (R13).
    int idAttribute = -1;
    std::vector<std::uint8_t> idText;

    // FAT12.
    Fat12Source source = Fat12Source::ParameterBlock;
    int reservedSectors = 0;
    int fatCount = 0;
    int sectorsPerFat = 0;
    int rootEntries = 0;
    int totalSectors = 0;
    int mediaByte = -1;
    int firstRootSector = 0;
    int firstDataSector = 0;
    std::string oemName;
    // The volume label's entry, as text (empty when none).
    std::string volumeLabel;
};

// Finds which file system the selected disk holds, or that it holds none
// (an answer, not an error). Ok with fs->kind None when none was found;
// NotSupported when one was found (or forced) whose layout is not known.
Status Detect(D88Reader& reader, const Options& options, FileSystem* fs) noexcept;

// An entry's attribute byte, in words: N88-BASIC "ASCII", "tokenised BASIC",
// "write-protected", "bit 0 (machine code in one source)", ...; FAT12
// "read-only", "hidden", "system", "volume label", "directory", "archive".
// Writes the words joined by ", " (at most size bytes with the NUL).
const char* FormatAttributes(Kind kind, int attribute, char* out, std::size_t size) noexcept;

struct Entry {
    // Where the entry lies: its directory sector and its byte there.
    SectorAt at;
    int offset = 0;
    // The name and extension bytes as stored (N88-BASIC 6 + 3, FAT12 8 + 3).
    std::vector<std::uint8_t> rawName;
    std::vector<std::uint8_t> rawExtension;
    // NAME.EXT trimmed of its padding, as text (UTF-8): single bytes as JIS X
    // 0201 gives them (0x5C the yen sign, 0xA1-0xDF half-width katakana),
    // any byte it does not map as \xNN; FAT12: with its directory's path
    // ("DIR/NAME.EXT").
    std::string name;
    std::string path;
    // True when a byte outside single-byte text is in the name: a code page
    // 932 double-byte name, for a caller to decode from the raw bytes.
    bool doubleByte = false;
    // FAT12: the long name that precedes it (UTF-8), when its checksum
    // matches; empty otherwise.
    std::string longName;
    int attribute = 0;
    bool directory = false;
    bool erased = false;
    // The entry's index of the directory that holds it (-1: the root).
    int parent = -1;
    int firstCluster = -1;
    // The clusters in chain order, as far as the chain could be followed.
    std::vector<int> chain;
    // The bytes Read gives: FAT12 the size field; N88-BASIC the sectors the
    // chain covers (sizeRounded: no finer length is stored).
    std::int64_t size = 0;
    bool sizeRounded = false;
    // N88-BASIC: the length rests on a last-cluster code no source gives.
    bool lengthUnsure = false;
    // FAT12: the date and time fields as stored.
    int fatDate = 0;
    int fatTime = 0;
    // The chain was followed to its end as the size needs it.
    bool complete = true;
};

// A file's bytes as Read gives them.
struct FileData {
    std::vector<std::uint8_t> bytes;
    // What was wrong on the way (the chain's findings too).
    std::vector<Finding> findings;
    // False when a byte of the file is not the disk's (zeros in its place)
    // or the chain ended before the file.
    bool complete = true;
};

class SectorSource;

// A file system opened on the selected disk: its tables read once, and what
// the walks of the disk's tracks found kept, so that each track's headers
// are read once however many files are read. A volume is used by one
// thread at a time, as its reader is.
class Volume {
public:
    Volume() noexcept;
    ~Volume();
    Volume(Volume&& other) noexcept;
    Volume& operator=(Volume&& other) noexcept;
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    // Detects (or takes as forced) the file system, reads its tables and
    // directories, and follows every entry's chain. Ok with kind None for a
    // disk that holds none (no entries). The findings name every damage the
    // tables showed.
    Status Open(D88Reader& reader, const Options& options) noexcept;

    const FileSystem& fileSystem() const noexcept { return fs; }
    const std::vector<Entry>& entries() const noexcept { return list; }
    // Findings of the tables and chains (entry -1 for the tables').
    const std::vector<Finding>& findings() const noexcept { return found; }
    // True when a directory, FAT or chain part could not be read whole.
    bool complete() const noexcept;

    // The first live entry whose name (or path) is `name`, ASCII letters
    // matched without case, the yen sign also as a backslash; -1 when none.
    int Find(const std::string& name) const noexcept;

    // Reads the bytes of entry `index` in chain order, the last cluster cut
    // to the file's length. A directory reads as its clusters.
    Status Read(D88Reader& reader, int index, FileData* data) const noexcept;

    // What Read would say of entry `index` (its findings and whether it is
    // complete) from the records' headers alone: no file data is read, and
    // data->bytes stays empty.
    Status Check(D88Reader& reader, int index, FileData* data) const noexcept;

    // The FAT as used: one value per cluster number, from 0 (FAT12 from its
    // entries 0 and 1).
    const std::vector<int>& fat() const noexcept { return table; }

private:
    Status Gather(D88Reader& reader, int index, bool withData, FileData* data) const;

    int disk = -1;
    std::unique_ptr<SectorSource> walks;
    FileSystem fs;
    std::vector<Entry> list;
    std::vector<Finding> found;
    std::vector<int> table;
};

}  // namespace d88files
}  // namespace quendarix

#endif  // QUENDARIX_D88_FILES_H

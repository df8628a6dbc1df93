// MS-DOS FAT12: a boot sector (with a parameter block, or none and a
// geometry whose values are known), FAT copies, a root directory of fixed
// size, then clusters from number 2; 12-bit FAT entries; 32-byte directory
// entries with the exact size.
#include <algorithm>

#include "names.h"
#include "volume_parts.h"

namespace quendarix {
namespace d88files {
namespace {

constexpr int ParameterBlockOffset = 11;
constexpr int OemOffset = 3;
constexpr int OemSize = 8;
constexpr int MinSectorSize = 128;
constexpr int MaxSectorSize = 4096;
constexpr int MaxSectorSizeCode = 5;
constexpr int MaxFatCount = 4;
// FAT's largest cluster that every system reads.
constexpr int MaxClusterBytes = 32 * 1024;
// FAT12 ends at 4084 clusters; a volume with more uses 16-bit entries, which EntryOf cannot
// decode.
constexpr int MaxFat12Clusters = 4084;
constexpr int FirstDataCluster = 2;
// Entry values from 0xFF0 up are not cluster numbers: 0xFF0 to 0xFF6 are reserved, 0xFF7 marks a
// bad cluster and 0xFF8 to 0xFFF end a chain. FollowChain tests them in an order that relies on
// these ranges.
constexpr int BadCluster = 0xFF7;
constexpr int FirstReservedValue = 0xFF0;
constexpr int FirstEndValue = 0xFF8;

constexpr int EntrySize = 32;
constexpr int NameSize = 8;
constexpr int ExtensionSize = 3;
constexpr int AttributeOffset = 0x0B;
constexpr int TimeOffset = 0x16;
constexpr int DateOffset = 0x18;
constexpr int ClusterOffset = 0x1A;
constexpr int SizeOffset = 0x1C;
constexpr std::uint8_t EndOfDirectory = 0x00;
constexpr std::uint8_t ErasedMark = 0xE5;
// A name whose first byte is 0xE5 (a code page 932 lead byte) stores 0x05.
constexpr std::uint8_t EscapedE5 = 0x05;
constexpr std::uint8_t Dot = 0x2E;
constexpr std::uint8_t UnknownNameByte = '?';

constexpr int VolumeLabel = 0x08;
constexpr int DirectoryBit = 0x10;
// This value contains the VolumeLabel bit, so an entry has to be tested for it before it is tested
// for a label.
constexpr int LongNameMark = 0x0F;
// The first byte of a long name part joins a flag and a number: 0x43 is the last part (0x40) and
// also part 3 (0x03).
constexpr int LongNameLast = 0x40;
constexpr int LongNameOrder = 0x1F;
constexpr int LongNameChecksumOffset = 13;
constexpr int LongNameCharacters = 13;
constexpr int MaxLongNameParts = 20;
constexpr int DiskGeometryTracks = 4;

// One row stands in for a whole parameter block. In each row totalSectors times bytesPerSector
// equals kilobytes times 1024, as in 2880 x 512 = 1440 x 1024.
struct KnownLayout {
    int kilobytes;
    int sectorsPerTrack;
    int sizeCode;
    int bytesPerSector;
    int sectorsPerCluster;
    int reservedSectors;
    int fatCount;
    int rootEntries;
    int totalSectors;
    int mediaByte;
    int sectorsPerFat;
};

// The PC-9801 formats whose values are published: 1.23 MB (2HD, 8 x 1024),
// 1.44 MB (2HD, 18 x 512), 720 KB (2DD, 9 x 512; its reserved sectors and
// FAT count as on every other format). 640 KB (8 x 512) has none.
constexpr KnownLayout KnownLayouts[] = {
    {1232, 8, 3, 1024, 1, 1, 2, 192, 1232, 0xFE, 2},
    {1440, 18, 2, 512, 1, 1, 2, 224, 2880, 0xF0, 9},
    {720, 9, 2, 512, 2, 1, 2, 112, 1440, 0xF9, 3},
};

// A power of two has a single bit set, so clearing the lowest one leaves 0: 8 & 7 is 0, but 6 & 5
// is 4. Zero and negative values are ruled out first.
bool IsPowerOfTwo(int value) {
    return value > 0 && (value & (value - 1)) == 0;
}

// The smallest size code whose nominal length reaches the given bytes, 2 for 512; MaxSizeCode + 1
// when none does.
int SizeCodeOfBytes(int bytes) {
    int code = 0;
    while (code <= MaxSizeCode && NominalSectorLength(code) < bytes) {
        ++code;
    }
    return code;
}

// Sets the areas from the counts; false (with the field) when they do not
// fit or hold too many clusters for FAT12.
bool Lay(FileSystem* fs, ParameterField* field) {
    // The root directory takes whole sectors, so its size is rounded up. For the 1232 KB format:
    // 192 entries x 32 = 6144 bytes, 6 sectors; the root starts at sector 1 + 2 x 2 = 5, the data
    // at 11, and 1232 - 11 = 1221 clusters remain.
    const int rootSectors = (fs->rootEntries * EntrySize + fs->sectorSize - 1) / fs->sectorSize;
    fs->firstRootSector = fs->reservedSectors + fs->fatCount * fs->sectorsPerFat;
    fs->firstDataSector = fs->firstRootSector + rootSectors;
    // At least one sector must be left for data; this also keeps the count below from being
    // negative.
    if (fs->firstDataSector >= fs->totalSectors) {
        *field = ParameterField::Layout;
        return false;
    }
    // The division drops sectors at the end that do not fill a cluster.
    fs->clusterCount = (fs->totalSectors - fs->firstDataSector) / fs->clusterSectors;
    if (fs->clusterCount > MaxFat12Clusters) {
        *field = ParameterField::ClusterCount;
        return false;
    }
    // The FAT must have an entry for every cluster.
    if ((fs->clusterCount + FirstDataCluster) * 3 / 2 + 1 > fs->sectorsPerFat * fs->sectorSize) {
        *field = ParameterField::SectorsPerFat;
        return false;
    }
    fs->firstCluster = FirstDataCluster;
    return true;
}

// Reads the parameter block; false with the first implausible field.
bool ParseParameterBlock(const std::uint8_t* boot, int sectorSize, FileSystem* fs,
                         ParameterField* field, int* value) {
    // Offsets below count from the block, not from the sector: bpb + 8 is byte 19 of the boot
    // sector.
    const std::uint8_t* bpb = boot + ParameterBlockOffset;
    const int bytesPerSector = ReadLe16(bpb + 0);
    const int sectorsPerCluster = bpb[2];
    const int reserved = ReadLe16(bpb + 3);
    const int fats = bpb[5];
    const int rootEntries = ReadLe16(bpb + 6);
    int total = ReadLe16(bpb + 8);
    const int media = bpb[10];
    const int sectorsPerFat = ReadLe16(bpb + 11);
    // A 16-bit total of 0 refers to the 32-bit field. A value there that is negative as a signed
    // number, or above 0xFFFFFF, becomes 0 and so fails the TotalSectors check below.
    if (total == 0) {
        const std::int32_t large = ReadLe32(bpb + 21);
        total = large > 0 && large <= 0xFFFFFF ? static_cast<int>(large) : 0;
    }
    struct Check {
        bool ok;
        ParameterField field;
        int value;
    };
    // All conditions are worked out before the loop, so none may divide by a field that an earlier
    // one has yet to vet. The order decides which field is reported when several are wrong. From
    // here on Lay can divide by the sector size and the cluster size, as both are powers of two
    // and thus not 0.
    const Check checks[] = {
        {IsPowerOfTwo(bytesPerSector) && bytesPerSector >= MinSectorSize &&
             bytesPerSector <= MaxSectorSize,
         ParameterField::BytesPerSector, bytesPerSector},
        {bytesPerSector == sectorSize, ParameterField::SectorSize, bytesPerSector},
        {IsPowerOfTwo(sectorsPerCluster) && sectorsPerCluster * bytesPerSector <= MaxClusterBytes,
         ParameterField::SectorsPerCluster, sectorsPerCluster},
        {reserved >= 1, ParameterField::ReservedSectors, reserved},
        {fats >= 1 && fats <= MaxFatCount, ParameterField::FatCount, fats},
        {rootEntries >= 1, ParameterField::RootEntries, rootEntries},
        {total >= 1, ParameterField::TotalSectors, total},
        {media == 0xF0 || media >= 0xF8, ParameterField::MediaByte, media},
        {sectorsPerFat >= 1, ParameterField::SectorsPerFat, sectorsPerFat},
    };
    for (const Check& check : checks) {
        if (!check.ok) {
            *field = check.field;
            *value = check.value;
            return false;
        }
    }
    // fs is filled before Lay has judged the areas, so a false result can leave it partly set; the
    // caller passes a candidate, not its own result.
    fs->sectorSize = bytesPerSector;
    fs->sizeCode = SizeCodeOfBytes(bytesPerSector);
    fs->clusterSectors = sectorsPerCluster;
    fs->reservedSectors = reserved;
    fs->fatCount = fats;
    fs->rootEntries = rootEntries;
    fs->totalSectors = total;
    fs->mediaByte = media;
    fs->sectorsPerFat = sectorsPerFat;
    const int heads = ReadLe16(bpb + 15);
    // Any head count other than 1 is taken as 2, which keeps the division in LinearSector away
    // from 0.
    fs->heads = heads == 1 ? 1 : 2;
    // The track's sector count is not checked here; ProbeFat12 compares it with the disk itself
    // and replaces it where they differ.
    fs->sectorsPerTrack = ReadLe16(bpb + 13);
    fs->oemName.clear();
    bool unused = false;
    AppendNameText(Kind::Fat12, TrimPadding(boot + OemOffset, OemSize), &fs->oemName, &unused);
    *value = 0;
    return Lay(fs, field);
}

// Fills in what a parameter block would have given. Lay's answer can be ignored because every row
// of KnownLayouts fits: the 720 KB one gives 713 clusters and needs 1073 bytes of its 1536-byte
// FAT.
void SetKnownLayout(const KnownLayout& known, FileSystem* fs) {
    fs->sectorSize = known.bytesPerSector;
    fs->sizeCode = known.sizeCode;
    fs->sectorsPerTrack = known.sectorsPerTrack;
    fs->heads = 2;
    fs->clusterSectors = known.sectorsPerCluster;
    fs->reservedSectors = known.reservedSectors;
    fs->fatCount = known.fatCount;
    fs->rootEntries = known.rootEntries;
    fs->totalSectors = known.totalSectors;
    fs->mediaByte = known.mediaByte;
    fs->sectorsPerFat = known.sectorsPerFat;
    ParameterField unused{};
    Lay(fs, &unused);
}

// Turns a volume sector, counted from 0, into its place on the disk, where R counts from 1. With 8
// sectors and 2 heads, sector 19 is C = 19 / 16 = 1, H = (19 / 8) % 2 = 0, R = 19 % 8 + 1 = 4.
// sectorsPerTrack must be above 0.
SectorAt LinearSector(const FileSystem& fs, int linear) {
    const int perCylinder = fs.sectorsPerTrack * fs.heads;
    const int c = linear / perCylinder;
    const int h = (linear / fs.sectorsPerTrack) % fs.heads;
    const int r = linear % fs.sectorsPerTrack + 1;
    return SectorOf(c, h, r, fs.sizeCode);
}

// Two 12-bit entries share three bytes. Cluster 2 starts at byte 3 and takes the low 12 bits of
// bytes 3 and 4; cluster 3 starts at byte 4 and takes the high 12 bits of bytes 4 and 5. An entry
// beyond the bytes at hand reads as 0, a free cluster.
int EntryOf(const std::vector<std::uint8_t>& fat, int cluster) {
    const std::size_t at = static_cast<std::size_t>(cluster) * 3 / 2;
    if (at + 1 >= fat.size()) {
        return 0;
    }
    const int word = fat[at] | (fat[at + 1] << 8);
    return (cluster & 1) != 0 ? (word >> 4) : (word & 0xFFF);
}

// Reads the FAT: for each of its sectors the first usable copy; the other
// readable copies are compared with the result entry by entry.
void ReadFat(SectorSource& source, VolumeParts& parts) {
    const FileSystem& fs = parts.fs;
    const auto sectorSize = static_cast<std::size_t>(fs.sectorSize);
    // Only the sectors that hold the disk's clusters' entries are read: a
    // FAT may be given more sectors than it uses.
    const int entryBytes = (fs.clusterCount + FirstDataCluster) * 3 / 2 + 2;
    // With 100 clusters, 102 x 3 / 2 + 2 = 155 bytes are needed, so one 512-byte sector is read
    // even if the parameter block gives the FAT nine.
    const int sectors =
        std::min(fs.sectorsPerFat, (entryBytes + fs.sectorSize - 1) / fs.sectorSize);
    const auto fatBytes = static_cast<std::size_t>(sectors) * sectorSize;
    // Each copy keeps its own bytes and its own usable flags, because the comparison at the end
    // needs them after the best sectors have been merged into used.
    std::vector<std::vector<std::uint8_t>> copies(static_cast<std::size_t>(fs.fatCount),
                                                  std::vector<std::uint8_t>(fatBytes, 0));
    std::vector<std::vector<bool>> usable(
        static_cast<std::size_t>(fs.fatCount),
        std::vector<bool>(static_cast<std::size_t>(sectors), false));
    std::vector<std::uint8_t> used(fatBytes, 0);
    for (int i = 0; i < sectors; ++i) {
        // The copy that supplies this sector; -1 while no usable one has been found.
        int taken = -1;
        std::vector<SectorRead> reads;
        for (int copy = 0; copy < fs.fatCount; ++copy) {
            const SectorAt at = LinearSector(fs, fs.reservedSectors + copy * fs.sectorsPerFat + i);
            std::uint8_t* bytes = copies[static_cast<std::size_t>(copy)].data() +
                                  static_cast<std::size_t>(i) * sectorSize;
            // Every copy is read even after one has been taken, so that damage and differences in
            // the spare copies come to light.
            reads.push_back(source.Read(at, bytes));
            const bool good = Usable(reads.back());
            usable[static_cast<std::size_t>(copy)][static_cast<std::size_t>(i)] = good;
            if (good && taken < 0) {
                taken = copy;
                NoteRead(reads.back(), at, Area::Fat, -1, &parts.findings);
                std::copy(bytes, bytes + sectorSize,
                          used.begin() + static_cast<long>(i) * static_cast<long>(sectorSize));
            }
        }
        for (int copy = 0; copy < fs.fatCount; ++copy) {
            const SectorAt at = LinearSector(fs, fs.reservedSectors + copy * fs.sectorsPerFat + i);
            // When no copy is usable, the first is reported as an ordinary FAT read and the rest
            // as unreadable copies. The sector stays zero in used, so a chain that leads through
            // it stops at an entry that looks free.
            if (taken < 0 && copy == 0) {
                NoteRead(reads[0], at, Area::Fat, -1, &parts.findings);
            } else if (!usable[static_cast<std::size_t>(copy)][static_cast<std::size_t>(i)]) {
                Finding finding;
                finding.kind = FindingKind::FatCopyUnreadable;
                finding.area = Area::Fat;
                finding.sector = at;
                finding.value = copy;
                finding.other = static_cast<int>(reads[static_cast<std::size_t>(copy)].condition);
                parts.findings.push_back(finding);
            }
        }
    }
    // The table is indexed by cluster number, so it has places for 0 and 1 too and its last index
    // is clusterCount + 1. FollowChain takes its upper limit from this size.
    const int lastCluster = fs.clusterCount + FirstDataCluster - 1;
    parts.table.assign(static_cast<std::size_t>(lastCluster + 1), 0);
    for (int cluster = 0; cluster <= lastCluster; ++cluster) {
        parts.table[static_cast<std::size_t>(cluster)] = EntryOf(used, cluster);
    }
    // Each copy yields at most one finding, which names the first differing cluster and counts
    // them all in other.
    for (int copy = 0; copy < fs.fatCount; ++copy) {
        Finding finding;
        finding.kind = FindingKind::FatCopiesDiffer;
        finding.area = Area::Fat;
        finding.value = copy;
        for (int cluster = FirstDataCluster; cluster <= lastCluster; ++cluster) {
            // An entry can straddle two sectors: with 512-byte sectors, cluster 341 takes bytes
            // 511 and 512. It is compared only where the copy's sectors under both bytes were
            // usable, since the zeros of an unread sector would pass for a difference.
            const auto sector = static_cast<std::size_t>(cluster * 3 / 2) / sectorSize;
            const auto next = static_cast<std::size_t>(cluster * 3 / 2 + 1) / sectorSize;
            const auto& good = usable[static_cast<std::size_t>(copy)];
            if (!good[sector] || (next < good.size() && !good[next])) {
                continue;
            }
            if (EntryOf(copies[static_cast<std::size_t>(copy)], cluster) !=
                parts.table[static_cast<std::size_t>(cluster)]) {
                // The count is still 0 at the first difference alone, so the position is recorded
                // once while the count goes on.
                if (finding.other++ == 0) {
                    finding.cluster = cluster;
                    finding.sector = LinearSector(fs, fs.reservedSectors + copy * fs.sectorsPerFat +
                                                          static_cast<int>(sector));
                }
            }
        }
        if (finding.other > 0) {
            parts.findings.push_back(finding);
        }
    }
}

// Ties a long name to its short entry: the sum is rotated right by one bit before each of the 11
// name bytes is added, and the cast keeps it to 8 bits.
std::uint8_t LongNameChecksum(const std::uint8_t* shortName) {
    std::uint8_t sum = 0;
    for (int i = 0; i < NameSize + ExtensionSize; ++i) {
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + shortName[i]);
    }
    return sum;
}

// The parts of a long name gathered before its short entry.
struct LongName {
    int expected = 0;
    int next = 0;
    std::uint8_t checksum = 0;
    std::uint16_t characters[MaxLongNameParts][LongNameCharacters] = {};

    void Clear() { expected = 0; }

    // Takes one part. For a name in two parts, first byte 0x42 sets expected and next to 2 and
    // fills characters[1]; then 0x01 matches next = 1, fills characters[0] and brings next to 0.
    void Take(const std::uint8_t* raw) {
        const int order = raw[0] & LongNameOrder;
        if ((raw[0] & LongNameLast) != 0) {
            expected = order;
            next = order;
            checksum = raw[LongNameChecksumOffset];
        }
        // A part that is out of turn or carries another checksum drops the whole name, so parts of
        // two names are not mixed. The limits on order also keep the index below inside
        // characters.
        if (expected == 0 || order != next || order < 1 || order > MaxLongNameParts ||
            raw[LongNameChecksumOffset] != checksum) {
            expected = 0;
            return;
        }
        // The 13 characters lie in three runs, at 1 to 10, 14 to 25 and 28 to 31, around the
        // attribute, checksum and cluster fields.
        static constexpr int Offsets[LongNameCharacters] = {1,  3,  5,  7,  9,  14, 16,
                                                            18, 20, 22, 24, 28, 30};
        for (int i = 0; i < LongNameCharacters; ++i) {
            characters[order - 1][i] = static_cast<std::uint16_t>(ReadLe16(raw + Offsets[i]));
        }
        --next;
    }

    // The name, when its parts were all seen and belong to this entry.
    std::string For(const std::uint8_t* shortEntry) const {
        std::string text;
        // A checksum mismatch means that the parts belong to some other entry, for instance when
        // the short entry was replaced later; the result is then empty.
        if (expected == 0 || next != 0 || LongNameChecksum(shortEntry) != checksum) {
            return text;
        }
        for (int part = 0; part < expected; ++part) {
            for (int i = 0; i < LongNameCharacters; ++i) {
                std::uint32_t code = characters[part][i];
                // A zero ends the text early. A name that fills its last part exactly has no zero
                // and ends with the loops.
                if (code == 0x0000) {
                    return text;
                }
                if (code >= 0xD800 && code <= 0xDBFF && i + 1 < LongNameCharacters) {
                    const std::uint32_t low = characters[part][i + 1];
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        // Joins a surrogate pair into one code point: 0xD83D and 0xDE00 give
                        // 0x10000 + 0xF400 + 0x200 = 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        ++i;
                    }
                }
                AppendUtf8(code, &text);
            }
        }
        return text;
    }
};

// Decodes one 32-byte slot. The raw name and extension keep the bytes as they are on disk, while
// the first byte is replaced in a copy for the readable name; the first letter of an erased name
// is lost, so it shows as "?".
Entry MakeEntry(const std::uint8_t* raw, const SectorAt& at, int offset) {
    Entry entry;
    entry.at = at;
    entry.offset = offset;
    entry.rawName.assign(raw, raw + NameSize);
    entry.rawExtension.assign(raw + NameSize, raw + NameSize + ExtensionSize);
    entry.attribute = raw[AttributeOffset];
    entry.directory = (entry.attribute & DirectoryBit) != 0;
    entry.erased = raw[0] == ErasedMark;
    entry.fatTime = ReadLe16(raw + TimeOffset);
    entry.fatDate = ReadLe16(raw + DateOffset);
    entry.firstCluster = ReadLe16(raw + ClusterOffset);
    // The cast turns sizes of 2 GB and more, which the signed read shows as negative, back into
    // their true value.
    entry.size = static_cast<std::uint32_t>(ReadLe32(raw + SizeOffset));
    std::vector<std::uint8_t> shown = entry.rawName;
    if (entry.erased) {
        shown[0] = UnknownNameByte;
    } else if (shown[0] == EscapedE5) {
        shown[0] = ErasedMark;
    }
    entry.name = EntryName(Kind::Fat12, shown, entry.rawExtension, &entry.doubleByte);
    return entry;
}

// A directory's bytes, in order, with the sectors they came from.
struct DirectoryBytes {
    std::vector<std::uint8_t> bytes;
    std::vector<SectorAt> sectors;
    std::vector<bool> readable;
};

// Walks the directory tree into parts: the root first, then each listed subdirectory. owners
// holds, for each cluster, the index of the first entry whose chain took it, or -1;
// directoryClusters marks those already claimed by a subdirectory. Both are sized from
// parts.table, so ReadFat has to fill the table before an object is made.
class Fat12Volume {
public:
    Fat12Volume(SectorSource& sectors, const Options& asked, VolumeParts& into)
        : source(sectors),
          options(asked),
          parts(into),
          owners(into.table.size(), -1),
          directoryClusters(into.table.size(), false) {}

    void ReadAll() {
        DirectoryBytes root;
        const int rootSectors = parts.fs.firstDataSector - parts.fs.firstRootSector;
        for (int i = 0; i < rootSectors; ++i) {
            Add(LinearSector(parts.fs, parts.fs.firstRootSector + i), -1, &root);
        }
        // The limit matters when the root's last sector has room for more slots than rootEntries;
        // those slots are not part of the directory.
        Parse(root, -1, parts.fs.rootEntries);
        // Subdirectories in the order they were listed; each adds its own.
        for (std::size_t i = 0; i < parts.entries.size(); ++i) {
            // This reference is used only up to the call below, which appends to parts.entries and
            // may move its elements. The loop goes by index and asks for the size again each time
            // for the same reason.
            const Entry& entry = parts.entries[i];
            if (entry.directory && !entry.erased) {
                ReadSubdirectory(static_cast<int>(i));
            }
        }
    }

private:
    void Add(const SectorAt& at, int entry, DirectoryBytes* directory) {
        const auto size = static_cast<std::size_t>(parts.fs.sectorSize);
        const std::size_t start = directory->bytes.size();
        // The space is zeroed before the read, and the sector is added even if the read fails, so
        // later slots keep their offsets.
        directory->bytes.resize(start + size, 0);
        const bool good = source.ReadNoting(at, Area::Directory, entry,
                                            directory->bytes.data() + start, &parts.findings);
        directory->sectors.push_back(at);
        directory->readable.push_back(good);
    }

    // Turns a directory's slots into entries, for the root with parent -1. Long name parts are
    // gathered until the short entry they precede. Files have their chains followed at once,
    // subdirectories later, in ReadSubdirectory.
    void Parse(const DirectoryBytes& directory, int parent, int limit) {
        const auto sectorSize = static_cast<std::size_t>(parts.fs.sectorSize);
        LongName longName;
        const std::size_t count =
            std::min(directory.bytes.size() / EntrySize, static_cast<std::size_t>(limit));
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t offset = i * EntrySize;
            const std::size_t sector = offset / sectorSize;
            if (!directory.readable[sector]) {
                // An unreadable sector's zeros would end the directory.
                longName.Clear();
                continue;
            }
            const std::uint8_t* raw = directory.bytes.data() + offset;
            // A zero first byte ends the directory: the slots after it are unused and may hold old
            // bytes.
            if (raw[0] == EndOfDirectory) {
                break;
            }
            const int attribute = raw[AttributeOffset];
            // This test precedes the label test, which a long name part would also pass. Erased
            // parts are skipped, so they cannot disturb a name being gathered.
            if (attribute == LongNameMark) {
                if (raw[0] != ErasedMark) {
                    longName.Take(raw);
                }
                continue;
            }
            // The gathered name is fetched and then dropped whatever this slot turns out to be, so
            // it cannot attach itself to a later entry.
            const std::string longText = longName.For(raw);
            longName.Clear();
            if (raw[0] == Dot) {
                // "." and "..": the directory itself and its parent.
                continue;
            }
            if ((attribute & VolumeLabel) != 0 && (attribute & DirectoryBit) == 0) {
                // The label is the first one in the root that is not erased; its 11 bytes are read
                // as a single text, without a split into name and extension.
                if (parent < 0 && raw[0] != ErasedMark && parts.fs.volumeLabel.empty()) {
                    bool unused = false;
                    AppendNameText(Kind::Fat12, TrimPadding(raw, NameSize + ExtensionSize),
                                   &parts.fs.volumeLabel, &unused);
                }
                continue;
            }
            Entry entry =
                MakeEntry(raw, directory.sectors[sector], static_cast<int>(offset % sectorSize));
            if (entry.erased && !options.erased) {
                continue;
            }
            // An erased entry gets no long name, since its first name byte, which the checksum
            // covers, has been overwritten.
            entry.longName = entry.erased ? std::string() : longText;
            entry.parent = parent;
            // The parent was listed before its contents are parsed, so its own path is already
            // complete.
            entry.path = parent < 0 ? entry.name
                                    : parts.entries[static_cast<std::size_t>(parent)].path + "/" +
                                          entry.name;
            parts.entries.push_back(std::move(entry));
            const int index = static_cast<int>(parts.entries.size()) - 1;
            // An erased entry's chain is not followed: its clusters may have been freed or given
            // to other files.
            if (!parts.entries.back().erased && !parts.entries.back().directory) {
                FollowChain(index);
            }
        }
    }

    void ReadSubdirectory(int index) {
        FollowChain(index);
        const std::vector<int> chain = parts.entries[static_cast<std::size_t>(index)].chain;
        DirectoryBytes bytes;
        // All the clusters are claimed before any is read. If one already belongs to a directory,
        // nothing of this one is listed; as a cluster can be claimed just once, a directory that
        // leads back to itself cannot keep ReadAll going.
        for (const int cluster : chain) {
            if (directoryClusters[static_cast<std::size_t>(cluster)]) {
                Note(&parts.findings, FindingKind::DirectoryLoop, Area::Directory, index, cluster,
                     0, 0, false);
                return;
            }
            directoryClusters[static_cast<std::size_t>(cluster)] = true;
        }
        for (const int cluster : chain) {
            std::vector<SectorAt> sectors;
            Fat12ClusterSectors(parts.fs, cluster, &sectors);
            for (const SectorAt& at : sectors) {
                Add(at, index, &bytes);
            }
        }
        Parse(bytes, index, static_cast<int>(bytes.bytes.size() / EntrySize));
    }

    // Follows the entry's chain: a file's as far as its size needs, a
    // directory's to its end.
    void FollowChain(int index) {
        Entry& entry = parts.entries[static_cast<std::size_t>(index)];
        const FileSystem& fs = parts.fs;
        const std::int64_t clusterBytes =
            static_cast<std::int64_t>(fs.clusterSectors) * fs.sectorSize;
        // Clusters needed, rounded up: with 1024-byte clusters a size of 1024 needs 1 and 1025
        // needs 2. A directory has no size to go by; its -1 equals no count of clusters held.
        const std::int64_t needed =
            entry.directory ? -1 : (entry.size + clusterBytes - 1) / clusterBytes;
        // Every finding of this walk goes through here, so a damaging one also marks the entry as
        // incomplete.
        auto note = [&](FindingKind kind, int cluster, int value, int other, bool damaging) {
            Note(&parts.findings, kind, Area::Chain, index, cluster, value, other, damaging);
            if (damaging) {
                entry.complete = false;
            }
        };
        const int last = static_cast<int>(parts.table.size()) - 1;
        // A chain never covers more bytes than the disk spans: a hostile
        // parameter block cannot make a small disk read as a large one.
        const std::int64_t most = parts.diskBytes / clusterBytes + 1;
        // An empty file rightly has no first cluster, so its chain stays empty without a finding.
        if (needed == 0 && entry.firstCluster == 0) {
            return;
        }
        // The first cluster is about to be used as an index, so it must lie in the table. For an
        // empty file a bad number is noted but costs no data.
        if (entry.firstCluster < FirstDataCluster || entry.firstCluster > last) {
            note(FindingKind::FirstClusterBad, -1, entry.firstCluster, 0, needed != 0);
            return;
        }
        std::vector<bool> visited(parts.table.size(), false);
        bool crossed = false;
        int cluster = entry.firstCluster;
        for (;;) {
            // Tested before the cluster is added, so the chain holds each cluster once and the
            // walk must end.
            if (visited[static_cast<std::size_t>(cluster)]) {
                note(FindingKind::ChainLoop, cluster, 0, 0, true);
                break;
            }
            visited[static_cast<std::size_t>(cluster)] = true;
            const int owner = owners[static_cast<std::size_t>(cluster)];
            // A cluster shared with an earlier entry is reported once for the chain, at the first
            // crossing, and the walk goes on: which of the two entries is right cannot be told
            // from here.
            if (owner >= 0 && owner != index && !crossed) {
                note(FindingKind::ChainCrosses, cluster, 0, owner, false);
                crossed = true;
            }
            entry.chain.push_back(cluster);
            const int value = parts.table[static_cast<std::size_t>(cluster)];
            const auto held = static_cast<std::int64_t>(entry.chain.size());
            if (held >= most && held != needed) {
                note(FindingKind::ChainPastDisk, cluster, value, 0, true);
                break;
            }
            // A file's walk stops as soon as its size is covered; a last cluster without an end
            // mark is noted but harms nothing. A file of size 0 that has a first cluster does not
            // stop here, as held starts at 1, and is followed to the end of its chain.
            if (held == needed) {
                if (value < FirstEndValue) {
                    note(FindingKind::ChainLonger, cluster, value, static_cast<int>(needed), false);
                }
                break;
            }
            if (value >= FirstEndValue) {
                // Only a file can end early: a directory's needed is -1, below any held.
                if (needed > held) {
                    note(FindingKind::ChainEndsEarly, cluster, static_cast<int>(held),
                         static_cast<int>(needed), true);
                }
                break;
            }
            if (value == 0) {
                note(FindingKind::ChainFree, cluster, value, 0, true);
                break;
            }
            // Tested before the reserved range, which contains this value.
            if (value == BadCluster) {
                note(FindingKind::ChainBadCluster, cluster, value, 0, true);
                break;
            }
            // Values from 0xFF0 to 0xFF6 are named as reserved here; the range test below would
            // otherwise report them as past the disk.
            if (value >= FirstReservedValue) {
                note(FindingKind::ChainReserved, cluster, value, 0, true);
                break;
            }
            // Catches 1 and numbers beyond the last cluster, so the next turn of the loop can
            // index visited, owners and table with the value.
            if (value < FirstDataCluster || value > last) {
                note(FindingKind::ChainPastDisk, cluster, value, 0, true);
                break;
            }
            cluster = value;
        }
        // Clusters are claimed after the walk, and the first claim stands, so a later chain
        // reports the earlier entry as the owner.
        for (const int each : entry.chain) {
            if (owners[static_cast<std::size_t>(each)] < 0) {
                owners[static_cast<std::size_t>(each)] = index;
            }
        }
    }

    SectorSource& source;
    const Options& options;
    VolumeParts& parts;
    std::vector<int> owners;
    std::vector<bool> directoryClusters;
};

}  // namespace

// Appends the cluster's sectors in order. Data starts at cluster 2: on the 720 KB format, with
// data from sector 14 and 2 sectors a cluster, cluster 3 is sectors 16 and 17.
void Fat12ClusterSectors(const FileSystem& fs, int cluster, std::vector<SectorAt>* sectors) {
    const int first = fs.firstDataSector + (cluster - FirstDataCluster) * fs.clusterSectors;
    for (int i = 0; i < fs.clusterSectors; ++i) {
        sectors->push_back(LinearSector(fs, first + i));
    }
}

// Looks for a plausible parameter block first, then for a known geometry backed by the FAT's media
// byte. True means that fs describes the volume; on false just its evidence has grown, and status
// is changed only for a failed read or for a forced try that finds no usable layout.
bool ProbeFat12(D88Reader& reader, Walks& walks, bool forced, FileSystem* fs, Status* status) {
    const int n = SizeCodeOf(reader, 0, 1);
    Probe boot;
    boot.sector = SectorOf(0, 0, 1, n < 0 ? 0 : n);
    // Size code 5 is 4096 bytes, the largest sector that a parameter block may give here, so
    // anything larger is turned down before it is read.
    if (n < 0 || n > MaxSectorSizeCode) {
        boot.kind = n < 0 ? ProbeKind::SectorUnreadable : ProbeKind::NoParameterBlock;
        boot.value = n < 0 ? static_cast<int>(SectorCondition::Missing) : n;
        boot.field = static_cast<int>(ParameterField::SizeCode);
        fs->evidence.push_back(boot);
        if (forced) {
            *status = Status::NotSupported;
        }
        return false;
    }
    const int sectorSize = NominalSectorLength(n);
    SectorSource& source = walks.For(reader, n);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectorSize), 0);
    const SectorRead read = source.Read(boot.sector, bytes.data());
    // The disk's sectors a track: the highest R of the first tracks, so that
    // a missing sector does not change it. Track 0 alone where it agrees
    // with the parameter block: the walks go no further than the volume
    // reads first.
    const auto disksSectors = [&](int given) {
        int highest = source.HighestSector(0);
        for (int track = 1; track < DiskGeometryTracks && highest != given; ++track) {
            highest = std::max(highest, source.HighestSector(track));
        }
        return highest;
    };
    int trackSectors = 0;
    // The block is parsed into a copy, so values from a block that is turned down do not reach fs.
    FileSystem candidate = *fs;
    candidate.kind = Kind::Fat12;
    if (Usable(read)) {
        ParameterField field{};
        int value = 0;
        if (ParseParameterBlock(bytes.data(), sectorSize, &candidate, &field, &value)) {
            boot.kind = ProbeKind::BootParameterBlock;
            candidate.evidence.push_back(boot);
            candidate.source = Fat12Source::ParameterBlock;
            trackSectors = disksSectors(candidate.sectorsPerTrack);
            // Where block and disk disagree on the sectors a track, the disk wins, since
            // LinearSector has to find sectors where they really lie; the evidence keeps both
            // numbers.
            if (candidate.sectorsPerTrack != trackSectors) {
                Probe geometry;
                geometry.kind = ProbeKind::DiskGeometry;
                geometry.sector = boot.sector;
                geometry.value = trackSectors;
                geometry.other = candidate.sectorsPerTrack;
                candidate.evidence.push_back(geometry);
                candidate.sectorsPerTrack = trackSectors;
            }
            // LinearSector divides by this count, so a disk whose tracks show no sectors is not
            // accepted.
            if (candidate.sectorsPerTrack > 0) {
                *fs = candidate;
                return true;
            }
        }
        boot.kind = ProbeKind::NoParameterBlock;
        boot.field = static_cast<int>(field);
        boot.value = value;
        // Added to fs, not to the candidate, so the evidence does not claim a good parameter block
        // that was then turned down.
        fs->evidence.push_back(boot);
    } else {
        boot.kind = ProbeKind::SectorUnreadable;
        boot.value = static_cast<int>(read.condition);
        fs->evidence.push_back(boot);
    }
    // A system read error stops here, because a geometry guessed from an incomplete read would
    // prove nothing.
    if (source.readFailed()) {
        *status = Status::ReadFailed;
        return false;
    }
    // No real count equals -1, so all of the first four tracks are looked at; there is no
    // parameter block to agree with.
    trackSectors = disksSectors(-1);
    Probe geometry;
    geometry.sector = boot.sector;
    geometry.value = trackSectors;
    const KnownLayout* known = nullptr;
    for (const KnownLayout& each : KnownLayouts) {
        // Sector count and size code together pick out one row: 9 and 18 sectors share size code
        // 2, and 8 sectors go with size code 3.
        if (each.sectorsPerTrack == trackSectors && each.sizeCode == n) {
            known = &each;
        }
    }
    geometry.kind = known != nullptr ? ProbeKind::KnownGeometry : ProbeKind::UnknownGeometry;
    geometry.other = known != nullptr ? known->kilobytes : 0;
    fs->evidence.push_back(geometry);
    if (known == nullptr) {
        if (forced) {
            *status = Status::NotSupported;
        }
        return false;
    }
    // Starts again from fs, which holds the evidence gathered since, and drops whatever the parser
    // left in the candidate.
    candidate = *fs;
    candidate.kind = Kind::Fat12;
    SetKnownLayout(*known, &candidate);
    Probe media;
    // The first FAT sector follows the reserved one: volume sector 1, which is C=0, H=0, R=2.
    media.sector = LinearSector(candidate, candidate.reservedSectors);
    // The boot sector's buffer is large enough for this read, because the row was chosen by the
    // same size code.
    const SectorRead fatRead = source.Read(media.sector, bytes.data());
    if (!Usable(fatRead)) {
        media.kind = ProbeKind::SectorUnreadable;
        media.value = static_cast<int>(fatRead.condition);
    } else {
        // The first byte of a FAT repeats the media byte, which is what tells a FAT12 disk from
        // another one with the same geometry.
        media.kind =
            bytes[0] == known->mediaByte ? ProbeKind::FatMediaByte : ProbeKind::FatMediaByteDiffers;
        media.value = bytes[0];
        media.other = known->mediaByte;
    }
    candidate.evidence.push_back(media);
    // A forced try accepts the geometry even if the media byte differs or could not be read; the
    // evidence still records which.
    if (media.kind == ProbeKind::FatMediaByte || forced) {
        candidate.source = Fat12Source::Geometry;
        *fs = candidate;
        return true;
    }
    fs->evidence = candidate.evidence;
    return false;
}

// Reads the volume that ProbeFat12 described in parts.fs. The FAT comes first: Fat12Volume sizes
// its cluster lists from the table, and each chain is followed through it.
void OpenFat12(SectorSource& source, const Options& options, VolumeParts& parts) {
    ReadFat(source, parts);
    Fat12Volume volume(source, options, parts);
    volume.ReadAll();
}

}  // namespace d88files
}  // namespace quendarix

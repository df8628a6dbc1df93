// N88-BASIC: a system track (directory R1-12, ID sector R13, FAT R14-16),
// clusters of half a track (PC-8801 2D, 40 cylinders) or of a track
// (PC-9801 2DD, 80 cylinders), one FAT byte per cluster.
#include <algorithm>
#include <array>

#include "names.h"
#include "volume_parts.h"

namespace quendarix {
namespace d88files {
namespace {

constexpr int SizeCode = 1;
constexpr int SectorSize = 256;
constexpr int SectorsPerTrack = 16;
constexpr int DirectoryFirst = 1;
constexpr int DirectoryLast = 12;
constexpr int IdSector = 13;
constexpr int FatFirst = 14;
constexpr int FatLast = 16;
// This gives three copies, R14, R15 and R16.
constexpr int FatCopies = FatLast - FatFirst + 1;
constexpr int EntrySize = 16;
constexpr int NameSize = 6;
constexpr int ExtensionSize = 3;
constexpr int AttributeOffset = 9;
constexpr int ClusterOffset = 10;
constexpr int IdTextOffset = 2;

// A FAT byte below the cluster count links to the next cluster, and one just above 0xC0 ends a
// chain and says how many sectors of its last cluster are used.
constexpr int Free = 0xFF;
constexpr int Reserved = 0xFE;
constexpr int LastBase = 0xC0;
// Last-cluster codes 0xC1-0xC8 are sourced; past them (clusters of more
// than 8 sectors) the rule 0xC0 + n is taken and said to be unsure.
constexpr int SourcedLastSectors = 8;
constexpr std::uint8_t NeverUsed = 0xFF;
constexpr std::uint8_t ErasedMark = 0x00;
constexpr std::uint8_t UnknownNameByte = '?';
// At most one FAT byte in this many may hold a value no FAT holds.
constexpr int ImplausibleShare = 8;

// The options can replace the system track's place and the cluster size, but the cylinder count is
// taken from here alone.
struct LayoutFacts {
    int cylinder;
    int head;
    int clusterSectors;
    int cylinders;
};

// 2D: C18 H1, 8-sector clusters; 2DD: C40 H0, 16-sector clusters.
constexpr LayoutFacts TwoDFacts{18, 1, 8, 40};
constexpr LayoutFacts TwoDDFacts{40, 0, 16, 80};

// With 16 sectors a track, clusters of 8 give 2 and clusters of 16 give 1. Zero means that one
// cluster spans several tracks, so callers must handle it before they divide or multiply by the
// result.
int ClustersPerTrack(const FileSystem& fs) {
    return fs.clusterSectors <= fs.sectorsPerTrack ? fs.sectorsPerTrack / fs.clusterSectors : 0;
}

// The clusters the system track takes under one order.
std::vector<int> SystemClusters(const FileSystem& fs, ClusterOrder order) {
    std::vector<int> clusters;
    const int perTrack = ClustersPerTrack(fs);
    if (perTrack == 0) {
        // A cluster of 32 sectors covers two tracks, so system track 80 lies in cluster 80 / 2 =
        // 40.
        clusters.push_back(fs.systemTrack / (fs.clusterSectors / fs.sectorsPerTrack));
    } else if (order == ClusterOrder::HeadsAlternate) {
        // In this order a cylinder holds four clusters: the first halves of heads 0 and 1, then
        // their second halves. C18 H1 therefore takes 18 * 4 + 1 = 73 and, two further on, 75.
        const int first = fs.systemCylinder * 4 + fs.systemHead;
        clusters.push_back(first);
        clusters.push_back(first + 2);
    } else {
        for (int i = 0; i < perTrack; ++i) {
            // The same C18 H1 is track 37, which gives clusters 37 * 2 = 74 and 75 here.
            clusters.push_back(fs.systemTrack * perTrack + i);
        }
    }
    return clusters;
}

// The count is tested before the FAT is indexed, so a system cluster beyond the disk's clusters
// makes the answer false instead of reading past the table.
bool AllReserved(const std::vector<int>& clusters, const std::uint8_t* fat, int count) {
    return std::all_of(clusters.begin(), clusters.end(),
                       [&](int cluster) { return cluster < count && fat[cluster] == Reserved; });
}

// For clusters of 8 sectors this accepts 0xC1 to 0xC8. 0xC0 itself is refused, as it would stand
// for a last cluster with no sectors.
bool IsLastCode(int value, int clusterSectors) {
    return value > LastBase && value - LastBase <= clusterSectors;
}

// The cluster count never exceeds 0xC0, so a link and a last-cluster code cannot be the same
// value. On a disk of 160 clusters with 8 sectors each, 0x9F passes while 0xA0, 0xC0 and 0xC9 do
// not.
bool PlausibleFatByte(int value, const FileSystem& fs) {
    return value == Free || value == Reserved || value < fs.clusterCount ||
           IsLastCode(value, fs.clusterSectors);
}

SectorAt SystemSector(const FileSystem& fs, int r) {
    return SectorOf(fs.systemCylinder, fs.systemHead, r, SizeCode);
}

// Reads the FAT: the first usable copy of R14-16; the others are compared
// with it over the disk's clusters.
void ReadFat(SectorSource& source, VolumeParts& parts) {
    const FileSystem& fs = parts.fs;
    std::array<std::array<std::uint8_t, SectorSize>, FatCopies> copies{};
    std::array<SectorRead, FatCopies> reads{};
    int used = -1;
    // Every copy is read even after a usable one is found, because the comparison below needs them
    // all.
    for (int copy = 0; copy < FatCopies; ++copy) {
        reads[copy] = source.Read(SystemSector(fs, FatFirst + copy), copies[copy].data());
        if (used < 0 && Usable(reads[copy])) {
            used = copy;
        }
    }
    // With no usable copy every cluster reads as free: each chain ends at
    // once, and the first copy's finding says why.
    parts.table.assign(SectorSize, Free);
    // This copy's read is reported in full by NoteRead, and the loop below skips it. It is the
    // copy in use, or R14 when none is usable.
    const int named = used < 0 ? 0 : used;
    NoteRead(reads[named], SystemSector(fs, FatFirst + named), Area::Fat, -1, &parts.findings);
    if (used >= 0) {
        for (int i = 0; i < SectorSize; ++i) {
            parts.table[i] = copies[used][i];
        }
    }
    for (int copy = 0; copy < FatCopies; ++copy) {
        if (copy == named) {
            continue;
        }
        Finding finding;
        finding.area = Area::Fat;
        finding.sector = SystemSector(fs, FatFirst + copy);
        finding.value = copy;
        // When no copy is usable, each remaining one leaves the loop body here, so the comparison
        // below never indexes with a `used` of -1.
        if (!Usable(reads[copy])) {
            finding.kind = FindingKind::FatCopyUnreadable;
            finding.other = static_cast<int>(reads[copy].condition);
            parts.findings.push_back(finding);
            continue;
        }
        int differing = 0;
        // Bytes from the cluster count on describe no cluster, so differences there are not
        // reported.
        for (int cluster = 0; cluster < fs.clusterCount; ++cluster) {
            if (copies[copy][cluster] != copies[used][cluster]) {
                // The finding keeps the first cluster that differs, while the count goes on for
                // all of them.
                if (differing++ == 0) {
                    finding.cluster = cluster;
                }
            }
        }
        if (differing > 0) {
            finding.kind = FindingKind::FatCopiesDiffer;
            finding.other = differing;
            parts.findings.push_back(finding);
        }
    }
}

void ReadIdSector(SectorSource& source, VolumeParts& parts) {
    std::array<std::uint8_t, SectorSize> bytes{};
    const SectorAt at = SystemSector(parts.fs, IdSector);
    const SectorRead read = source.Read(at, bytes.data());
    std::vector<Finding> noted;
    NoteRead(read, at, Area::IdSector, -1, &noted);
    for (Finding& finding : noted) {
        // The ID sector is not needed to read a file.
        finding.damaging = false;
        parts.findings.push_back(finding);
    }
    // Without a usable sector the attribute and text keep the values they had, and the disk can
    // still be opened.
    if (!Usable(read)) {
        return;
    }
    parts.fs.idAttribute = bytes[0];
    std::size_t end = IdTextOffset;
    // The text ends at the first 0x00 or 0xFF, or at the end of the sector. If the byte at offset
    // 2 is already one of these, the text is empty.
    while (end < bytes.size() && bytes[end] != 0x00 && bytes[end] != 0xFF) {
        ++end;
    }
    parts.fs.idText.assign(bytes.begin() + IdTextOffset, bytes.begin() + end);
}

// Follows entry `index`'s chain through the FAT and sets its chain, size
// and completeness; the clusters are marked as its own in `owners`.
void FollowChain(VolumeParts& parts, int index, std::vector<int>& owners) {
    Entry& entry = parts.entries[static_cast<std::size_t>(index)];
    const FileSystem& fs = parts.fs;
    // Each pass of the loop either stops or marks a new cluster, so a chain that links back to
    // itself ends after at most as many passes as the disk has clusters.
    std::vector<bool> visited(static_cast<std::size_t>(fs.clusterCount), false);
    bool crossed = false;
    int sectors = 0;
    // A link past the disk is reported at the cluster that holds it; -1 means the directory
    // entry's own first cluster was out of range.
    int previous = -1;
    int cluster = entry.firstCluster;
    // Every finding of the walk goes through here, so that a damaging one also marks the entry as
    // incomplete.
    auto note = [&](FindingKind kind, int at, int value, int other, bool damaging) {
        Note(&parts.findings, kind, Area::Chain, index, at, value, other, damaging);
        if (damaging) {
            entry.complete = false;
        }
    };
    for (;;) {
        // This must come first, since the cluster number indexes `visited`, the table and `owners`
        // below. A bad link is not tested when it is read but on the next pass, here.
        if (cluster >= fs.clusterCount) {
            note(FindingKind::ChainPastDisk, previous, cluster, 0, true);
            break;
        }
        if (visited[static_cast<std::size_t>(cluster)]) {
            note(FindingKind::ChainLoop, cluster, 0, 0, true);
            break;
        }
        const int value = parts.table[static_cast<std::size_t>(cluster)];
        // A chain that stops at this or the next two checks leaves the offending cluster out, so
        // its sectors are not counted in the size.
        if (value == Free) {
            note(FindingKind::ChainFree, cluster, value, 0, true);
            break;
        }
        if (value == Reserved) {
            note(FindingKind::ChainReserved, cluster, value, 0, true);
            break;
        }
        // With clusters of 8 sectors this stops at 0xC0 and at 0xC9 to 0xFD, which are neither
        // links nor valid last codes.
        if (value >= LastBase && !IsLastCode(value, fs.clusterSectors) && value < Reserved) {
            note(FindingKind::LastCodeUnknown, cluster, value, 0, true);
            break;
        }
        visited[static_cast<std::size_t>(cluster)] = true;
        const int owner = owners[static_cast<std::size_t>(cluster)];
        // Only the first crossing of a chain is reported, and the walk goes on, because a shared
        // cluster alone does not show which of the files is wrong.
        if (owner >= 0 && owner != index && !crossed) {
            note(FindingKind::ChainCrosses, cluster, 0, owner, false);
            crossed = true;
        }
        if (cluster == 0) {
            note(FindingKind::ChainThroughZero, cluster, 0, 0, false);
        }
        entry.chain.push_back(cluster);
        if (IsLastCode(value, fs.clusterSectors)) {
            const int used = value - LastBase;
            // With clusters of 16 sectors, 0xCA means 10 used sectors. They are counted, but as 10
            // is above 8 the length is marked unsure.
            if (used > SourcedLastSectors) {
                note(FindingKind::LastCodeUnsure, cluster, value, used, false);
                entry.lengthUnsure = true;
            }
            sectors += used;
            break;
        }
        // A cluster that links onward counts in full. If cluster 10 holds 11 and cluster 11 holds
        // 0xC3, the file has 8 + 3 = 11 sectors, or 2816 bytes.
        sectors += fs.clusterSectors;
        previous = cluster;
        cluster = value;
    }
    for (const int each : entry.chain) {
        // A cluster stays with the first entry that reached it, so later chains that cross it name
        // that entry.
        if (owners[static_cast<std::size_t>(each)] < 0) {
            owners[static_cast<std::size_t>(each)] = index;
        }
    }
    // The FAT counts whole sectors only, so the size is a multiple of 256 and the true end of the
    // file may lie earlier.
    entry.size = static_cast<std::int64_t>(sectors) * fs.sectorSize;
    entry.sizeRounded = true;
}

Entry MakeEntry(const std::uint8_t* bytes, const SectorAt& at, int offset) {
    Entry entry;
    entry.at = at;
    entry.offset = offset;
    entry.rawName.assign(bytes, bytes + NameSize);
    entry.rawExtension.assign(bytes + NameSize, bytes + NameSize + ExtensionSize);
    entry.attribute = bytes[AttributeOffset];
    entry.firstCluster = bytes[ClusterOffset];
    entry.erased = bytes[0] == ErasedMark;
    // The name is changed in a copy, so the raw name keeps the 0x00 that was read from the disk.
    std::vector<std::uint8_t> shown = entry.rawName;
    if (entry.erased) {
        // KILL overwrites the first byte; what it was is lost.
        shown[0] = UnknownNameByte;
    }
    entry.name = EntryName(Kind::N88Basic, shown, entry.rawExtension, &entry.doubleByte);
    entry.path = entry.name;
    return entry;
}

// Reads every entry of R1-12 (all 192: a live entry after a never-used one
// is listed too).
void ReadDirectory(SectorSource& source, const Options& options, VolumeParts& parts) {
    std::array<std::uint8_t, SectorSize> bytes{};
    for (int r = DirectoryFirst; r <= DirectoryLast; ++r) {
        const SectorAt at = SystemSector(parts.fs, r);
        const SectorRead read = source.Read(at, bytes.data());
        NoteRead(read, at, Area::Directory, -1, &parts.findings);
        if (!Usable(read)) {
            // Zeros would read as erased entries: the sector's entries are
            // left out, and the finding says so.
            continue;
        }
        for (int offset = 0; offset < SectorSize; offset += EntrySize) {
            const std::uint8_t* raw = bytes.data() + offset;
            if (raw[0] == NeverUsed) {
                continue;
            }
            Entry entry = MakeEntry(raw, at, offset);
            // Erased entries are listed only when the options ask for them.
            if (entry.erased && !options.erased) {
                continue;
            }
            if (entry.erased) {
                // Whether KILL frees the chain is not known: it is not
                // followed.
                entry.complete = true;
            }
            parts.entries.push_back(std::move(entry));
        }
    }
}

}  // namespace

// Codes that do not end a chain give 0. With clusters of 8 sectors, 0xC3 gives 3 and 0xC9 gives 0.
int N88LastClusterSectors(int value, int clusterSectors) noexcept {
    return IsLastCode(value, clusterSectors) ? value - LastBase : 0;
}

// Fills in the geometry that ProbeN88 and OpenN88 rely on, so it has to run before them. A
// negative system cylinder or head, or a cluster size of zero or less, selects the layout's
// default. On false, some fields have already been set.
bool ConfigureN88(N88Layout layout, const Options& options, FileSystem* fs) {
    const LayoutFacts& facts = layout == N88Layout::TwoD ? TwoDFacts : TwoDDFacts;
    fs->kind = Kind::N88Basic;
    fs->sizeCode = SizeCode;
    fs->sectorSize = SectorSize;
    fs->sectorsPerTrack = SectorsPerTrack;
    fs->heads = 2;
    fs->firstCluster = 0;
    fs->systemCylinder = options.systemCylinder >= 0 ? options.systemCylinder : facts.cylinder;
    fs->systemHead = options.systemHead >= 0 ? options.systemHead : facts.head;
    fs->systemTrack = fs->systemCylinder * 2 + fs->systemHead;
    fs->clusterSectors = options.clusterSectors > 0 ? options.clusterSectors : facts.clusterSectors;
    if (fs->systemHead > 1 || fs->systemTrack >= MaxTracks) {
        return false;
    }
    const int k = fs->clusterSectors;
    // A cluster must divide a track evenly or cover whole tracks: 8, 16 and 32 sectors pass, 12
    // and 24 do not. The cluster arithmetic elsewhere depends on this.
    if (SectorsPerTrack % k != 0 && k % SectorsPerTrack != 0) {
        return false;
    }
    const int tracks = facts.cylinders * 2;
    // Both default layouts come to 160 clusters: 80 tracks of two, or 160 tracks of one. Clusters
    // of 4 sectors on 40 cylinders would give 320, which is cut to 192 below.
    const int clusters =
        k <= SectorsPerTrack ? tracks * (SectorsPerTrack / k) : tracks / (k / SectorsPerTrack);
    // Cluster numbers stop where the last-cluster codes begin.
    fs->clusterCount = std::min(clusters, LastBase);
    const int perTrack = ClustersPerTrack(*fs);
    fs->order = perTrack == 2 ? ClusterOrder::TrackMajor
                              : (perTrack == 0 || perTrack == 1 ? ClusterOrder::WholeTracks
                                                                : ClusterOrder::TrackMajor);
    fs->orderBasis = OrderBasis::NotNeeded;
    // The two orders differ only when a track holds exactly two clusters, so forcing alternate
    // heads on another layout is refused.
    if (options.order == Options::Order::HeadsAlternate) {
        if (perTrack != 2) {
            return false;
        }
        fs->order = ClusterOrder::HeadsAlternate;
        fs->orderBasis = OrderBasis::Forced;
    } else if (options.order == Options::Order::TrackMajor && perTrack == 2) {
        fs->orderBasis = OrderBasis::Forced;
    }
    return true;
}

// Decides whether the disk looks like N88-BASIC and, unless the options force it, which cluster
// order it uses. Each step is added to the evidence, so a refusal can be explained as well.
bool ProbeN88(SectorSource& source, const Options& options, FileSystem* fs) {
    Probe probe;
    probe.sector = SystemSector(*fs, 1);
    // A damaged system track may lack some sectors: the FAT decides.
    const int laid = source.SectorsPresent(fs->systemTrack, SectorsPerTrack);
    probe.value = laid;
    probe.kind = laid > 0 ? ProbeKind::SystemTrackLaidOut : ProbeKind::SystemTrackNotLaidOut;
    fs->evidence.push_back(probe);
    if (laid == 0) {
        return false;
    }
    std::array<std::uint8_t, SectorSize> fat{};
    int copy = 0;
    // As in ReadFat, the first usable copy is taken, so the probe judges the table that the chains
    // will later be read from.
    for (; copy < FatCopies; ++copy) {
        const SectorAt at = SystemSector(*fs, FatFirst + copy);
        const SectorRead read = source.Read(at, fat.data());
        if (Usable(read)) {
            break;
        }
        Probe unreadable;
        unreadable.kind = ProbeKind::SectorUnreadable;
        unreadable.sector = at;
        unreadable.value = static_cast<int>(read.condition);
        fs->evidence.push_back(unreadable);
    }
    if (copy == FatCopies) {
        return false;
    }
    Probe check;
    check.sector = SystemSector(*fs, FatFirst + copy);
    check.kind = ProbeKind::N88FatPlausible;
    int implausible = 0;
    for (int cluster = 0; cluster < fs->clusterCount; ++cluster) {
        if (!PlausibleFatByte(fat[cluster], *fs)) {
            if (implausible++ == 0) {
                check.kind = ProbeKind::N88FatImplausible;
                check.value = fat[cluster];
                check.other = cluster;
            }
        }
    }
    // This count feeds the final decision: eight times it may not exceed the cluster count. On 160
    // clusters, 20 bad bytes are tolerated and 21 are not.
    check.field = implausible;
    fs->evidence.push_back(check);
    // For C18 H1 the orders expect 74 and 75, or 73 and 75. Cluster 75 is common to both, so
    // whether 74 or 73 is reserved tells them apart.
    const bool underA =
        AllReserved(SystemClusters(*fs, ClusterOrder::TrackMajor), fat.data(), fs->clusterCount);
    const bool twoPerTrack = ClustersPerTrack(*fs) == 2;
    const bool underB =
        twoPerTrack && AllReserved(SystemClusters(*fs, ClusterOrder::HeadsAlternate), fat.data(),
                                   fs->clusterCount);
    Probe reserved;
    reserved.kind = ProbeKind::ReservedSystemClusters;
    reserved.sector = check.sector;
    reserved.value = underA ? 1 : 0;
    // -1 records that the second order does not apply to this layout.
    reserved.other = twoPerTrack ? (underB ? 1 : 0) : -1;
    fs->evidence.push_back(reserved);
    if (twoPerTrack && options.order == Options::Order::Detect) {
        if (underB && !underA) {
            fs->order = ClusterOrder::HeadsAlternate;
            fs->orderBasis = OrderBasis::ReservedClusters;
        } else if (underA && !underB) {
            fs->order = ClusterOrder::TrackMajor;
            fs->orderBasis = OrderBasis::ReservedClusters;
        } else {
            // Both orders fit, or neither does. Track order is then only an assumption, and the
            // basis says so.
            fs->order = ClusterOrder::TrackMajor;
            fs->orderBasis = OrderBasis::Undecided;
        }
    }
    // A damaged FAT still shows N88-BASIC when few of its bytes are wrong;
    // the chains through them are named when the files are listed.
    return implausible * ImplausibleShare <= fs->clusterCount && (underA || underB);
}

// Expects `parts.fs` to be configured and the source to be built for size code 1, as each read
// fills a 256-byte buffer. The FAT and the directory must both be loaded before the chains are
// followed.
void OpenN88(SectorSource& source, const Options& options, VolumeParts& parts) {
    ReadFat(source, parts);
    ReadIdSector(source, parts);
    ReadDirectory(source, options, parts);
    // One table serves all entries, which is how a chain notices clusters taken by an earlier
    // file. -1 means no owner yet.
    std::vector<int> owners(static_cast<std::size_t>(parts.fs.clusterCount), -1);
    for (std::size_t i = 0; i < parts.entries.size(); ++i) {
        if (!parts.entries[i].erased) {
            FollowChain(parts, static_cast<int>(i), owners);
        }
    }
}

// Appends the first `count` sectors of a cluster in reading order, and never more than the cluster
// holds. A caller can pass the used sectors of a last cluster as the count.
void N88ClusterSectors(const FileSystem& fs, int cluster, int count,
                       std::vector<SectorAt>* sectors) {
    const int k = fs.clusterSectors;
    for (int i = 0; i < count && i < k; ++i) {
        int track = 0;
        int r = 0;
        if (k > fs.sectorsPerTrack) {
            // With 32-sector clusters, sector index 20 of cluster 5 is on track 5 * 2 + 1 = 11, at
            // R5.
            track = cluster * (k / fs.sectorsPerTrack) + i / fs.sectorsPerTrack;
            r = i % fs.sectorsPerTrack + 1;
        } else if (fs.order == ClusterOrder::HeadsAlternate) {
            // This reverses the numbering in SystemClusters: cluster 75 is cylinder 18, place 3,
            // so head 1 and the second half, R9 to R16. Cluster 73 is the first half of the same
            // track.
            const int cylinder = cluster / 4;
            const int place = cluster % 4;
            track = cylinder * 2 + place % 2;
            r = (place / 2) * k + i + 1;
        } else {
            // Here cluster 74 is track 37, R1 to R8, and cluster 75 is R9 to R16 of that track.
            const int perTrack = fs.sectorsPerTrack / k;
            track = cluster / perTrack;
            r = (cluster % perTrack) * k + i + 1;
        }
        sectors->push_back(SectorOf(track / 2, track % 2, r, fs.sizeCode));
    }
}

}  // namespace d88files
}  // namespace quendarix

// The empty file systems. FAT12: the boot sector and parameter block of
// the PC-9801 1.23 MB format as observed on NEC's disks (jump EB 1C 90,
// "NEC 2.00"), and of the 1.44 MB format, with their published values; the
// FAT's first byte repeats the media byte, its next two are 0xFF, and every
// other entry is free. N88-BASIC (2D): the system track C18 H1, one cluster
// per half track (the system track is clusters 74 and 75).
#include <algorithm>
#include <array>
#include <vector>

#include "file_systems.h"
#include "store.h"

namespace quendarix {
namespace d88write {
namespace {

// Fat12LayoutOf fills this by position, so the order of the members must match the values listed
// there.
struct Fat12Layout {
    int bytesPerSector;
    int sectorsPerCluster;
    int reservedSectors;
    int fats;
    int rootEntries;
    int totalSectors;
    std::uint8_t mediaByte;
    int sectorsPerFat;
};

constexpr int DirectoryEntrySize = 32;
constexpr int BootJumpSize = 3;
constexpr std::uint8_t BootJump[BootJumpSize] = {0xEB, 0x1C, 0x90};
constexpr char OemName[] = "NEC 2.00";
// Leaves out the terminating zero of OemName, since the field has exactly eight characters.
constexpr int OemNameSize = 8;

// Writes byte by byte because the fields may lie at odd addresses, low byte first: 1232 (0x04D0)
// becomes D0 04.
void PutLe16(std::uint8_t* at, int value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Only the sectors per track and N choose the layout here; WriteEmptyFat12 checks heads and
// cylinders through the total.
bool Fat12LayoutOf(const MediaGeometry& geometry, Fat12Layout* layout) {
    if (geometry.sectors == 8 && geometry.n == 3) {
        *layout = Fat12Layout{1024, 1, 1, 2, 192, 1232, 0xFE, 2};
        return true;
    }
    if (geometry.sectors == 18 && geometry.n == 2) {
        *layout = Fat12Layout{512, 1, 1, 2, 224, 2880, 0xF0, 9};
        return true;
    }
    return false;
}

// Gives linear sector `sector` (C, H, R order) the bytes at `data`.
Status PutSector(Image& image, int disk, const MediaGeometry& geometry, int sector,
                 const Stretch& data) {
    // With 8 sectors per track, linear sector 11 is record 3 of track 1. The record is found by
    // its position on the track, not by its R, so the records must stand in ascending order.
    const int track = sector / geometry.sectors;
    const int record = sector % geometry.sectors;
    if (!HasTrack(image, disk, track)) {
        return Status::BadArgument;
    }
    Track& target = TrackOf(image, disk, track);
    if (static_cast<std::size_t>(record) >= target.records.size()) {
        return Status::BadArgument;
    }
    Record& each = target.records[static_cast<std::size_t>(record)];
    // The record's size field is not rewritten, so the new bytes must have the size of the old.
    if (each.data.size != data.size) {
        return Status::BadArgument;
    }
    each.data = data;
    return Status::Ok;
}

std::vector<std::uint8_t> BootSector(const Fat12Layout& layout, const MediaGeometry& geometry) {
    std::vector<std::uint8_t> boot(static_cast<std::size_t>(layout.bytesPerSector), 0);
    std::copy(BootJump, BootJump + BootJumpSize, boot.begin());
    std::copy(OemName, OemName + OemNameSize, boot.begin() + BootJumpSize);
    // The parameter block begins at byte 11, after the 3-byte jump and the 8-byte name. Bytes not
    // set below keep the zero they were created with.
    std::uint8_t* bpb = boot.data() + BootJumpSize + OemNameSize;
    PutLe16(bpb + 0, layout.bytesPerSector);
    bpb[2] = static_cast<std::uint8_t>(layout.sectorsPerCluster);
    PutLe16(bpb + 3, layout.reservedSectors);
    bpb[5] = static_cast<std::uint8_t>(layout.fats);
    PutLe16(bpb + 6, layout.rootEntries);
    PutLe16(bpb + 8, layout.totalSectors);
    bpb[10] = layout.mediaByte;
    PutLe16(bpb + 11, layout.sectorsPerFat);
    PutLe16(bpb + 13, geometry.sectors);
    PutLe16(bpb + 15, geometry.heads);
    // Hidden sectors (4 bytes at bpb + 17) stay 0.
    return boot;
}

// The N88-BASIC system track and its sectors.
constexpr int N88SystemTrack = 37;
// These numbers are compared with a record's R, which counts from 1, and not with its position on
// the track.
constexpr int N88DirectoryLast = 12;
constexpr int N88IdSector = 13;
constexpr int N88FatFirst = 14;
constexpr int N88FatLast = 16;
constexpr std::uint8_t N88Free = 0xFF;
constexpr std::uint8_t N88Reserved = 0xFE;
constexpr int N88ClustersPerTrack = 2;

}  // namespace

// Expects a disk already formatted with this geometry, as it only points existing records at new
// bytes. The sectors after the root directory are left as they are. Running out of memory reaches
// the caller as std::bad_alloc.
Status WriteEmptyFat12(Image& image, int disk, const MediaGeometry& geometry, int cylinders) {
    Fat12Layout layout{};
    if (!Fat12LayoutOf(geometry, &layout) ||
        cylinders * geometry.heads * geometry.sectors != layout.totalSectors) {
        return Status::NotSupported;
    }
    const auto sectorSize = static_cast<std::size_t>(layout.bytesPerSector);
    const std::vector<std::uint8_t> boot = BootSector(layout, geometry);
    // The three bytes set here hold the first two 12-bit entries; the zeros after them mark free
    // clusters.
    std::vector<std::uint8_t> fatStart(sectorSize, 0);
    fatStart[0] = layout.mediaByte;
    fatStart[1] = 0xFF;
    fatStart[2] = 0xFF;
    // Three stretches are enough for all the sectors written, since records may share one.
    const Stretch bootBytes = AppendToStore(image, boot.data(), boot.size());
    const Stretch fatFirst = AppendToStore(image, fatStart.data(), fatStart.size());
    const Stretch zeros = AppendFill(image, 0, sectorSize);

    // The counter runs through boot sector, FAT copies and root directory without a gap. In the
    // 1232-sector layout these are sector 0, sectors 1 to 4 and sectors 5 to 10.
    int sector = 0;
    Status status = PutSector(image, disk, geometry, sector++, bootBytes);
    for (int copy = 0; copy < layout.fats && status == Status::Ok; ++copy) {
        for (int i = 0; i < layout.sectorsPerFat && status == Status::Ok; ++i) {
            status = PutSector(image, disk, geometry, sector++, i == 0 ? fatFirst : zeros);
        }
    }
    // 192 entries of 32 bytes fill 6 sectors of 1024 bytes; 224 entries fill 14 of 512.
    const int rootSectors = layout.rootEntries * DirectoryEntrySize / layout.bytesPerSector;
    for (int i = 0; i < rootSectors && status == Status::Ok; ++i) {
        status = PutSector(image, disk, geometry, sector++, zeros);
    }
    return status;
}

Status WriteEmptyN88(Image& image, int disk) {
    if (!HasTrack(image, disk, N88SystemTrack)) {
        return Status::BadArgument;
    }
    Track& track = TrackOf(image, disk, N88SystemTrack);
    // Also ensures that front() below has a record to return.
    if (track.records.size() < static_cast<std::size_t>(N88FatLast)) {
        return Status::NotSupported;
    }
    // The first record's size is used for every stretch, while the size fields stay as they are,
    // so the track must have records of one size.
    const std::size_t sectorSize = track.records.front().data.size;
    std::vector<std::uint8_t> fat(sectorSize, N88Free);
    for (int i = 0; i < N88ClustersPerTrack; ++i) {
        const auto cluster = static_cast<std::size_t>(N88SystemTrack * N88ClustersPerTrack + i);
        // Keeps the write inside the table when the sectors are too short to reach these clusters.
        if (cluster < fat.size()) {
            fat[cluster] = N88Reserved;
        }
    }
    const Stretch directory = AppendFill(image, N88Free, sectorSize);
    const Stretch id = AppendFill(image, 0x00, sectorSize);
    const Stretch fatBytes = AppendToStore(image, fat.data(), fat.size());
    // Going by R makes the order of the records on the track irrelevant. A record whose R is
    // outside 1 to 16 keeps its data, and the three FAT sectors share one stretch.
    for (Record& record : track.records) {
        if (record.r >= 1 && record.r <= N88DirectoryLast) {
            record.data = directory;
        } else if (record.r == N88IdSector) {
            record.data = id;
        } else if (record.r >= N88FatFirst && record.r <= N88FatLast) {
            record.data = fatBytes;
        }
    }
    return Status::Ok;
}

}  // namespace d88write
}  // namespace quendarix

// Builds D88 images in memory for the tests: any number of disks, any tracks
// in any stored order, sectors with any ID, data, stored data size and sector
// count, and raw header fields for damaged images.
#ifndef QUENDARIX_TESTS_D88_IMAGE_BUILDER_H
#define QUENDARIX_TESTS_D88_IMAGE_BUILDER_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace d88test {

using Bytes = std::vector<std::uint8_t>;

struct Sector {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 1;
    std::uint8_t n = 1;
    Bytes data;
    // Stored in the header's sector count; by default the track's number of sectors.
    std::optional<std::uint16_t> sectorCount;
    // Stored in the header's data size; by default data.size().
    std::optional<std::uint16_t> dataSize;
    // The header's density, deleted-data mark and status bytes.
    std::uint8_t density = 0;
    std::uint8_t deletedMark = 0;
    std::uint8_t status = 0;
};

// A sector of that ID and data, every other field as the defaults give it.
inline Sector MakeSector(int c, int h, int r, int n, Bytes data) {
    Sector sector;
    sector.c = static_cast<std::uint8_t>(c);
    sector.h = static_cast<std::uint8_t>(h);
    sector.r = static_cast<std::uint8_t>(r);
    sector.n = static_cast<std::uint8_t>(n);
    sector.data = std::move(data);
    return sector;
}

struct Track {
    std::vector<Sector> sectors;
};

struct Disk {
    // Up to 16 bytes go into the header; the rest of the 16 bytes is NUL.
    std::string name;
    std::uint8_t mediaType = 0;
    // Byte at header offset 16, just after the name field.
    std::uint8_t byteAfterName = 0;
    std::map<int, Track> tracks;
    // Track indexes in the order their records are stored; empty means ascending.
    std::vector<int> storageOrder;
    // Raw track table entries that replace the computed ones.
    std::map<int, std::uint32_t> trackEntries;
    // Raw disk size that replaces the computed one.
    std::optional<std::uint32_t> diskSize;
};

// The bytes of one disk: header, then its tracks in storage order.
Bytes BuildDisk(const Disk& disk);
// Disks back to back.
Bytes BuildImage(const std::vector<Disk>& disks);
// The disk with a track table of 160 entries, as some tools write it: its
// first track starts at 0x2A0, where a 164-entry table's last four entries
// would be.
Bytes BuildDiskWithShortTable(const Disk& disk);

// The test pattern: every byte value appears in every sector, and the bytes
// differ from sector to sector and from disk to disk.
std::uint8_t PatternByte(int disk, int track, int r, int index);
Bytes PatternData(int disk, int track, int r, int length);

// A track of the usual layout: C = track / 2, H = track % 2, R = 1 to
// sectorCount, size code n, data of 128 << n bytes from the pattern.
Track StandardTrack(int disk, int track, int sectorCount = 16, int n = 1);
// A disk holding standard tracks 0 to trackCount - 1.
Disk StandardDisk(int disk = 0, int trackCount = 84);

// What a run of whole standard tracks from `track` R = 1 holds: sector data in
// run order, 16 sectors of 256 bytes a track.
Bytes StandardRun(int disk, int track, int length);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);
// The bytes of a file as a string; empty when there is none.
std::string ReadTextFile(const std::filesystem::path& path);

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return dir; }

private:
    std::filesystem::path dir;
};

}  // namespace d88test

#endif  // QUENDARIX_TESTS_D88_IMAGE_BUILDER_H

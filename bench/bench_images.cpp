/*
 * Builds the benchmark images in two ways: the standard and hostile ones in memory through the
 * tests' disk builder, the sparse ones record by record straight into a file, where the data of
 * the foreign records stay holes. Both ways depend on the same four stretches, so the track list
 * and the stretch table below have to change together. Numbers in the headers written here are
 * stored least significant byte first.
 */
#include "bench_images.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

// Follows from the stretch table: 40 sectors from track 2 reach into track 4, 78 from 12 into 16,
// 26 from 30 into 31, and 11 stay on 42.
constexpr int TouchedTracks[] = {2, 3, 4, 12, 13, 14, 15, 16, 30, 31, 42};

// The sectors the four stretches read, as (track, R), in run order.
struct WantedSector {
    int track;
    int r;
};

std::vector<WantedSector> WantedSectors() {
    struct Stretch {
        int track;
        int sectors;
    };
    const Stretch stretches[] = {{2, 40}, {12, 78}, {30, 26}, {42, 11}};
    std::vector<WantedSector> wanted;
    for (const Stretch& stretch : stretches) {
        for (int k = 0; k < stretch.sectors; ++k) {
            // R counts from 1 and starts again on each track: k = 39 of the first stretch gives
            // track 4, R 8.
            wanted.push_back({stretch.track + k / 16, 1 + k % 16});
        }
    }
    return wanted;
}

void PutLe16(std::uint8_t* at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void PutLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

d88test::Bytes StandardImage() {
    return d88test::BuildDisk(d88test::StandardDisk(0, 84));
}

d88test::Bytes HostileImage(int emptyRecords) {
    d88test::Disk disk = d88test::StandardDisk(0, 84);
    d88test::Sector empty;
    empty.c = 0xEE;
    for (int track : TouchedTracks) {
        std::vector<d88test::Sector>& sectors = disk.tracks[track].sectors;
        sectors.insert(sectors.begin(), static_cast<std::size_t>(emptyRecords), empty);
        // Runs after the insertion, so that the empty records claim 65535 too.
        for (d88test::Sector& sector : sectors) {
            sector.sectorCount = 65535;
        }
    }
    return d88test::BuildDisk(disk);
}

void WriteSparseImage(const std::filesystem::path& path, int dataSize) {
    constexpr int HeaderSize = 688;
    constexpr int RecordHeaderSize = 16;
    constexpr int SectorLength = 256;
    const std::vector<WantedSector> wanted = WantedSectors();
    // 65535 - 155 = 65380. The 64-bit type lets an oversized product reach the limit check below
    // without overflowing int.
    const std::int64_t chain = 65535 - static_cast<std::int64_t>(wanted.size());
    const std::int64_t chainBytes = chain * (RecordHeaderSize + dataSize);
    const std::int64_t diskSize =
        HeaderSize + chainBytes +
        static_cast<std::int64_t>(wanted.size()) * (RecordHeaderSize + SectorLength);
    if (diskSize > INT32_MAX) {
        throw std::runtime_error("sparse image larger than 2 GiB");
    }

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint8_t header[HeaderSize] = {};
    PutLe32(header + 0x1C, static_cast<std::uint32_t>(diskSize));
    for (int track = 0; track < 164; ++track) {
        PutLe32(header + 0x20 + 4 * track, HeaderSize);
    }
    out.write(reinterpret_cast<const char*>(header), HeaderSize);

    std::uint8_t record[RecordHeaderSize] = {};
    // No wanted sector has this C: theirs is at most 42 / 2 = 21.
    record[0] = 0xEE;
    PutLe16(record + 4, 65535);
    PutLe16(record + 14, static_cast<unsigned>(dataSize));
    for (std::int64_t k = 0; k < chain; ++k) {
        // The data stay holes: only the headers are written.
        out.seekp(HeaderSize + k * (RecordHeaderSize + dataSize));
        out.write(reinterpret_cast<const char*>(record), RecordHeaderSize);
    }
    // The last header write stops short of that record's data, so this seek puts the wanted
    // sectors behind the hole.
    out.seekp(HeaderSize + chainBytes);
    for (const WantedSector& sector : wanted) {
        std::uint8_t id[RecordHeaderSize] = {};
        id[0] = static_cast<std::uint8_t>(sector.track / 2);
        id[1] = static_cast<std::uint8_t>(sector.track % 2);
        id[2] = static_cast<std::uint8_t>(sector.r);
        id[3] = 1;
        PutLe16(id + 4, 65535);
        PutLe16(id + 14, SectorLength);
        out.write(reinterpret_cast<const char*>(id), RecordHeaderSize);
        const d88test::Bytes data = d88test::PatternData(0, sector.track, sector.r, SectorLength);
        out.write(reinterpret_cast<const char*>(data.data()), SectorLength);
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace bench

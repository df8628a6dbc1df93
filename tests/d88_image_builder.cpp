/*
 * Builds D88 disk images in memory from plain descriptions, so that tests know each byte they
 * should read back. A disk is laid out as a header with its track table, then the tracks' sectors,
 * and an image is such disks end to end. Fields that a description sets explicitly win over the
 * computed ones, which lets a test make headers that contradict their data. The standard disks are
 * filled from one byte formula, and the expected result of a long read comes from the same
 * formula. Helpers for files and a self-removing temporary directory complete it.
 */
#include "d88_image_builder.h"

#include <algorithm>

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace d88test {

namespace {

// The track table ends the header: 0x20 + 4 * 164 = 688.
constexpr std::size_t HeaderSize = 688;
constexpr std::size_t NameSize = 16;
constexpr std::size_t MediaTypeAt = 0x1B;
constexpr std::size_t DiskSizeAt = 0x1C;
constexpr std::size_t TrackTableAt = 0x20;
constexpr int TrackCount = 164;

void PutLe16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

// Header bytes 9 to 13 stay zero. The sector count and data size come from the real contents
// unless the description gives its own, and the data is appended in full even when the stated size
// differs.
void AppendSector(Bytes& body, const Sector& sector, std::size_t sectorsInTrack) {
    Bytes header(16, 0);
    header[0] = sector.c;
    header[1] = sector.h;
    header[2] = sector.r;
    header[3] = sector.n;
    PutLe16(header, 4, sector.sectorCount.value_or(static_cast<std::uint16_t>(sectorsInTrack)));
    header[6] = sector.density;
    header[7] = sector.deletedMark;
    header[8] = sector.status;
    PutLe16(header, 14, sector.dataSize.value_or(static_cast<std::uint16_t>(sector.data.size())));
    body.insert(body.end(), header.begin(), header.end());
    body.insert(body.end(), sector.data.begin(), sector.data.end());
}

}  // namespace

Bytes BuildDisk(const Disk& disk) {
    Bytes header(HeaderSize, 0);
    // A longer name is cut at 16 bytes and a shorter one is followed by zeros.
    for (std::size_t i = 0; i < disk.name.size() && i < NameSize; ++i) {
        header[i] = static_cast<std::uint8_t>(disk.name[i]);
    }
    header[NameSize] = disk.byteAfterName;
    header[MediaTypeAt] = disk.mediaType;

    // A storage order that is given must name each track to be written: a track left out of it is
    // not stored, and at() throws for an index the disk does not have.
    std::vector<int> order = disk.storageOrder;
    if (order.empty()) {
        for (const auto& [index, track] : disk.tracks) {
            order.push_back(index);
        }
    }
    Bytes body;
    for (int index : order) {
        const Track& track = disk.tracks.at(index);
        // The entry is taken before the sectors are appended, so it points at the track's first
        // header; the first stored track gets 688. A track outside 0 to 163 is stored without an
        // entry.
        if (index >= 0 && index < TrackCount) {
            PutLe32(header, TrackTableAt + 4 * static_cast<std::size_t>(index),
                    static_cast<std::uint32_t>(HeaderSize + body.size()));
        }
        for (const Sector& sector : track.sectors) {
            AppendSector(body, sector, track.sectors.size());
        }
    }
    // Explicit entries go in after the computed ones in order to replace them. Their index must be
    // 0 to 163, as the header is still only 688 bytes here.
    for (const auto& [index, entry] : disk.trackEntries) {
        PutLe32(header, TrackTableAt + 4 * static_cast<std::size_t>(index), entry);
    }
    PutLe32(header, DiskSizeAt,
            disk.diskSize.value_or(static_cast<std::uint32_t>(HeaderSize + body.size())));
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

// Track offsets count from each disk's own start, so disks can be joined without adjusting them.
Bytes BuildImage(const std::vector<Disk>& disks) {
    Bytes image;
    for (const Disk& disk : disks) {
        const Bytes bytes = BuildDisk(disk);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    return image;
}

std::uint8_t PatternByte(int disk, int track, int r, int index) {
    // The first bytes name the sector, so that data of a wrong sector never
    // passes; the rest runs through every byte value.
    switch (index) {
        case 0:
            return static_cast<std::uint8_t>(disk);
        case 1:
            return static_cast<std::uint8_t>(track);
        case 2:
            return static_cast<std::uint8_t>(r);
        default:
            // For disk 0, track 2, R=5, index 3 this is 21 + 26 + 145 + 0 = 192.
            return static_cast<std::uint8_t>((index * 7 + track * 13 + r * 29 + disk * 101) & 0xFF);
    }
}

Bytes PatternData(int disk, int track, int r, int length) {
    Bytes data(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        data[static_cast<std::size_t>(i)] = PatternByte(disk, track, r, i);
    }
    return data;
}

// Even tracks are side 0 and odd ones side 1, so track 3 is C=1, H=1. R counts from 1, and N sets
// the length: N=1 gives 128 << 1 = 256 bytes.
Track StandardTrack(int disk, int track, int sectorCount, int n) {
    Track result;
    for (int r = 1; r <= sectorCount; ++r) {
        Sector sector;
        sector.c = static_cast<std::uint8_t>(track / 2);
        sector.h = static_cast<std::uint8_t>(track % 2);
        sector.r = static_cast<std::uint8_t>(r);
        sector.n = static_cast<std::uint8_t>(n);
        sector.data = PatternData(disk, track, r, 128 << n);
        result.sectors.push_back(sector);
    }
    return result;
}

Disk StandardDisk(int disk, int trackCount) {
    Disk result;
    result.name = "DISK" + std::to_string(disk);
    for (int track = 0; track < trackCount; ++track) {
        result.tracks[track] = StandardTrack(disk, track);
    }
    return result;
}

// Assumes 16 sectors of 256 bytes on each track. Byte 4100 falls in sector 16, which is R=1 of the
// next track, at index 4.
Bytes StandardRun(int disk, int track, int length) {
    Bytes run(static_cast<std::size_t>(length));
    for (int k = 0; k < length; ++k) {
        const int sector = k / 256;
        run[static_cast<std::size_t>(k)] =
            PatternByte(disk, track + sector / 16, 1 + sector % 16, k % 256);
    }
    return run;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this one test covers both opening
    // and writing.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Unlike ReadFile, this gives an empty string when the file cannot be opened.
std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("quendarix-test-" + std::to_string(random()) + std::to_string(attempt));
        std::error_code error;
        // create_directory returns false for a directory that already exists, so a name in use
        // leads to another attempt and is never adopted, which matters because the destructor
        // deletes the whole tree.
        if (std::filesystem::create_directory(candidate, error)) {
            dir = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    // With an error code, a failed removal is ignored and does not throw out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

// The table keeps 160 entries, (0x2A0 - 0x20) / 4, and the last four, 16 bytes, are cut out. All
// track data moves forward by 16, so the entries and the size field must be rewritten to match.
Bytes BuildDiskWithShortTable(const Disk& disk) {
    constexpr std::size_t ShortTableEnd = 0x2A0;
    constexpr std::size_t Dropped = 688 - ShortTableEnd;
    const Bytes full = BuildDisk(disk);
    Bytes image(full.size() - Dropped);
    std::copy(full.begin(), full.begin() + ShortTableEnd, image.begin());
    std::copy(full.begin() + 688, full.end(), image.begin() + ShortTableEnd);
    auto put32 = [&image](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    put32(0x1C, static_cast<std::uint32_t>(image.size()));
    for (std::size_t at = 0x20; at < ShortTableEnd; at += 4) {
        const std::uint32_t entry = static_cast<std::uint32_t>(
            full[at] | (full[at + 1] << 8) | (full[at + 2] << 16) | (full[at + 3] << 24));
        // Zero marks an absent track and has to stay zero, since subtracting would wrap it to a
        // huge offset. An entry of 688 becomes 672.
        put32(at, entry == 0 ? 0 : entry - static_cast<std::uint32_t>(Dropped));
    }
    return image;
}

}  // namespace d88test

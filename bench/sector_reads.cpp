// Reads every sector of disk 0 of an image in one of six ways, so that
// bench/run.sh can count the reads of the file each way costs:
//   run      one ReadSectors over the whole disk, track after track
//   single   ReadSector for every sector, in track order
//   reverse  ReadSector for every sector, the tracks from the last to the first
//   listing  for every track ReadSectorIds, then ReadSector for each ID
//   random   ReadSector for every sector, in an order shuffled with a fixed seed
//   random-memory  the same, the file read whole first and opened by OpenMemory
// Prints the number of bytes read; exits 1 when the image cannot be opened.
//   quendarix_sector_reads run|single|reverse|listing|random|random-memory IMAGE.d88
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <quendarix/d88_reader.h>

namespace {

using quendarix::D88Reader;

constexpr int SectorsPerTrack = 16;
constexpr int SectorLength = 256;
constexpr int SizeCode = 1;

// Up to 164 tracks of 16 sectors of 256 bytes.
std::uint8_t buffer[quendarix::MaxTracks * SectorsPerTrack * SectorLength];

long Run(D88Reader& reader) {
    return reader.ReadSectors(0, 0, 0, 1, SizeCode, buffer, static_cast<int>(sizeof buffer));
}

long ReadTrack(D88Reader& reader, int track) {
    long total = 0;
    for (int r = 1; r <= SectorsPerTrack; ++r) {
        total += reader.ReadSector(track, track / 2, track % 2, r, SizeCode, buffer, SectorLength);
    }
    return total;
}

long Single(D88Reader& reader) {
    long total = 0;
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        total += ReadTrack(reader, track);
    }
    return total;
}

// The window reads on forward from where it stands; going backward, each
// track is a jump.
long Reverse(D88Reader& reader) {
    long total = 0;
    for (int track = quendarix::MaxTracks - 1; track >= 0; --track) {
        total += ReadTrack(reader, track);
    }
    return total;
}

long Listing(D88Reader& reader) {
    long total = 0;
    std::uint8_t ids[4 * 65535];
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        const int length = reader.ReadSectorIds(track, ids, static_cast<int>(sizeof ids));
        for (int at = 0; at < length; at += 4) {
            total += reader.ReadSector(track, ids[at], ids[at + 1], ids[at + 2], ids[at + 3],
                                       buffer, SectorLength);
        }
    }
    return total;
}

// Every (track, R) once, shuffled by Fisher-Yates with a fixed linear
// congruential generator, so each run reads in the same order.
long Random(D88Reader& reader) {
    constexpr int Count = quendarix::MaxTracks * SectorsPerTrack;
    static int order[Count];
    for (int i = 0; i < Count; ++i) {
        order[i] = i;
    }
    std::uint32_t state = 12345;
    for (int i = Count - 1; i > 0; --i) {
        state = state * 1103515245u + 12345u;
        const int j = static_cast<int>((state >> 8) % static_cast<std::uint32_t>(i + 1));
        const int kept = order[i];
        order[i] = order[j];
        order[j] = kept;
    }
    long total = 0;
    for (const int at : order) {
        const int track = at / SectorsPerTrack;
        const int r = 1 + at % SectorsPerTrack;
        total += reader.ReadSector(track, track / 2, track % 2, r, SizeCode, buffer, SectorLength);
    }
    return total;
}

// The whole file, read as a caller that reads in no order would: one read.
bool ReadWhole(const char* path, std::vector<std::uint8_t>* bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    bool read = std::fseek(file, 0, SEEK_END) == 0;
    const long size = read ? std::ftell(file) : -1;
    read = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (read) {
        bytes->resize(static_cast<std::size_t>(size));
        read = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    return std::fclose(file) == 0 && read;
}

bool Open(D88Reader& reader, const char* way, const char* path) {
    static std::vector<std::uint8_t> bytes;
    if (std::strcmp(way, "random-memory") != 0) {
        return reader.Open(path);
    }
    return ReadWhole(path, &bytes) && reader.OpenMemory(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    static D88Reader reader;
    if (argc != 3 || !Open(reader, argv[1], argv[2]) || !reader.SelectDisk(0)) {
        std::fprintf(stderr,
                     "Usage: quendarix_sector_reads "
                     "run|single|reverse|listing|random|random-memory IMAGE.d88\n");
        return 1;
    }
    reader.SetSectorRange(1, SectorsPerTrack);
    long total = -1;
    if (std::strcmp(argv[1], "run") == 0) {
        total = Run(reader);
    } else if (std::strcmp(argv[1], "single") == 0) {
        total = Single(reader);
    } else if (std::strcmp(argv[1], "reverse") == 0) {
        total = Reverse(reader);
    } else if (std::strcmp(argv[1], "listing") == 0) {
        total = Listing(reader);
    } else if (std::strcmp(argv[1], "random") == 0 || std::strcmp(argv[1], "random-memory") == 0) {
        total = Random(reader);
    }
    std::printf("%ld\n", total);
    return total < 0 ? 1 : 0;
}

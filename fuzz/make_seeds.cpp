// Writes the fuzzer's seed corpus into the directory given: small images made
// by the tests' image builder, good and damaged, each followed by a few bytes
// that the fuzzer reads as call arguments.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "d88_image_builder.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::StandardTrack;

// A disk with the tracks that the four stretches touch.
Disk TouchedTracks(int disk) {
    Disk result;
    result.name = "SEED";
    for (int track : {2, 3, 4, 12, 13, 14, 15, 16, 30, 31, 42}) {
        result.tracks[track] = StandardTrack(disk, track);
    }
    return result;
}

// Tracks 0 to trackCount - 1 are filled; the others get no entry in the map, so callers may index
// only those below trackCount.
Disk SmallDisk(int trackCount, int sectors, int n) {
    Disk result;
    for (int track = 0; track < trackCount; ++track) {
        result.tracks[track] = StandardTrack(0, track, sectors, n);
    }
    return result;
}

// Damaged seeds start from a SmallDisk and overwrite single fields, so the rest of the image stays
// as the builder lays it out.
std::vector<std::pair<std::string, Bytes>> Seeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("empty", Bytes());
    seeds.emplace_back("header-only", d88test::BuildDisk(Disk()));
    seeds.emplace_back("touched-tracks", d88test::BuildDisk(TouchedTracks(0)));
    seeds.emplace_back("small", d88test::BuildDisk(SmallDisk(4, 4, 0)));
    seeds.emplace_back("two-disks", d88test::BuildImage({SmallDisk(3, 3, 1), SmallDisk(2, 5, 2)}));

    Disk shuffled = SmallDisk(6, 8, 1);
    // A fixed seed gives the engine the same sequence on every run.
    std::mt19937 random(88);
    for (auto& [index, track] : shuffled.tracks) {
        std::shuffle(track.sectors.begin(), track.sectors.end(), random);
        // Inserting at the front makes the storage order the reverse of the order in which the
        // loop visits the tracks.
        shuffled.storageOrder.insert(shuffled.storageOrder.begin(), index);
    }
    seeds.emplace_back("shuffled", d88test::BuildDisk(shuffled));

    Disk counts = SmallDisk(3, 6, 0);
    for (d88test::Sector& sector : counts.tracks[0].sectors) {
        sector.sectorCount = 1;
    }
    // This must follow the loop, which would set it back to 1: the first record now claims 6
    // sectors, the others 1.
    counts.tracks[0].sectors[0].sectorCount = 6;
    counts.tracks[1].sectors[2].sectorCount = 0;
    counts.tracks[2].sectors[1].dataSize = 0xFFFF;
    seeds.emplace_back("bad-counts-and-sizes", d88test::BuildDisk(counts));

    Disk offsets = SmallDisk(3, 2, 0);
    // D88Reader reads entries as signed: this one is negative, 1 points inside the header, and
    // 0x7FFFFFFF lies beyond the disk's end.
    offsets.trackEntries[0] = 0x80000000u;
    offsets.trackEntries[1] = 1;
    offsets.trackEntries[5] = 0x7FFFFFFFu;
    seeds.emplace_back("bad-offsets", d88test::BuildDisk(offsets));

    Disk zero = SmallDisk(2, 2, 0);
    // With size 0 no track entry can lie inside the disk, and the reader's scan ends after this
    // header.
    zero.diskSize = 0;
    seeds.emplace_back("zero-size", d88test::BuildDisk(zero));

    Disk huge = SmallDisk(2, 2, 0);
    // As a signed 32-bit value this is -16, less than a header, so the scan stops before the
    // second disk.
    huge.diskSize = 0xFFFFFFF0u;
    seeds.emplace_back("huge-size", d88test::BuildImage({huge, SmallDisk(1, 1, 0)}));

    // Argument bytes after the image: they select calls on many tracks.
    for (auto& [name, bytes] : seeds) {
        // The reader's fuzzer takes the last byte first: 47 * 37 = 1739, stored as 203, and 203 %
        // 8 = 3 picks ReadOne.
        for (int i = 0; i < 48; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(i * 37));
        }
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: make_seeds DIRECTORY\n", stderr);
        return 1;
    }
    try {
        const std::filesystem::path dir(argv[1]);
        // An existing directory is no error here.
        std::filesystem::create_directories(dir);
        for (const auto& [name, bytes] : Seeds()) {
            d88test::WriteFile(dir / (name + ".d88"), bytes);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}

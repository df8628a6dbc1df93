// Sector ID listing: what a track holds, in stored order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include <quendarix/d88_reader.h>

#include "d88_image_builder.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Sector;
using d88test::Track;
using quendarix::D88Reader;

constexpr std::uint8_t Untouched = 0xCC;

// The IDs as the builder stored them, 4 bytes a record.
Bytes StoredIds(const Track& track) {
    Bytes ids;
    for (const Sector& sector : track.sectors) {
        ids.insert(ids.end(), {sector.c, sector.h, sector.r, sector.n});
    }
    return ids;
}

// A track of 16 standard sectors stored out of R order.
Track ShuffledTrack(int track) {
    Track result = d88test::StandardTrack(0, track);
    std::mt19937 random(static_cast<unsigned>(track) + 1);
    std::shuffle(result.sectors.begin(), result.sectors.end(), random);
    return result;
}

class ListingTest : public ::testing::Test {
protected:
    void OpenAndSelect(const Bytes& image, int disk = 0) {
        const std::filesystem::path path = temp.path() / "image.d88";
        d88test::WriteFile(path, image);
        ASSERT_TRUE(reader.Open(path.string().c_str()));
        ASSERT_TRUE(reader.SelectDisk(disk));
    }

    // Lists into a buffer of `capacity` bytes filled with Untouched.
    Bytes List(int track, int length, int capacity, int* got) {
        Bytes buffer(static_cast<std::size_t>(capacity), Untouched);
        *got = reader.ReadSectorIds(track, buffer.data(), length);
        return buffer;
    }

    Bytes ListAll(int track) {
        int got = 0;
        Bytes buffer = List(track, 4 * 65536, 4 * 65536, &got);
        buffer.resize(static_cast<std::size_t>(got));
        return buffer;
    }

    d88test::TempDir temp;
    D88Reader reader;
};

TEST_F(ListingTest, ListsTheIdsInStoredOrder) {
    Disk disk;
    disk.tracks[4] = ShuffledTrack(4);
    OpenAndSelect(d88test::BuildDisk(disk));
    int got = 0;
    const Bytes buffer = List(4, 64, 80, &got);
    ASSERT_EQ(got, 64);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 64), StoredIds(disk.tracks[4]));
    EXPECT_EQ(Bytes(buffer.begin() + 64, buffer.end()), Bytes(16, Untouched));
}

TEST_F(ListingTest, ListsOnlyWholeEntriesThatFit) {
    Disk disk;
    disk.tracks[4] = ShuffledTrack(4);
    OpenAndSelect(d88test::BuildDisk(disk));
    const Bytes ids = StoredIds(disk.tracks[4]);
    struct Case {
        int length, expected;
    };
    const Case cases[] = {{20, 20}, {6, 4}, {7, 4}, {3, 0}, {0, 0}, {-4, 0}, {1000, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        int got = -1;
        const Bytes buffer = List(4, c.length, 1000, &got);
        ASSERT_EQ(got, c.expected);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, ids.begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + got, buffer.end(),
                                [](std::uint8_t b) { return b == Untouched; }));
    }
}

TEST_F(ListingTest, AbsentOrOutOfRangeTrackListsNothing) {
    Disk disk;
    disk.tracks[0] = ShuffledTrack(0);
    disk.tracks[163] = ShuffledTrack(163);
    disk.trackEntries[7] = 0x80000000u;
    OpenAndSelect(d88test::BuildDisk(disk));
    for (int track : {1, 7, 162, -1, 164, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(track);
        int got = -1;
        const Bytes buffer = List(track, 64, 64, &got);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(buffer, Bytes(64, Untouched));
    }
    EXPECT_EQ(ListAll(163), StoredIds(disk.tracks[163]));
}

TEST_F(ListingTest, NeedsAnOpenFileAndASelectedDisk) {
    std::uint8_t buffer[64];
    EXPECT_EQ(reader.ReadSectorIds(0, buffer, 64), 0);
    Disk disk;
    disk.tracks[0] = ShuffledTrack(0);
    OpenAndSelect(d88test::BuildDisk(disk));
    ASSERT_EQ(reader.ReadSectorIds(0, buffer, 64), 64);
    EXPECT_FALSE(reader.SelectDisk(1));
    EXPECT_EQ(reader.ReadSectorIds(0, buffer, 64), 0);
    ASSERT_TRUE(reader.Open(nullptr));
    EXPECT_EQ(reader.ReadSectorIds(0, buffer, 64), 0);
}

TEST_F(ListingTest, ListsTheTrackOfTheSelectedDisk) {
    Disk first;
    first.tracks[2] = ShuffledTrack(2);
    Disk second;
    second.tracks[2] = d88test::StandardTrack(1, 2, 9, 2);
    OpenAndSelect(d88test::BuildImage({first, second}), 1);
    EXPECT_EQ(ListAll(2), StoredIds(second.tracks[2]));
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_EQ(ListAll(2), StoredIds(first.tracks[2]));
}

TEST_F(ListingTest, EveryTrackOfAVariedImageListsWhatWasStored) {
    // Tracks of 1 to 26 records with any IDs and data sizes, stored in a
    // random order, some track indexes left absent.
    std::mt19937 random(2026);
    Disk disk;
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        if (random() % 5 == 0) {
            continue;
        }
        const int records = 1 + static_cast<int>(random() % 26);
        for (int i = 0; i < records; ++i) {
            Sector sector;
            sector.c = static_cast<std::uint8_t>(random());
            sector.h = static_cast<std::uint8_t>(random());
            sector.r = static_cast<std::uint8_t>(random());
            sector.n = static_cast<std::uint8_t>(random() % 4);
            sector.data = Bytes(random() % 600, static_cast<std::uint8_t>(i));
            disk.tracks[track].sectors.push_back(sector);
        }
        disk.storageOrder.push_back(track);
    }
    std::shuffle(disk.storageOrder.begin(), disk.storageOrder.end(), random);
    OpenAndSelect(d88test::BuildImage({disk, d88test::StandardDisk(1, 4)}));
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        SCOPED_TRACE(track);
        const auto stored = disk.tracks.find(track);
        EXPECT_EQ(ListAll(track),
                  stored == disk.tracks.end() ? Bytes() : StoredIds(stored->second));
    }
}

TEST_F(ListingTest, EndsWhereTheWalkOfReadSectorEnds) {
    Disk disk;
    // A sector count of 0 in the fourth header: only the first three are listed.
    disk.tracks[0] = d88test::StandardTrack(0, 0, 8);
    disk.tracks[0].sectors[3].sectorCount = 0;
    // The third header claims to be the last of its track.
    disk.tracks[1] = d88test::StandardTrack(0, 1, 8);
    disk.tracks[1].sectors[2].sectorCount = 3;
    // Counts that overstate the records: the listing runs into the next
    // track but ends at the end of the file.
    disk.tracks[2] = d88test::StandardTrack(0, 2, 2);
    disk.tracks[3] = d88test::StandardTrack(0, 3, 2);
    for (int track : {2, 3}) {
        for (Sector& sector : disk.tracks[track].sectors) {
            sector.sectorCount = 65535;
        }
    }
    Bytes image = d88test::BuildDisk(disk);
    image.resize(image.size() - 256 - 8);  // cut into the header of the last record
    OpenAndSelect(image);

    const auto idsOf = [&](int track, int count) {
        Bytes ids = StoredIds(disk.tracks[track]);
        ids.resize(4 * static_cast<std::size_t>(count));
        return ids;
    };
    EXPECT_EQ(ListAll(0), idsOf(0, 3));
    EXPECT_EQ(ListAll(1), idsOf(1, 3));
    EXPECT_EQ(ListAll(2), Bytes({1, 0, 1, 1, 1, 0, 2, 1, 1, 1, 1, 1}));
    EXPECT_EQ(ListAll(3), idsOf(3, 1));
}

}  // namespace

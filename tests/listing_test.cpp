// Sector ID listing: what a track holds, in stored order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

#include "d88_image_builder.h"
#include "reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Sector;
using d88test::Track;
using quendarix::D88Reader;

using d88test::Untouched;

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

using quendarix::SectorRecord;
using quendarix::SectorStatus;

class ListingTest : public d88test::ReaderFixture {
protected:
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

    // Describes up to `capacity` records into a buffer of `room` records,
    // each filled with Untouched bytes.
    std::vector<SectorRecord> Records(int track, int capacity, int room, int* got) {
        SectorRecord untouched;
        std::memset(&untouched, Untouched, sizeof untouched);
        std::vector<SectorRecord> records(static_cast<std::size_t>(room), untouched);
        *got = reader.ReadSectorRecords(track, records.data(), capacity);
        return records;
    }

    // Every record of a track, checked against the ID listing: the same
    // records in the same order, each header's fields as they lie in the
    // file, one record right after another.
    std::vector<SectorRecord> AllRecords(int track) {
        int got = 0;
        std::vector<SectorRecord> records = Records(track, 65536, 65536, &got);
        records.resize(static_cast<std::size_t>(got));
        Bytes ids;
        for (const SectorRecord& record : records) {
            ids.insert(ids.end(), {record.c, record.h, record.r, record.n});
        }
        EXPECT_EQ(ids, ListAll(track));
        for (std::size_t i = 1; i < records.size(); ++i) {
            EXPECT_EQ(records[i].headerOffset,
                      records[i - 1].headerOffset + 16 + records[i - 1].dataSize);
        }
        return records;
    }
};

bool SameRecord(const SectorRecord& a, const SectorRecord& b) {
    return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n && a.sectorCount == b.sectorCount &&
           a.density == b.density && a.deletedMark == b.deletedMark && a.status == b.status &&
           a.dataSize == b.dataSize && a.headerOffset == b.headerOffset;
}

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

// Tracks whose headers end a walk early: a sector count of 0 in the fourth
// header of track 0; a third header of track 1 that claims to be the last;
// counts on tracks 2 and 3 that overstate the records, so that a walk runs
// into the next track and ends at the end of the file, which cuts into the
// header of the last record.
Disk DamagedWalks() {
    Disk disk;
    disk.tracks[0] = d88test::StandardTrack(0, 0, 8);
    disk.tracks[0].sectors[3].sectorCount = 0;
    disk.tracks[1] = d88test::StandardTrack(0, 1, 8);
    disk.tracks[1].sectors[2].sectorCount = 3;
    disk.tracks[2] = d88test::StandardTrack(0, 2, 2);
    disk.tracks[3] = d88test::StandardTrack(0, 3, 2);
    for (int track : {2, 3}) {
        for (Sector& sector : disk.tracks[track].sectors) {
            sector.sectorCount = 65535;
        }
    }
    return disk;
}

Bytes DamagedWalksImage(const Disk& disk) {
    Bytes image = d88test::BuildDisk(disk);
    image.resize(image.size() - 256 - 8);
    return image;
}

TEST_F(ListingTest, EndsWhereTheWalkOfReadSectorEnds) {
    const Disk disk = DamagedWalks();
    OpenAndSelect(DamagedWalksImage(disk));

    const auto idsOf = [&](int track, int count) {
        Bytes ids = StoredIds(disk.tracks.at(track));
        ids.resize(4 * static_cast<std::size_t>(count));
        return ids;
    };
    EXPECT_EQ(ListAll(0), idsOf(0, 3));
    EXPECT_EQ(ListAll(1), idsOf(1, 3));
    EXPECT_EQ(ListAll(2), Bytes({1, 0, 1, 1, 1, 0, 2, 1, 1, 1, 1, 1}));
    EXPECT_EQ(ListAll(3), idsOf(3, 1));
}

// --- Describing records -----------------------------------------------------

// Each header's fields as stored, the damage that a dump records included,
// and codes that have no name passed through.
TEST_F(ListingTest, RecordsDescribeEachHeaderAsStored) {
    Disk disk;
    disk.tracks[5] = d88test::StandardTrack(0, 5, 6);
    struct Stored {
        std::uint8_t density, deletedMark, status;
        std::uint16_t dataSize;
    };
    const Stored stored[] = {{0x00, 0x00, 0x00, 256}, {0x40, 0x00, 0xB0, 128},
                             {0x00, 0x10, 0x10, 256}, {0x00, 0x00, 0xA0, 0},
                             {0x00, 0x00, 0xE0, 256}, {0x77, 0x55, 0x42, 300}};
    for (std::size_t i = 0; i < 6; ++i) {
        Sector& sector = disk.tracks[5].sectors[i];
        sector.density = stored[i].density;
        sector.deletedMark = stored[i].deletedMark;
        sector.status = stored[i].status;
        sector.data.resize(stored[i].dataSize, 0x5A);
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    const std::vector<SectorRecord> records = AllRecords(5);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].headerOffset, 688);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].r, i + 1);
        EXPECT_EQ(records[i].sectorCount, 6);
        EXPECT_EQ(records[i].density, stored[i].density);
        EXPECT_EQ(records[i].deletedMark, stored[i].deletedMark);
        EXPECT_EQ(static_cast<int>(records[i].status), stored[i].status);
        EXPECT_EQ(records[i].dataSize, stored[i].dataSize);
    }
    EXPECT_EQ(records[1].status, SectorStatus::DataCrcError);
    EXPECT_TRUE(quendarix::IsFlaggedStatus(records[1].status));
    EXPECT_FALSE(quendarix::IsFlaggedStatus(records[2].status));  // deleted data
    EXPECT_TRUE(quendarix::IsFlaggedStatus(records[5].status));   // unknown code
}

// As many records as fit, nothing past them; none for an absent track, a
// track out of range, no open file or no selected disk.
TEST_F(ListingTest, RecordsOnlyAsManyAsFitAndNoneWhereTheIdListingHasNone) {
    Disk disk;
    disk.tracks[4] = ShuffledTrack(4);
    OpenAndSelect(d88test::BuildDisk(disk));
    const std::vector<SectorRecord> all = AllRecords(4);
    ASSERT_EQ(all.size(), 16u);
    struct Case {
        int track, capacity, expected;
    };
    const Case cases[] = {{4, 5, 5},   {4, 1, 1},  {4, 0, 0},   {4, -3, 0},
                          {4, 40, 16}, {3, 40, 0}, {-1, 40, 0}, {164, 40, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.track) + " " + std::to_string(c.capacity));
        int got = -1;
        const std::vector<SectorRecord> records = Records(c.track, c.capacity, 40, &got);
        ASSERT_EQ(got, c.expected);
        for (int i = 0; i < 40; ++i) {
            SectorRecord untouched;
            std::memset(&untouched, Untouched, sizeof untouched);
            EXPECT_TRUE(SameRecord(records[static_cast<std::size_t>(i)],
                                   i < got ? all[static_cast<std::size_t>(i)] : untouched))
                << i;
        }
    }
    EXPECT_FALSE(reader.SelectDisk(1));
    int got = -1;
    Records(4, 40, 40, &got);
    EXPECT_EQ(got, 0);
}

// Damaged headers end the description where they end the ID listing.
TEST_F(ListingTest, RecordsEndWhereTheIdListingEnds) {
    OpenAndSelect(DamagedWalksImage(DamagedWalks()));
    const std::size_t expected[] = {3, 3, 3, 1};
    for (int track = 0; track < 4; ++track) {
        SCOPED_TRACE(track);
        EXPECT_EQ(AllRecords(track).size(), expected[track]);
    }
}

}  // namespace

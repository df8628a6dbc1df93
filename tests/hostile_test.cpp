// Damaged and hostile images: every request ends with a bounded, defined
// result and never touches memory beyond the lengths it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <quendarix/d88_reader.h>

#include "d88_image_builder.h"
#include "reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Sector;
using d88test::StandardDisk;
using d88test::Track;
using quendarix::D88Reader;

constexpr int MaxRecords = 65535;

// A sector of that ID whose data is the test pattern.
Sector IdOnly(int c, int h, int r, int n, std::size_t dataSize) {
    return d88test::MakeSector(c, h, r, n,
                               d88test::PatternData(0, c, r, static_cast<int>(dataSize)));
}

class HostileTest : public d88test::ReaderFixture {
protected:
    // Reads into a heap buffer of exactly maxLength bytes, so that the
    // sanitizers see any write beyond it.
    int Read(int track, int c, int h, int r, int n, int maxLength) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(maxLength));
        return reader.ReadSector(track, c, h, r, n, buffer.data(), maxLength);
    }

    int List(int track, int length) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length));
        return reader.ReadSectorIds(track, buffer.data(), length);
    }
};

TEST_F(HostileTest, TrackOfSixtyFiveThousandEmptyRecords) {
    // 65533 records of data size 0, then R=1 and R=2 of 256 bytes, then R=3:
    // every header claims 65535 records, so R=3 lies beyond the last one.
    Disk disk;
    Track& track = disk.tracks[2];
    track.sectors.assign(MaxRecords - 2, IdOnly(0xEE, 0, 0, 0, 0));
    track.sectors.push_back(IdOnly(1, 0, 1, 1, 256));
    track.sectors.push_back(IdOnly(1, 0, 2, 1, 256));
    track.sectors.push_back(IdOnly(1, 0, 3, 1, 256));
    for (Sector& sector : track.sectors) {
        sector.sectorCount = MaxRecords;
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_EQ(Read(2, 1, 0, 1, 1, 256), 256);
    EXPECT_EQ(Read(2, 1, 0, 2, 1, 256), 256);
    EXPECT_EQ(Read(2, 1, 0, 3, 1, 256), 0);
    EXPECT_EQ(Read(2, 1, 0, 9, 1, 256), 0);
    EXPECT_EQ(Read(2, 0xEE, 0, 0, 0, 256), 0);  // found, but holds no data
    std::vector<std::uint8_t> run(16 * 256);
    EXPECT_EQ(reader.ReadSectors(2, 1, 0, 1, 1, run.data(), 16 * 256), 2 * 256);
    EXPECT_EQ(List(2, 4 * (MaxRecords + 10)), 4 * MaxRecords);
}

// Every track entry points at one chain: filler records of `distinct` IDs
// over and over, then R = 1 to 4 of tracks 0 to 3, a second R = 2 of each
// (other data), and R = 15 of each after those. Each sector is the first
// record of the chain that carries its ID (R = 7 and 8 are none), whatever
// the order of the calls and however many IDs come before it (more than the
// reader keeps of a chain, too); a run over the four tracks reads what the
// sectors hold.
TEST_F(HostileTest, TracksSharingOneChainFindTheFirstRecordOfEachId) {
    constexpr int Tracks = 4;
    for (const int distinct : {1, 300, 1000}) {
        SCOPED_TRACE(distinct);
        std::vector<Sector> chain;
        for (int k = 0; k < 2000; ++k) {
            chain.push_back(IdOnly(0xEE, k % distinct / 256, k % distinct % 256, 0, 0));
        }
        const auto sector = [](int track, int r, int pattern) {
            return d88test::MakeSector(track / 2, track % 2, r, 1,
                                       d88test::PatternData(pattern, track, r, 256));
        };
        for (int track = 0; track < Tracks; ++track) {
            for (int r = 1; r <= 4; ++r) {
                chain.push_back(sector(track, r, 0));
            }
        }
        for (int track = 0; track < Tracks; ++track) {
            chain.push_back(sector(track, 2, 1));
        }
        for (int track = 0; track < Tracks; ++track) {
            chain.push_back(sector(track, 15, 0));
        }
        Disk disk;
        disk.tracks[0].sectors = chain;
        for (int track = 1; track < Tracks; ++track) {
            disk.trackEntries[track] = 688;
        }
        OpenAndSelect(d88test::BuildDisk(disk));
        // The first record carrying the ID; empty when none does.
        const auto firstData = [&chain](int track, int r) {
            for (const Sector& stored : chain) {
                if (stored.c == track / 2 && stored.h == track % 2 && stored.r == r &&
                    stored.n == 1) {
                    return stored.data;
                }
            }
            return Bytes();
        };
        Bytes whole;
        for (const int r : {15, 1, 8, 2, 7, 4, 3}) {
            for (const int track : {3, 0, 2, 1}) {
                SCOPED_TRACE(testing::Message() << "track " << track << " R=" << r);
                std::vector<std::uint8_t> buffer(256, d88test::Untouched);
                const int got =
                    reader.ReadSector(track, track / 2, track % 2, r, 1, buffer.data(), 256);
                const Bytes expected = firstData(track, r);
                ASSERT_EQ(got, static_cast<int>(expected.size()));
                EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + got), expected);
                EXPECT_EQ(reader.GetReadStop(), expected.empty() ? quendarix::ReadStop::NotFound
                                                                 : quendarix::ReadStop::Complete);
            }
        }
        for (int track = 0; track < Tracks; ++track) {
            for (int r = 1; r <= 4; ++r) {
                const Bytes data = firstData(track, r);
                whole.insert(whole.end(), data.begin(), data.end());
            }
        }
        reader.SetSectorRange(1, 4);
        std::vector<std::uint8_t> run(whole.size());
        ASSERT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, run.data(), static_cast<int>(run.size())),
                  static_cast<int>(whole.size()));
        EXPECT_EQ(Bytes(run.begin(), run.end()), whole);
        reader.SetSectorRange(1, 16);
    }
}

// The first record of each ID is found where IDs repeat side by side and
// where an ID is all zeros: on track 0 the zero ID comes first, on track 1
// after another ID.
TEST_F(HostileTest, FirstRecordOfEachIdWhereIdsRepeatOrAreZero) {
    struct Stored {
        int track;
        int c;
        int pattern;
    };
    const Stored stored[] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 2}, {0, 1, 3}, {0, 0, 4},
                             {0, 2, 5}, {1, 2, 6}, {1, 0, 7}, {1, 0, 8}};
    Disk disk;
    for (const Stored& record : stored) {
        disk.tracks[record.track].sectors.push_back(d88test::MakeSector(
            record.c, 0, 0, 0, d88test::PatternData(0, record.pattern, 1, 128)));
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    struct Case {
        int track;
        int c;
        int pattern;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 2}, {0, 2, 5}, {1, 0, 7}, {1, 2, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " C=" << c.c);
        std::uint8_t buffer[128];
        ASSERT_EQ(reader.ReadSector(c.track, c.c, 0, 0, 0, buffer, 128), 128);
        EXPECT_EQ(Bytes(buffer, buffer + 128), d88test::PatternData(0, c.pattern, 1, 128));
    }
}

// IDs are compared as four whole bytes: IDs whose bytes would run into each
// other if one were shifted a bit too far (C = 0x80 beside H = 1, and so on)
// are different sectors, each found as itself, in either order of asking.
TEST_F(HostileTest, IdsAreComparedAsFourWholeBytes) {
    const int ids[][4] = {{0x80, 0, 5, 1}, {0, 1, 5, 1},    {0, 0x80, 0, 1},
                          {0, 0, 1, 1},    {0, 0, 0x80, 0}, {0, 0, 0, 1}};
    Disk disk;
    for (int k = 0; k < 6; ++k) {
        disk.tracks[0].sectors.push_back(d88test::MakeSector(
            ids[k][0], ids[k][1], ids[k][2], ids[k][3], d88test::PatternData(0, k, 1, 128)));
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    for (const int k : {1, 0, 3, 2, 5, 4, 1, 3, 5}) {
        SCOPED_TRACE(k);
        std::uint8_t buffer[128];
        ASSERT_EQ(reader.ReadSector(0, ids[k][0], ids[k][1], ids[k][2], ids[k][3], buffer, 128),
                  128);
        EXPECT_EQ(Bytes(buffer, buffer + 128), d88test::PatternData(0, k, 1, 128));
    }
}

// A walk that the end of the file cuts short is not taken as the track's
// end: once the file holds the rest, the next call finds the sector.
TEST_F(HostileTest, WalkCutByTheEndOfTheFileIsWalkedAgain) {
    Disk disk = StandardDisk(0, 1);
    disk.diskSize = 688 + 16 * 272;
    const Bytes whole = d88test::BuildDisk(disk);
    const std::string path = WriteImage(Bytes(whole.begin(), whole.end() - 3 * 272));
    ASSERT_TRUE(reader.Open(path.c_str()));
    ASSERT_TRUE(reader.SelectDisk(0));
    std::uint8_t buffer[256];
    EXPECT_EQ(reader.ReadSector(0, 0, 0, 16, 1, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), quendarix::ReadStop::EndOfFile);
    d88test::WriteFile(path, whole);
    ASSERT_EQ(reader.ReadSector(0, 0, 0, 16, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), d88test::PatternData(0, 0, 16, 256));
}

TEST_F(HostileTest, CountsThatDisagreeDoNotCarryTheWalkIntoTheNextTrack) {
    // The first header of track 0 claims 16 records, every later one claims
    // 1; a walk that tested only for "index equals count - 1" would run
    // through every following track to the end of the file.
    Disk disk = StandardDisk(0, 4);
    for (Sector& sector : disk.tracks[0].sectors) {
        sector.sectorCount = 1;
    }
    disk.tracks[0].sectors[0].sectorCount = 16;
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_EQ(Read(0, 0, 0, 2, 1, 256), 256);
    EXPECT_EQ(Read(0, 0, 0, 3, 1, 256), 0);
    EXPECT_EQ(Read(0, 1, 1, 1, 1, 256), 0);  // R=1 of track 3, stored further on
    EXPECT_EQ(List(0, 4 * 100), 2 * 4);
}

TEST_F(HostileTest, DataSizeRunningPastTheEndOfTheFile) {
    Disk disk;
    disk.tracks[0].sectors = {IdOnly(0, 0, 1, 1, 256), IdOnly(0, 0, 2, 1, 10)};
    disk.tracks[0].sectors[1].dataSize = 0xFFFF;
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_EQ(Read(0, 0, 0, 2, 1, 0xFFFF), 10);
    EXPECT_EQ(Read(0, 0, 0, 2, 1, 256), 10);
    EXPECT_EQ(Read(0, 0, 0, 3, 1, 256), 0);
    EXPECT_EQ(List(0, 64), 8);
    std::vector<std::uint8_t> run(512);
    EXPECT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, run.data(), 512), 256);
}

TEST_F(HostileTest, TrackEntryPointingIntoTheDiskHeader) {
    // Track 0's records would start at offset 1 of the header, inside the
    // name: bytes 1 to 16 of the header are read as a sector header whose
    // data size is 4, and the data are header bytes 17 to 20.
    Disk disk;
    disk.name = std::string("\x00\x09\x08\x07\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04", 16);
    ASSERT_EQ(disk.name.size(), 16u);
    disk.byteAfterName = 0x00;
    disk.trackEntries[0] = 1;
    // Track 164 is beyond the table; the field after the table in the
    // reader, the media type, would name the same offset.
    disk.mediaType = 1;
    disk.tracks[1].sectors = {IdOnly(0, 1, 1, 1, 256)};
    Bytes image = d88test::BuildDisk(disk);
    image[17] = 0xA1;
    image[18] = 0xA2;
    image[19] = 0xA3;
    image[20] = 0xA4;
    OpenAndSelect(image);
    std::uint8_t data[8] = {};
    ASSERT_EQ(reader.ReadSector(0, 9, 8, 7, 1, data, 8), 4);
    EXPECT_EQ(Bytes(data, data + 4), Bytes({0xA1, 0xA2, 0xA3, 0xA4}));
    EXPECT_EQ(List(0, 64), 4);
    EXPECT_EQ(Read(1, 0, 1, 1, 1, 256), 256);
    EXPECT_EQ(Read(164, 9, 8, 7, 1, 8), 0);
    EXPECT_EQ(List(164, 64), 0);
}

TEST_F(HostileTest, TopBitSetInEveryOffsetFindsNothingThere) {
    struct Case {
        const char* what;
        std::uint32_t diskSize;
        std::uint32_t entry;
    };
    const Case cases[] = {
        {"entry 0x80000000", 0, 0x80000000u},     {"entry 0xFFFFFFFF", 0, 0xFFFFFFFFu},
        {"disk size 0x80000000", 0x80000000u, 0}, {"disk size 0xFFFFFFFF", 0xFFFFFFFFu, 0},
        {"both", 0xFFFFFFFFu, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = StandardDisk(0, 2);
        if (c.diskSize != 0) {
            disk.diskSize = c.diskSize;
        }
        if (c.entry != 0) {
            disk.trackEntries[0] = c.entry;
        }
        OpenAndSelect(d88test::BuildImage({disk, StandardDisk(1, 2)}));
        EXPECT_EQ(Read(0, 0, 0, 1, 1, 256), 0);
        EXPECT_EQ(List(0, 64), 0);
        std::vector<std::uint8_t> run(1024);
        EXPECT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, run.data(), 1024), 0);
    }
}

TEST_F(HostileTest, RecordsOfAllOnes) {
    // A file that is a header followed by 16-byte records of all 0xFF: every
    // count is 65535 and every data size 65535, so the walk ends at the end of
    // the file after one record.
    Bytes image = d88test::BuildDisk(StandardDisk(0, 1));
    image.resize(688);
    image[0x20] = 0xB0;  // track 0 at 688
    image[0x21] = 0x02;
    image.insert(image.end(), 16 * 100, 0xFF);
    OpenAndSelect(image);
    EXPECT_EQ(Read(0, 0xFF, 0xFF, 0xFF, 0xFF, 1 << 16), 16 * 99);
    EXPECT_EQ(Read(0, 0, 0, 1, 1, 256), 0);
    EXPECT_EQ(List(0, 64), 4);
}

}  // namespace

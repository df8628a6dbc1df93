// The window onto the file at its edges: what it keeps behind a walk that
// slides it, a record too large to hold, data copied across its end, a disk
// or a file that ends inside a record. Each image is small and made so that
// the walk meets the edge it names; the sanitizer build runs them too.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <quendarix/d88_reader.h>

#include "d88_image_builder.h"
#include "reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::MakeSector;
using d88test::PatternData;
using d88test::StandardDisk;
using quendarix::ReadStop;

class WindowEdgesTest : public d88test::ReaderFixture {};

// A disk whose size field reaches beyond the file: counting track 3 again
// and again slides the window on, and the next listing of track 2 still
// finds all of its 16 records.
TEST_F(WindowEdgesTest, ListingAfterSlidingWalksFindsEveryRecord) {
    Disk disk = StandardDisk(0, 8);
    const Bytes whole = d88test::BuildDisk(disk);
    disk.diskSize = static_cast<std::uint32_t>(whole.size() + 100000);
    OpenAndSelect(d88test::BuildDisk(disk));
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(reader.CountSectorRecords(3), 16);
    }
    std::uint8_t ids[4 * 16];
    ASSERT_EQ(reader.ReadSectorIds(2, ids, sizeof ids), 64);
    for (int r = 1; r <= 16; ++r) {
        EXPECT_EQ(ids[4 * (r - 1) + 2], r);
    }
}

// 130 records of 256 bytes, then one of 53,790: the large one does not fit
// the window behind the others, and the walk past it stays inside it.
TEST_F(WindowEdgesTest, RecordLargerThanTheWindowIsWalkedPast) {
    Disk disk;
    for (int r = 1; r <= 130; ++r) {
        disk.tracks[0].sectors.push_back(MakeSector(0, 0, r, 1, PatternData(0, 0, r, 256)));
    }
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 131, 6, PatternData(0, 0, 131, 53790)));
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 132, 1, PatternData(0, 0, 132, 256)));
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_EQ(reader.CountSectorRecords(0), 132);
    std::uint8_t buffer[256];
    ASSERT_EQ(reader.ReadSector(0, 0, 0, 132, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(0, 0, 132, 256));
}

// R=2 stored first, 150 other records, then R=1: a run from R=1 finds R=1
// at the end of the track and R=2 at its start, behind the window, and
// copies each one's own bytes.
TEST_F(WindowEdgesTest, RunFindsASectorBehindTheWindow) {
    Disk disk;
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 2, 1, PatternData(0, 0, 2, 256)));
    for (int r = 10; r < 160; ++r) {
        disk.tracks[0].sectors.push_back(MakeSector(0, 0, r, 1, PatternData(0, 0, r, 256)));
    }
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 1, 1, PatternData(0, 0, 1, 256)));
    OpenAndSelect(d88test::BuildDisk(disk));
    reader.SetSectorRange(1, 2);
    std::uint8_t buffer[512];
    ASSERT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, buffer, 512), 512);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(0, 0, 1, 256));
    EXPECT_EQ(Bytes(buffer + 256, buffer + 512), PatternData(0, 0, 2, 256));
}

// Eight tracks whose records put headers across every block the window
// reads: one across the end of the 8 KiB read where a walk starts, one after
// a jump over 40,000 bytes across the end of the 1 KiB read there, then
// records small, odd and near 4 KiB. The tracks are taken forward, backward
// and out of order, each listed and each sector read, last R first: every
// ID and every byte is the one stored, whatever the window held before.
TEST_F(WindowEdgesTest, WalksSeeWhatIsStoredAfterEveryJump) {
    constexpr int Tracks = 8;
    const int sizes[] = {8174, 40000, 1000, 3, 4079, 2032, 0, 255, 4081, 17, 1};
    Disk disk;
    for (int track = 0; track < Tracks; ++track) {
        int r = 1;
        for (const int size : sizes) {
            disk.tracks[track].sectors.push_back(
                MakeSector(track / 2, track % 2, r, 1, PatternData(0, track, r, size)));
            ++r;
        }
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    const int count = static_cast<int>(sizeof sizes / sizeof sizes[0]);
    std::vector<std::uint8_t> buffer(65536);
    for (const int track :
         {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0, 3, 0, 6, 1, 7, 2, 5, 4}) {
        SCOPED_TRACE(track);
        std::uint8_t ids[4 * 16];
        ASSERT_EQ(reader.ReadSectorIds(track, ids, sizeof ids), 4 * count);
        for (int r = count; r >= 1; --r) {
            SCOPED_TRACE(r);
            const Bytes id = {static_cast<std::uint8_t>(track / 2),
                              static_cast<std::uint8_t>(track % 2), static_cast<std::uint8_t>(r),
                              1};
            EXPECT_EQ(Bytes(ids + 4 * (r - 1), ids + 4 * r), id);
            const Bytes expected = PatternData(0, track, r, sizes[r - 1]);
            ASSERT_EQ(reader.ReadSector(track, track / 2, track % 2, r, 1, buffer.data(), 65536),
                      static_cast<int>(expected.size()));
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(expected.size())),
                      expected);
        }
    }
}

// A disk that ends right after its last header: the sector's data lie
// beyond the disk, and nothing of them is read.
TEST_F(WindowEdgesTest, DataBeyondTheDiskAreNotRead) {
    Disk disk;
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 1, 1, PatternData(0, 0, 1, 256)));
    disk.diskSize = quendarix::ImageHeaderSize + quendarix::SectorHeaderSize;
    OpenAndSelect(d88test::BuildDisk(disk));
    std::uint8_t buffer[256];
    EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
}

// R=2's header is the last of the 8 KiB read where the walk starts, so its
// data begin where the window ends, and the file ends one or two bytes into
// them: the bytes there are read, whether the copy reads into the window
// (256 bytes) or straight into the buffer (4096).
TEST_F(WindowEdgesTest, DataCutJustPastTheWindowGiveTheBytesThere) {
    // The reader reads 8 KiB where a walk starts a track.
    constexpr int TrackStartRead = 8192;
    constexpr int FirstData = TrackStartRead - 2 * quendarix::SectorHeaderSize;
    for (const int size : {256, 4096}) {
        for (const int there : {1, 2}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, " << there << " there");
            Disk disk;
            disk.tracks[0].sectors = {MakeSector(0, 0, 1, 1, PatternData(0, 0, 1, FirstData)),
                                      MakeSector(0, 0, 2, 1, PatternData(0, 0, 2, size))};
            Bytes image = d88test::BuildDisk(disk);
            image.resize(image.size() - static_cast<std::size_t>(size - there));
            OpenAndSelect(image);
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0xEE);
            ASSERT_EQ(reader.ReadSector(0, 0, 0, 2, 1, buffer.data(), size), there);
            const Bytes data = PatternData(0, 0, 2, size);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + there),
                      Bytes(data.begin(), data.begin() + there));
            EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
        }
    }
}

// R=100 of 256 bytes, then R=1 of 16,384 cut by the end of the file after
// 737 of them: a copy too large for the window reads straight into the
// buffer and gives every byte that is there.
TEST_F(WindowEdgesTest, LargeCopyCutByTheFileGivesEveryByteThere) {
    Disk disk;
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 100, 1, PatternData(0, 0, 100, 256)));
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 1, 7, PatternData(0, 0, 1, 16384)));
    Bytes image = d88test::BuildDisk(disk);
    image.resize(1713);
    OpenAndSelect(image);
    std::vector<std::uint8_t> buffer(16384);
    ASSERT_EQ(reader.ReadSector(0, 0, 0, 1, 7, buffer.data(), 16384), 737);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 737), PatternData(0, 0, 1, 737));
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
}

}  // namespace

// The reader's state after a sequence of calls: what a move carries over,
// what a short run leaves for the next call, what closing leaves, and the
// header bytes and offsets at the edges of what a disk can name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <quendarix/d88_reader.h>
#include <quendarix/d88_reader_c.h>

#include "d88_image_builder.h"
#include "reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::MakeSector;
using d88test::PatternData;
using d88test::StandardDisk;
using quendarix::D88Reader;
using quendarix::ReadStop;

class CallSequenceTest : public d88test::ReaderFixture {};

// Track 0 of a standard disk with R=3 storing only 100 of its 256 bytes.
Bytes ShortSectorImage() {
    Disk disk = StandardDisk(0, 4);
    disk.tracks[0].sectors[2].data.resize(100);
    return d88test::BuildDisk(disk);
}

// A moved reader keeps the sector range and the last stop, its stored size
// and its partial bytes, and reads as the reader it came from.
TEST_F(CallSequenceTest, MoveCarriesTheRangeAndTheLastStop) {
    OpenAndSelect(ShortSectorImage());
    reader.SetSectorRange(5, 16);
    std::uint8_t buffer[1024];
    ASSERT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, buffer, 1024), 512);
    D88Reader moved(std::move(reader));
    EXPECT_EQ(moved.GetReadStop(), ReadStop::StoredShort);
    EXPECT_EQ(moved.GetStoppedSectorSize(), 100);
    EXPECT_EQ(moved.GetPartialSectorBytes(), 100);
    EXPECT_EQ(moved.GetStopPosition().r, 3);
    // R=16 of track 1, then R=5 of track 2: the range came along.
    ASSERT_EQ(moved.ReadSectors(1, 0, 1, 16, 1, buffer, 512), 512);
    EXPECT_EQ(Bytes(buffer + 256, buffer + 512), PatternData(0, 2, 5, 256));
    D88Reader assigned;
    assigned = std::move(moved);
    ASSERT_EQ(assigned.ReadSectors(1, 0, 1, 16, 1, buffer, 512), 512);
    EXPECT_EQ(Bytes(buffer + 256, buffer + 512), PatternData(0, 2, 5, 256));
}

// The partial bytes of a short run are that run's: the next single read and
// the next complete run report none.
TEST_F(CallSequenceTest, PartialBytesBelongToTheRunThatStopped) {
    OpenAndSelect(ShortSectorImage());
    std::uint8_t buffer[1024];
    struct Next {
        const char* what;
        int (*call)(D88Reader&, std::uint8_t*);
    };
    const Next nexts[] = {
        {"a single read",
         [](D88Reader& r, std::uint8_t* b) { return r.ReadSector(0, 0, 0, 1, 1, b, 256); }},
        {"a complete run",
         [](D88Reader& r, std::uint8_t* b) { return r.ReadSectors(1, 0, 1, 1, 1, b, 512); }},
        {"a record", [](D88Reader& r, std::uint8_t* b) { return r.ReadRecord(0, 0, b, 256); }},
    };
    for (const Next& next : nexts) {
        SCOPED_TRACE(next.what);
        ASSERT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, buffer, 1024), 512);
        ASSERT_EQ(reader.GetPartialSectorBytes(), 100);
        EXPECT_GT(next.call(reader, buffer), 0);
        EXPECT_EQ(reader.GetPartialSectorBytes(), 0);
        EXPECT_EQ(reader.GetReadStop(), ReadStop::Complete);
    }
}

// The C interface hands the same state on.
TEST_F(CallSequenceTest, TheCInterfaceTellsTheShortRun) {
    const Bytes image = ShortSectorImage();
    quendarix_reader* c = quendarix_reader_new();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(quendarix_reader_open_memory(c, image.data(), image.size()), 1);
    ASSERT_EQ(quendarix_reader_select_disk(c, 0), 1);
    std::uint8_t buffer[1024];
    EXPECT_EQ(quendarix_reader_read_sectors(c, 0, 0, 0, 1, 1, buffer, sizeof buffer), 512);
    EXPECT_EQ(quendarix_reader_partial_bytes(c), 100);
    EXPECT_EQ(quendarix_reader_stopped_sector_size(c), 100);
    EXPECT_EQ(quendarix_reader_read_stop(c), QUENDARIX_STOP_STORED_SHORT);
    quendarix_reader_free(c);
}

// Open, select, close: every read after it says no disk, whatever the
// reads before it said.
TEST_F(CallSequenceTest, ClosedReaderSaysNoDiskForEveryRead) {
    OpenAndSelect(d88test::BuildDisk(StandardDisk(0, 2)));
    std::uint8_t buffer[256];
    ASSERT_EQ(reader.ReadSector(0, 0, 0, 1, 1, buffer, 256), 256);
    ASSERT_TRUE(reader.Close());
    EXPECT_EQ(reader.ReadRecord(0, 0, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);
    EXPECT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);
    EXPECT_EQ(reader.ReadSectorIds(0, buffer, 16), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);
}

// The write-protect byte is the one at 0x1A, and nothing else.
TEST_F(CallSequenceTest, WriteProtectIsTheByteAt0x1A) {
    struct Case {
        int at;
        int expected;
    };
    for (const Case c : {Case{0x1A, 0x10}, Case{0x19, 0}, Case{0x1B, 0}}) {
        SCOPED_TRACE(c.at);
        Bytes image = d88test::BuildDisk(StandardDisk(0, 1));
        image[static_cast<std::size_t>(c.at)] = 0x10;
        OpenAndSelect(image);
        EXPECT_EQ(reader.GetWriteProtect(), c.expected);
    }
}

// A disk size and a track entry of 2^31 - 1, the largest the reader takes:
// the track is present, and its walk meets the end of the file.
TEST_F(CallSequenceTest, LargestEntryIsPresentAndEndsAtTheFile) {
    Disk disk = StandardDisk(0, 1);
    disk.diskSize = 0x7FFFFFFF;
    disk.trackEntries[5] = 0x7FFFFFFF;
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_TRUE(reader.IsTrackPresent(5));
    std::uint8_t buffer[256];
    EXPECT_EQ(reader.ReadSector(5, 2, 1, 1, 1, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
}

// What each call leaves for the getters: a new reader's stored size, a read
// of the image's bytes into no buffer, where a record read stopped, the
// stop of a read with no disk after a failed selection, a flagged record
// that gave no byte, an ID listing with a negative length, and the words
// for a visit.
TEST_F(CallSequenceTest, EachCallLeavesWhatItSays) {
    EXPECT_EQ(reader.GetStoppedSectorSize(), -1);
    Disk disk = StandardDisk(0, 5);
    disk.tracks[0].sectors[0].data.clear();
    disk.tracks[0].sectors[0].status = 0xB0;
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_EQ(reader.ReadImageBytes(0, nullptr, 16), -1);
    EXPECT_EQ(reader.ReadImageBytes(0, nullptr, 0), 0);

    std::uint8_t buffer[256];
    ASSERT_EQ(reader.ReadRecord(4, 0, buffer, 256), 256);
    const quendarix::SectorPosition at = reader.GetStopPosition();
    EXPECT_EQ((std::vector<int>{at.track, at.c, at.h, at.r, at.n}),
              (std::vector<int>{4, 2, 0, 1, 1}));

    EXPECT_EQ(reader.ReadRecord(0, 0, buffer, 256), 0);
    EXPECT_EQ(reader.GetFlaggedSectorCount(), 0);  // no byte of it was copied

    std::fill(std::begin(buffer), std::end(buffer), d88test::Untouched);
    EXPECT_EQ(reader.ReadSectorIds(1, buffer, -4), 0);
    EXPECT_EQ(buffer[0], d88test::Untouched);
    // Room for no whole ID: nothing written, and the call is complete.
    EXPECT_EQ(reader.ReadSector(1, 9, 9, 9, 1, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NotFound);
    EXPECT_EQ(reader.ReadSectorIds(1, buffer, 3), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::Complete);
    EXPECT_EQ(buffer[0], d88test::Untouched);

    const auto visit = [](void*, const quendarix::SectorRecord&) { return true; };
    EXPECT_EQ(reader.VisitSectorRecords(1, 0, visit, nullptr), 16);
    EXPECT_STREQ(reader.DescribeLastCall(), "track 1: 16 records listed");

    EXPECT_FALSE(reader.SelectDisk(5));
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoSuchDisk);
    EXPECT_EQ(reader.ReadRecord(1, 0, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);
}

#ifndef _WIN32
// A failed open is described as one, with its path cut to fit and ending
// in "..." when it is longer than the description keeps.
TEST_F(CallSequenceTest, FailedOpenIsDescribedWithItsPathCutToFit) {
    const std::string shortPath = (temp.path() / "missing.d88").string();
    EXPECT_FALSE(reader.Open(shortPath.c_str()));
    EXPECT_EQ(std::string(reader.DescribeLastCall()),
              "cannot open " + shortPath + ": " + std::strerror(ENOENT));
    const std::string longPath = temp.path().string() + "/" + std::string(300, 'p');
    EXPECT_FALSE(reader.Open(longPath.c_str()));
    EXPECT_EQ(std::string(reader.DescribeLastCall()),
              "cannot open " + longPath.substr(0, quendarix::MaxDescribedPath - 4) +
                  "...: " + std::strerror(ENAMETOOLONG));
}
#endif

#ifdef __linux__
using d88test::OpenDescriptors;

// A reader that is moved to closes its own file and takes the other's,
// with the words for what the other did last; the reader moved from says
// it was closed.
TEST_F(CallSequenceTest, MoveAssignmentClosesTheOldFileAndTakesTheWords) {
    const std::string first = WriteImage(d88test::BuildDisk(StandardDisk(0, 2)), "first.d88");
    const std::string second = WriteImage(d88test::BuildDisk(StandardDisk(1, 2)), "second.d88");
    D88Reader from;
    ASSERT_TRUE(from.Open(second.c_str()));
    ASSERT_TRUE(reader.Open(first.c_str()));
    const int before = OpenDescriptors();
    reader = std::move(from);
    EXPECT_EQ(OpenDescriptors(), before - 1);
    EXPECT_EQ(std::string(reader.DescribeLastCall()), "opened " + second + ": 1 disk");
    EXPECT_STREQ(from.DescribeLastCall(), "closed");
}
#endif

#ifndef _WIN32
// After a failed Open the next one starts clean: /dev/zero opens with no
// error left from the missing file.
TEST_F(CallSequenceTest, OpenAfterAFailedOneStartsClean) {
    EXPECT_FALSE(reader.Open((temp.path() / "missing.d88").string().c_str()));
    EXPECT_EQ(reader.GetReadError(), ENOENT);
    ASSERT_TRUE(reader.Open("/dev/zero"));
    EXPECT_EQ(reader.GetReadError(), 0);
    EXPECT_EQ(reader.GetDiskCount(), 1);
    ASSERT_TRUE(reader.SelectDisk(0));
    // A device that has no size cannot be told to end before its disk.
    EXPECT_NE(reader.CheckDisk().problem, quendarix::DiskProblem::SizeBeyondFile);
}
#endif

}  // namespace

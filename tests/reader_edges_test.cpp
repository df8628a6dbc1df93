// Crafted images and files at the edges of the reader's rules: every size
// code on one track, IDs out of range on a cut track, a window that moves
// with its reader, headers around the window's slide, a listing after a very
// large record, offsets at the largest the reader handles, and opening files
// one after another.
#include <quendarix/d88_reader.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "d88_image_builder.h"
#include "reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::MakeSector;
using d88test::PatternData;
using d88test::StandardDisk;
using d88test::Untouched;
using quendarix::ReadStop;

class ReaderEdgesTest : public d88test::ReaderFixture {
protected:
#ifndef _WIN32
    // A sparse file of two disks: a header alone, then one that claims
    // 0x7FFFFFFF bytes, whose track entries (from the second disk's start)
    // lead to the pieces written at their file offsets. Empty when the file
    // system takes no sparse file of 2 GiB.
    std::string WriteLargeImage(const std::map<int, std::int64_t>& tracks,
                                const std::map<std::int64_t, Bytes>& pieces) {
        const std::string path = WriteImage(Bytes(), "sparse.d88");
        Disk first;
        first.diskSize = quendarix::ImageHeaderSize;
        Disk second;
        second.diskSize = 0x7FFFFFFF;
        for (const auto& [track, at] : tracks) {
            second.trackEntries[track] =
                static_cast<std::uint32_t>(at - quendarix::ImageHeaderSize);
        }
        const Bytes headers = d88test::BuildImage({first, second});
        const int file = ::open(path.c_str(), O_WRONLY);
        bool written = file >= 0 && ::pwrite(file, headers.data(), headers.size(), 0) ==
                                        static_cast<ssize_t>(headers.size());
        for (const auto& [at, bytes] : pieces) {
            written = written && ::pwrite(file, bytes.data(), bytes.size(), at) ==
                                     static_cast<ssize_t>(bytes.size());
        }
        if (file >= 0) {
            ::close(file);
        }
        return written ? path : std::string();
    }
#endif
};

// R=1 with every size code from 0 to 255, one data byte each: each N finds
// its own record, and N=256, which no byte stores, finds none.
TEST_F(ReaderEdgesTest, EverySizeCodeFindsItsOwnRecord) {
    Disk disk;
    for (int n = 0; n <= 255; ++n) {
        disk.tracks[0].sectors.push_back(
            MakeSector(0, 0, 1, n, Bytes(1, static_cast<std::uint8_t>(n))));
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    std::uint8_t byte = Untouched;
    for (int n : {0, 1, 23, 24, 200, 255}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, n, &byte, 1), 1);
        EXPECT_EQ(byte, n);
    }
    byte = Untouched;
    EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 256, &byte, 1), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NotFound);
    EXPECT_EQ(byte, Untouched);
}

// An ID value outside 0 to 255 is never stored: on a track that the end of
// the file cuts, it is not found, as it would not be on a whole one.
TEST_F(ReaderEdgesTest, IdOutOfRangeIsNotFoundEvenOnACutTrack) {
    Bytes image = d88test::BuildDisk(StandardDisk(0, 1));
    image.resize(image.size() - 300);
    OpenAndSelect(image);
    std::uint8_t buffer[256];
    EXPECT_EQ(reader.ReadSector(0, 0, 0, 16, 1, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
    for (int c : {300, -1}) {
        EXPECT_EQ(reader.ReadSector(0, c, 0, 1, 1, buffer, 256), 0);
        EXPECT_EQ(reader.GetReadStop(), ReadStop::NotFound) << c;
    }
}

// A reader moved onto another keeps nothing of the window it had: the
// other image's bytes at the same offsets are read.
TEST_F(ReaderEdgesTest, MovedReaderReadsOnlyTheImageItTookOver) {
    quendarix::D88Reader first;
    ASSERT_TRUE(first.Open(WriteImage(d88test::BuildDisk(StandardDisk(1, 2)), "a.d88").c_str()));
    ASSERT_TRUE(first.SelectDisk(0));
    Disk other = StandardDisk(2, 2);
    // Other bytes from the very first one of the track on.
    for (d88test::Sector& sector : other.tracks[0].sectors) {
        sector.c = 5;
        sector.r = static_cast<std::uint8_t>(sector.r + 100);
    }
    quendarix::D88Reader second;
    ASSERT_TRUE(second.Open(WriteImage(d88test::BuildDisk(other), "b.d88").c_str()));
    ASSERT_TRUE(second.SelectDisk(0));
    std::uint8_t ids[4 * 16];
    ASSERT_EQ(first.ReadSectorIds(0, ids, sizeof ids), 64);  // fills first's window
    first = std::move(second);
    ASSERT_EQ(first.ReadSectorIds(0, ids, sizeof ids), 64);
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(ids[2], 101);
    std::uint8_t buffer[256];
    ASSERT_EQ(first.ReadSector(0, 5, 0, 101, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(2, 0, 1, 256));
}

// 130 records of 260 bytes: the walk's window slides within this track
// (32 KiB), and every record reads as stored, in order and out of order.
TEST_F(ReaderEdgesTest, RecordsAroundTheWindowsSlideReadAsStored) {
    Disk disk;
    for (int r = 1; r <= 130; ++r) {
        disk.tracks[0].sectors.push_back(MakeSector(0, 0, r, 1, PatternData(0, 0, r, 260)));
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    std::uint8_t buffer[260];
    for (int r : {116, 1, 130, 115, 117, 60, 116}) {
        SCOPED_TRACE(r);
        ASSERT_EQ(reader.ReadSector(0, 0, 0, r, 1, buffer, 260), 260);
        EXPECT_EQ(Bytes(buffer, buffer + 260), PatternData(0, 0, r, 260));
    }
    std::uint8_t ids[4 * 130];
    ASSERT_EQ(reader.ReadSectorIds(0, ids, sizeof ids), 4 * 130);
    EXPECT_EQ(ids[4 * 115 + 2], 116);
}

// After 117 records of 256 bytes comes one of 57,320 and one more: the
// listings fill exactly what they are given and nothing after it.
TEST_F(ReaderEdgesTest, ListingsAfterAVeryLargeRecordStayInTheirBuffers) {
    Disk disk;
    for (int r = 1; r <= 117; ++r) {
        disk.tracks[0].sectors.push_back(MakeSector(0, 0, r, 1, PatternData(0, 0, r, 256)));
    }
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 118, 6, Bytes(57320, 0x66)));
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 119, 1, PatternData(0, 0, 119, 256)));
    OpenAndSelect(d88test::BuildDisk(disk));
    ASSERT_EQ(reader.CountSectorRecords(0), 119);
    std::vector<quendarix::SectorRecord> records(121);
    std::memset(records.data(), Untouched, sizeof(quendarix::SectorRecord) * records.size());
    EXPECT_EQ(reader.ReadSectorRecords(0, records.data(), 119), 119);
    EXPECT_EQ(records[117].dataSize, 57320);
    EXPECT_EQ(records[118].r, 119);
    const auto* after = reinterpret_cast<const std::uint8_t*>(&records[119]);
    for (std::size_t i = 0; i < 2 * sizeof(quendarix::SectorRecord); ++i) {
        ASSERT_EQ(after[i], Untouched) << "byte " << i << " past the records";
    }
    Bytes ids(4 * 119 + 3, Untouched);
    EXPECT_EQ(reader.ReadSectorIds(0, ids.data(), 4 * 119 + 3), 4 * 119);
    EXPECT_EQ(ids[4 * 118 + 2], 119);
    EXPECT_EQ(Bytes(ids.end() - 3, ids.end()), Bytes(3, Untouched));
    std::uint8_t buffer[256];
    ASSERT_EQ(reader.ReadSector(0, 0, 0, 119, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(0, 0, 119, 256));
}

#ifndef _WIN32
// A sparse 2 GiB file: disk 1 (after a disk of a header alone) claims
// 0x7FFFFFFF bytes, and its track 0's only header lies at 2^31 - 16, the
// last a header can: it is listed.
TEST_F(ReaderEdgesTest, HeaderAtTheLargestOffsetIsListed) {
    constexpr std::int64_t HeaderAt = (std::int64_t{1} << 31) - 16;
    Bytes record = {1, 2, 3, 0, 1, 0};
    record.resize(16, 0);
    const std::string path = WriteLargeImage({{0, HeaderAt}}, {{HeaderAt, record}});
    if (path.empty()) {
        GTEST_SKIP() << "this file system takes no sparse file of 2 GiB";
    }
    ASSERT_TRUE(reader.Open(path.c_str()));
    ASSERT_EQ(reader.GetDiskCount(), 2);
    ASSERT_TRUE(reader.SelectDisk(1));
    std::uint8_t ids[8];
    ASSERT_EQ(reader.ReadSectorIds(0, ids, sizeof ids), 4);
    EXPECT_EQ(Bytes(ids, ids + 4), Bytes({1, 2, 3, 0}));
}

// The same 2 GiB file, grown past 2^31: track 0's sector ends at 2^31, the
// largest offset the reader reads, and is read whole; track 1's header lies
// in that sector's data and its own data run past 2^31: they are read up to
// there, as if the file ended, and listed so.
TEST_F(ReaderEdgesTest, SectorsAreReadUpToTheLargestOffset) {
    constexpr std::int64_t Limit = std::int64_t{1} << 31;
    constexpr std::int64_t WholeAt = Limit - 256 - 16;
    constexpr std::int64_t CutAt = Limit - 128 - 16;
    // One record of 256 bytes on each track: C, H, R, N, a sector count of
    // 1, a data size of 0x100; track 1's written over track 0's data.
    const auto record = [](int h) {
        Bytes bytes = {0, static_cast<std::uint8_t>(h), 1, 1, 1, 0};
        bytes.resize(14, 0);
        bytes.push_back(0x00);
        bytes.push_back(0x01);
        const Bytes data = PatternData(0, h, 1, 256);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    };
    Bytes tail = record(0);
    const Bytes cut = record(1);
    std::copy(cut.begin(), cut.begin() + 144, tail.begin() + (CutAt - WholeAt));
    const std::string path = WriteLargeImage({{0, WholeAt}, {1, CutAt}},
                                             {{WholeAt, tail}, {Limit + 300, Bytes(1, 0xEE)}});
    if (path.empty()) {
        GTEST_SKIP() << "this file system takes no sparse file of 2 GiB";
    }
    ASSERT_TRUE(reader.Open(path.c_str()));
    ASSERT_TRUE(reader.SelectDisk(1));
    std::uint8_t buffer[256];
    ASSERT_EQ(reader.ReadSector(0, 0, 0, 1, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), Bytes(tail.begin() + 16, tail.end()));
    EXPECT_EQ(reader.GetReadStop(), ReadStop::Complete);
    std::memset(buffer, Untouched, sizeof buffer);
    ASSERT_EQ(reader.ReadSector(1, 0, 1, 1, 1, buffer, 256), 128);
    EXPECT_EQ(Bytes(buffer, buffer + 128), Bytes(tail.begin() + 144, tail.end()));
    EXPECT_EQ(Bytes(buffer + 128, buffer + 256), Bytes(128, Untouched));
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
    quendarix::SectorRecord listed[2];
    ASSERT_EQ(reader.ReadSectorRecords(1, listed, 2), 1);
    EXPECT_EQ(reader.GetStoredDataSize(listed[0]), 128);
}

// A second image opened by the same reader is read afresh: nothing the
// window or the memo of walks kept of the first stands for the second. In
// the first, track 0's R=2 lies past a record of 40,000 bytes, so the
// window jumps to it; in the second, track 0 starts at that very offset
// (track 1, stored first, fills the bytes before it).
TEST_F(ReaderEdgesTest, AnotherImageIsReadAfresh) {
    constexpr int Filler = 40000;
    Disk first;
    first.tracks[0].sectors = {MakeSector(0, 0, 1, 1, PatternData(0, 0, 1, Filler)),
                               MakeSector(5, 0, 2, 1, PatternData(0, 0, 2, 256))};
    OpenAndSelect(d88test::BuildDisk(first));
    std::uint8_t buffer[256];
    ASSERT_EQ(reader.ReadSector(0, 5, 0, 2, 1, buffer, 256), 256);
    Disk second = StandardDisk(1, 1);
    second.tracks[1].sectors = {MakeSector(9, 9, 9, 1, PatternData(1, 1, 9, Filler))};
    second.storageOrder = {1, 0};
    OpenAndSelect(d88test::BuildDisk(second));
    for (const int r : {1, 2, 16}) {
        SCOPED_TRACE(r);
        ASSERT_EQ(reader.ReadSector(0, 0, 0, r, 1, buffer, 256), 256);
        EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(1, 0, r, 256));
    }
    EXPECT_EQ(reader.ReadSector(0, 5, 0, 2, 1, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NotFound);
}

// A failed open's error is not kept by the next open that works.
TEST_F(ReaderEdgesTest, OpenAfterAFailedOneReportsNoStaleError) {
    EXPECT_FALSE(reader.Open((temp.path() / "missing").string().c_str()));
    EXPECT_EQ(reader.GetReadError(), ENOENT);
    ASSERT_TRUE(reader.Open("/dev/null"));
    EXPECT_EQ(reader.GetReadError(), 0);
    EXPECT_EQ(reader.GetDiskCount(), 0);
}

// The image's descriptor is closed on exec: no program the caller starts
// inherits it.
TEST_F(ReaderEdgesTest, ImageDescriptorIsClosedOnExec) {
    const std::string path = WriteImage(d88test::BuildDisk(StandardDisk(0, 1)));
    ASSERT_TRUE(reader.Open(path.c_str()));
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == std::filesystem::path(path)) {
            const int descriptor = std::stoi(entry.path().filename().string());
            EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
            ++found;
        }
    }
    EXPECT_EQ(found, 1);
}

// /dev/null is named by the device it opens; a closed reader names nothing.
TEST_F(ReaderEdgesTest, IdentitiesOfADeviceAndOfAClosedReader) {
    quendarix::FileIdentity identity;
    ASSERT_EQ(quendarix::IdentifyPath("/dev/null", &identity), 0);
    struct stat status {};
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_EQ(identity.kind, quendarix::FileIdentity::Kind::Device);
    EXPECT_EQ(identity.volume, static_cast<std::uint64_t>(status.st_rdev));
    const quendarix::FileIdentity& closed = reader.GetFileIdentity();
    EXPECT_EQ(closed.kind, quendarix::FileIdentity::Kind::Absent);
    EXPECT_EQ(closed.volume, 0u);
    EXPECT_EQ(closed.file, 0u);
}
#endif

// The size now is asked of the file held open, whatever its path leads to
// since: a file that grows or is cut shows it, while the size at the open
// stays; a memory image keeps its size; a device of no size and a closed
// reader tell none.
TEST_F(ReaderEdgesTest, CurrentSizeFollowsTheFileHeldOpen) {
    const Bytes image = d88test::BuildDisk(StandardDisk());
    OpenImage(image);
    const auto size = static_cast<std::int64_t>(image.size());
    EXPECT_EQ(reader.GetCurrentImageSize(), size);
    if (!d88test::ImagesFromMemory()) {
        const std::filesystem::path path = temp.path() / "image.d88";
        std::filesystem::resize_file(path, image.size() + 3);
        EXPECT_EQ(reader.GetCurrentImageSize(), size + 3);
        std::filesystem::resize_file(path, 100);
        EXPECT_EQ(reader.GetCurrentImageSize(), 100);
        EXPECT_EQ(reader.GetImageSize(), size);
    }
#ifndef _WIN32
    ASSERT_TRUE(reader.Open("/dev/null"));
    EXPECT_EQ(reader.GetCurrentImageSize(), -1);
#endif
    ASSERT_TRUE(reader.Close());
    EXPECT_EQ(reader.GetCurrentImageSize(), -1);
}

#ifdef __linux__
// A file that says it is empty but reads as text (/proc/cpuinfo): its
// first bytes make a disk header, whose size reaches beyond the size the
// file gives, 0, and nothing is read past it.
TEST_F(ReaderEdgesTest, FileOfSizeZeroThatHoldsBytesIsImplausible) {
    ASSERT_TRUE(reader.Open("/proc/cpuinfo"));
    EXPECT_EQ(reader.GetImageSize(), 0);
    ASSERT_EQ(reader.GetDiskCount(), 1);
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_EQ(reader.CheckDisk().problem, quendarix::DiskProblem::SizeBeyondFile);
    std::uint8_t buffer[16];
    EXPECT_EQ(reader.ReadRecord(0, 0, buffer, sizeof buffer), 0);
}
#endif

}  // namespace

#include <quendarix/d88_reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "d88_image_builder.h"
#include "file_window.h"
#include "reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::PatternData;
using d88test::Sector;
using d88test::StandardDisk;
using d88test::StandardRun;
using d88test::StandardTrack;
using d88test::Track;
using quendarix::D88Reader;

using d88test::MakeSector;

Bytes ReadFileBytes(const std::string& path) {
    return d88test::ReadFile(path);
}
using d88test::Untouched;

// Offset of a track's first record inside a disk built by BuildDisk.
std::uint32_t TrackEntryOf(const Bytes& disk, int track) {
    const std::size_t at = 0x20 + 4 * static_cast<std::size_t>(track);
    return static_cast<std::uint32_t>(disk[at] | (disk[at + 1] << 8) | (disk[at + 2] << 16) |
                                      (disk[at + 3] << 24));
}

class ReaderTest : public d88test::ReaderFixture {
protected:
    // Reads a sector into a buffer of `capacity` bytes that starts out filled
    // with Untouched, so that bytes written beyond the count show.
    Bytes Read(int track, int c, int h, int r, int n, int maxLength, int capacity, int* got) {
        Bytes buffer(static_cast<std::size_t>(capacity), Untouched);
        *got = reader.ReadSector(track, c, h, r, n, buffer.data(), maxLength);
        return buffer;
    }

    int ReadCount(int track, int c, int h, int r, int n, int maxLength = 256) {
        int got = 0;
        Read(track, c, h, r, n, maxLength, std::max(maxLength, 1), &got);
        return got;
    }
};

// --- Opening and finding disks -------------------------------------------

TEST_F(ReaderTest, NewReaderIsClosedWithNothingSelected) {
    EXPECT_EQ(reader.GetDiskCount(), 0);
    EXPECT_EQ(reader.GetDiskSize(), 0);
    EXPECT_EQ(reader.GetWriteProtect(), -1);
    EXPECT_EQ(reader.GetDiskIndex(), -1);
    EXPECT_EQ(reader.GetMediaType(), -1);
    EXPECT_STREQ(reader.GetDiskName(), "");
    EXPECT_FALSE(reader.SelectDisk(0));
    std::uint8_t buffer[256];
    EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, buffer, 256), 0);
}

TEST_F(ReaderTest, FileShorterThanAHeaderHoldsNoDisk) {
    for (std::size_t size : {0u, 1u, 687u}) {
        SCOPED_TRACE(size);
        OpenImage(Bytes(size, 0x11));
        EXPECT_EQ(reader.GetDiskCount(), 0);
        EXPECT_FALSE(reader.SelectDisk(0));
        std::uint8_t buffer[256];
        EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, buffer, 256), 0);
        EXPECT_EQ(reader.ReadSectors(2, 1, 0, 1, 1, buffer, 256), 0);
    }
}

TEST_F(ReaderTest, FindsDisksBackToBackAndSelectsEach) {
    std::vector<Disk> disks;
    for (int k = 0; k < 3; ++k) {
        disks.push_back(StandardDisk(k, 2 + k));
        disks.back().mediaType = static_cast<std::uint8_t>(0x10 * k);
    }
    Bytes image = d88test::BuildImage(disks);
    image.insert(image.end(), 687, 0x55);  // an incomplete fourth header is ignored
    OpenImage(image);
    ASSERT_EQ(reader.GetDiskCount(), 3);
    EXPECT_EQ(reader.GetDiskIndex(), -1);
    for (int k : {2, 0, 1}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(reader.SelectDisk(k));
        EXPECT_EQ(reader.GetDiskIndex(), k);
        EXPECT_EQ(reader.GetDiskName(), "DISK" + std::to_string(k));
        EXPECT_EQ(reader.GetMediaType(), 0x10 * k);
        std::uint8_t buffer[256];
        ASSERT_EQ(reader.ReadSector(1, 0, 1, 16, 1, buffer, 256), 256);
        EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(k, 1, 16, 256));
    }
}

// A disk whose size field does not reach past its own header (0, or any
// size below a header's) is the file's last: the next disk would start
// inside its header, and a size of 0 would find the same disk again and
// again.
TEST_F(ReaderTest, DiskSizeBelowAHeaderEndsTheScan) {
    for (const int size : {0, 1, quendarix::ImageHeaderSize - 1}) {
        SCOPED_TRACE(size);
        Disk first = StandardDisk(0, 1);
        Disk stuck = StandardDisk(1, 1);
        stuck.diskSize = size;
        OpenImage(d88test::BuildImage({first, stuck, StandardDisk(2, 1)}));
        ASSERT_EQ(reader.GetDiskCount(), 2);
        ASSERT_TRUE(reader.SelectDisk(1));
        EXPECT_STREQ(reader.GetDiskName(), "DISK1");
        // With a disk size below a header, no track of that disk lies inside it.
        EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 0);
        EXPECT_FALSE(reader.SelectDisk(2));
    }
    // A header's size exactly steps to the next disk.
    Disk smallest = StandardDisk(0, 0);
    smallest.diskSize = quendarix::ImageHeaderSize;
    OpenImage(d88test::BuildImage({smallest, StandardDisk(1, 1)}));
    EXPECT_EQ(reader.GetDiskCount(), 2);
}

TEST_F(ReaderTest, TakesAtMostSixtyFourDisks) {
    std::vector<Disk> disks;
    for (int k = 0; k < 70; ++k) {
        Disk disk;
        disk.name = "D" + std::to_string(k);
        disks.push_back(disk);
    }
    OpenImage(d88test::BuildImage(disks));
    EXPECT_EQ(reader.GetDiskCount(), 64);
    ASSERT_TRUE(reader.SelectDisk(63));
    EXPECT_STREQ(reader.GetDiskName(), "D63");
    EXPECT_FALSE(reader.SelectDisk(64));
}

// Nothing there, a directory, and on POSIX what cannot be read by position:
// a FIFO without a writer (an open for reading would wait for one), a pipe,
// a socket and a terminal. Each fails at once, with a reason.
TEST_F(ReaderTest, OpenFailsForWhatIsNotAnImageFile) {
    const std::filesystem::path directory = temp.path() / "a-directory";
    std::filesystem::create_directory(directory);
    // Each with the reason the system gives, not a later one.
    struct Case {
        std::string path;
        int error;
    };
    std::vector<Case> cases = {{(temp.path() / "missing.d88").string(), ENOENT},
                               {directory.string(), EISDIR}};
#ifndef _WIN32
    const std::filesystem::path fifo = temp.path() / "fifo.d88";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::filesystem::path socketPath = temp.path() / "socket.d88";
    const int listening = d88test::BindSocket(socketPath);
    cases.insert(cases.end(), {{fifo.string(), ESPIPE},
                               {"/proc/self/fd/" + std::to_string(ends[0]), ESPIPE},
                               {socketPath.string(), ENXIO}});
#ifdef __linux__
    cases.push_back({"/dev/ptmx", ESPIPE});  // a terminal
#endif
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(reader.Open(c.path.c_str()));
        EXPECT_EQ(reader.GetReadError(), c.error) << std::strerror(reader.GetReadError());
        EXPECT_EQ(reader.GetDiskCount(), 0);
        EXPECT_FALSE(reader.SelectDisk(0));
    }
    // Closing after a failed Open clears the error: nothing failed to close.
    EXPECT_TRUE(reader.Open(nullptr));
    EXPECT_EQ(reader.GetReadError(), 0);
#ifndef _WIN32
    close(ends[0]);
    close(ends[1]);
    close(listening);
#endif
}

#ifndef _WIN32
// Character devices that read by position open as files: /dev/null holds no
// disk, and /dev/zero one disk of size 0, after which the scan ends.
TEST_F(ReaderTest, DevicesThatReadByPositionOpen) {
    struct Case {
        const char* path;
        int disks;
    };
    for (const Case& c : {Case{"/dev/null", 0}, Case{"/dev/zero", 1}}) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(reader.Open(c.path));
        EXPECT_EQ(reader.GetReadError(), 0);
        EXPECT_EQ(reader.GetDiskCount(), c.disks);
        EXPECT_EQ(reader.SelectDisk(0), c.disks > 0);
        EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 0);
    }
}
#endif

// Closing changes the stream, the disk count, the media type and the disk
// index; the name of the disk selected last stays, as do the sector range.
TEST_F(ReaderTest, OpenWithNullClosesAndKeepsTheDisksName) {
    OpenAndSelect(d88test::BuildImage({StandardDisk(0, 1)}));
    ASSERT_EQ(ReadCount(0, 0, 0, 1, 1), 256);
    EXPECT_TRUE(reader.Open(nullptr));
    EXPECT_EQ(reader.GetReadError(), 0);
    EXPECT_EQ(reader.GetDiskCount(), 0);
    EXPECT_EQ(reader.GetDiskIndex(), -1);
    EXPECT_EQ(reader.GetMediaType(), -1);
    EXPECT_STREQ(reader.GetDiskName(), "DISK0");
    EXPECT_FALSE(reader.SelectDisk(0));
    EXPECT_STREQ(reader.GetDiskName(), "DISK0");  // no file: SelectDisk changes nothing
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 0);
    EXPECT_TRUE(reader.Open(nullptr));  // closing a closed reader is harmless
}

// A new Open finds the disks of the new file and selects none: reads fail
// until SelectDisk, while the earlier disk's name and media type stay.
TEST_F(ReaderTest, NewOpenSelectsNothingUntilSelectDisk) {
    Disk first = StandardDisk(0, 1);
    first.mediaType = 0x20;
    ASSERT_TRUE(reader.Open(WriteImage(d88test::BuildDisk(first), "a.d88").c_str()));
    ASSERT_TRUE(reader.SelectDisk(0));
    ASSERT_EQ(ReadCount(0, 0, 0, 1, 1), 256);

    ASSERT_TRUE(reader.Open(
        WriteImage(d88test::BuildImage({StandardDisk(7, 1), StandardDisk(8, 1)}), "b.d88")
            .c_str()));
    EXPECT_EQ(reader.GetDiskCount(), 2);
    EXPECT_EQ(reader.GetDiskIndex(), -1);
    EXPECT_EQ(reader.GetMediaType(), 0x20);
    EXPECT_STREQ(reader.GetDiskName(), "DISK0");
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 0);

    ASSERT_TRUE(reader.SelectDisk(0));
    std::uint8_t buffer[256];
    ASSERT_EQ(reader.ReadSector(0, 0, 0, 1, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(7, 0, 1, 256));
}

TEST_F(ReaderTest, OpensAPathWithJapaneseCharacters) {
    // On Windows this takes the UTF-16 path, whatever the code page.
    const std::filesystem::path path = temp.path() / std::filesystem::u8path(u8"ディスク.d88");
    d88test::WriteFile(path, d88test::BuildImage({StandardDisk(3, 1)}));
    ASSERT_TRUE(reader.Open(path.c_str()));
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_STREQ(reader.GetDiskName(), "DISK3");
}

// A failed Open closes the stream and leaves every other field as it was;
// the getters of the selection say that none is selected.
TEST_F(ReaderTest, FailedOpenLeavesTheReaderClosedAndTheFieldsAsTheyWere) {
    Disk second = StandardDisk(1, 1);
    second.mediaType = 0x30;
    OpenImage(d88test::BuildImage({StandardDisk(0, 1), second, StandardDisk(2, 1)}));
    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_FALSE(reader.Open((temp.path() / "missing.d88").string().c_str()));
    EXPECT_EQ(reader.GetReadError(), ENOENT);
    EXPECT_EQ(reader.GetDiskCount(), 0);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetDiskIndex(), -1);
    EXPECT_EQ(reader.GetMediaType(), 0x30);
    EXPECT_STREQ(reader.GetDiskName(), "DISK1");
    EXPECT_EQ(ReadCount(0, 1, 0, 1, 1), 0);
    EXPECT_FALSE(reader.SelectDisk(0));
    EXPECT_STREQ(reader.GetDiskName(), "DISK1");
}

TEST_F(ReaderTest, NewOpenAndDestructionLetGoOfTheFile) {
    // Windows refuses to delete a file that is still open.
    const std::string first = WriteImage(d88test::BuildImage({StandardDisk(0, 1)}), "first.d88");
    const std::string second = WriteImage(d88test::BuildImage({StandardDisk(1, 1)}), "second.d88");
    const std::string third = WriteImage(d88test::BuildImage({StandardDisk(2, 1)}), "third.d88");
    ASSERT_TRUE(reader.Open(first.c_str()));
    ASSERT_TRUE(reader.Open(second.c_str()));
    EXPECT_TRUE(std::filesystem::remove(first));
    EXPECT_TRUE(reader.Open(nullptr));
    EXPECT_TRUE(std::filesystem::remove(second));
    {
        D88Reader local;
        ASSERT_TRUE(local.Open(third.c_str()));
    }
    EXPECT_TRUE(std::filesystem::remove(third));
}

TEST_F(ReaderTest, SelectDiskFailsOnAFileCutShortAfterOpen) {
    const std::string path = WriteImage(d88test::BuildImage({StandardDisk(0, 1)}));
    ASSERT_TRUE(reader.Open(path.c_str()));
    ASSERT_EQ(reader.GetDiskCount(), 1);
    std::filesystem::resize_file(path, 100);
    EXPECT_FALSE(reader.SelectDisk(0));
    EXPECT_EQ(reader.GetDiskIndex(), -1);
    EXPECT_EQ(reader.GetReadError(), 0);
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 0);
}

#ifdef __linux__
int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Every way a reader lets go of its file: a new Open, a failed Open (a
// directory is opened, then refused), Open(nullptr) and the destructor.
TEST_F(ReaderTest, EveryWayOutReleasesTheFile) {
    const std::string path = WriteImage(d88test::BuildImage({StandardDisk(0, 1)}));
    const std::filesystem::path directory = temp.path() / "a-directory";
    std::filesystem::create_directory(directory);
    const int before = OpenDescriptorCount();
    ASSERT_TRUE(reader.Open(path.c_str()));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(reader.Open(path.c_str()));
    }
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
    EXPECT_FALSE(reader.Open(directory.c_str()));
    EXPECT_EQ(OpenDescriptorCount(), before);
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_TRUE(reader.Open(nullptr));
    EXPECT_EQ(OpenDescriptorCount(), before);
    {
        D88Reader local;
        ASSERT_TRUE(local.Open(path.c_str()));
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}
#endif

// --- Selecting a disk -------------------------------------------------------

TEST_F(ReaderTest, SelectOutOfRangeFailsAndClearsTheSelection) {
    OpenImage(d88test::BuildImage({StandardDisk(0, 1), StandardDisk(1, 1)}));
    for (int index : {-1, 2, 3, 1000}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(reader.SelectDisk(1));
        EXPECT_FALSE(reader.SelectDisk(index));
        EXPECT_EQ(reader.GetDiskIndex(), -1);
        EXPECT_EQ(reader.GetMediaType(), -1);
        EXPECT_STREQ(reader.GetDiskName(), "");
        EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 0);
    }
}

TEST_F(ReaderTest, DiskNameStopsAtNulOrTakesAllSixteenBytes) {
    struct Case {
        std::string stored;
        char byteAfterName;
        std::string expected;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOP", 'Q', "ABCDEFGHIJKLMNOP"},
        // 15 bytes right after 16 on the same reader: nothing of the longer
        // name stays behind.
        {"abcdefghijklmno", 'Q', "abcdefghijklmno"},
        {std::string("GAME\0XYZ", 8), 'Q', "GAME"},
        {"", 'Q', ""},
        {"\xff\x80 x", 0, "\xff\x80 x"},
        {"\x01\x02 x", 'Q', "\x01\x02 x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Disk disk;
        disk.name = c.stored;
        disk.byteAfterName = static_cast<std::uint8_t>(c.byteAfterName);
        OpenAndSelect(d88test::BuildDisk(disk));
        EXPECT_EQ(std::string(reader.GetDiskName()), c.expected);
    }
}

TEST_F(ReaderTest, MediaTypeIsReportedAsUnsignedByte) {
    for (int media : {0x00, 0x20, 0x30, 0xFF}) {
        Disk disk;
        disk.mediaType = static_cast<std::uint8_t>(media);
        OpenAndSelect(d88test::BuildDisk(disk));
        EXPECT_EQ(reader.GetMediaType(), media);
    }
}

// --- Finding tracks ---------------------------------------------------------

// A track whose entry equals the disk size is present, but its records lie
// past the end of the disk, which no read passes: it reads as cut by that
// end. One entry further is absent.
TEST_F(ReaderTest, TrackEntryEqualToDiskSizeIsPresentLargerIsAbsent) {
    Disk disk = StandardDisk(0, 2);
    const std::uint32_t entry = TrackEntryOf(d88test::BuildDisk(disk), 1);
    disk.diskSize = entry;
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_EQ(ReadCount(1, 0, 1, 1, 1), 0);
    EXPECT_EQ(reader.GetReadStop(), quendarix::ReadStop::EndOfFile);
    EXPECT_EQ(ReadCount(0, 0, 0, 16, 1), 256);

    disk.diskSize = entry - 1;
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_EQ(ReadCount(1, 0, 1, 1, 1), 0);
    EXPECT_EQ(reader.GetReadStop(), quendarix::ReadStop::TrackAbsent);
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 256);
}

// Reads stay inside the selected disk: a last record that claims more data
// than its disk holds, or a last track whose counts claim more records, stop
// at the disk's end and never hand out the next disk's header.
TEST_F(ReaderTest, ReadsStayInsideTheSelectedDisk) {
    Disk first = StandardDisk(0, 2);
    first.tracks[1].sectors.back().dataSize = 1000;  // holds 256
    for (Sector& sector : first.tracks[1].sectors) {
        sector.sectorCount = 17;  // 16 records stored
    }
    first.diskSize = static_cast<std::uint32_t>(d88test::BuildDisk(first).size());
    Disk second = StandardDisk(1, 2);
    second.name = "SECOND";
    OpenImage(d88test::BuildImage({first, second}));
    ASSERT_TRUE(reader.SelectDisk(0));

    Bytes buffer(2000, Untouched);
    EXPECT_EQ(reader.ReadSector(1, 0, 1, 16, 1, buffer.data(), 2000), 256);
    EXPECT_EQ(reader.GetReadStop(), quendarix::ReadStop::EndOfFile);
    EXPECT_EQ(reader.GetStoppedSectorSize(), 1000);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 256), PatternData(0, 1, 16, 256));
    EXPECT_EQ(buffer[256], Untouched);

    std::uint8_t ids[4 * 20];
    EXPECT_EQ(reader.ReadSectorIds(1, ids, sizeof ids), 4 * 16);
    quendarix::SectorRecord records[20];
    EXPECT_EQ(reader.ReadSectorRecords(1, records, 20), 16);

    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_STREQ(reader.GetDiskName(), "SECOND");
    EXPECT_EQ(ReadCount(1, 0, 1, 16, 1), 256);
}

TEST_F(ReaderTest, AbsentOrInvalidTrackFindsNothing) {
    Disk disk = StandardDisk(0, 3);
    // Read as a sector header, the name is C=81 H=1 R=1 N=1 with 16 bytes of
    // data: an entry of 0 taken as an offset would find that sector.
    disk.name =
        "Q\x01\x01\x01\x01\x01"
        "ABCDEFGH\x10";
    disk.trackEntries[1] = 0;            // absent
    disk.trackEntries[2] = 0x80000000u;  // top bit set: negative
    // A negative entry on the second disk that would lead back to the first
    // record of the first disk.
    const std::uint32_t firstSize = static_cast<std::uint32_t>(d88test::BuildDisk(disk).size());
    Disk second = StandardDisk(1, 3);
    second.trackEntries[0] = 688u - firstSize;
    OpenImage(d88test::BuildImage({disk, second}));
    ASSERT_TRUE(reader.SelectDisk(0));
    for (int track : {-1, 1, 2, 164, 1 << 30}) {
        SCOPED_TRACE(track);
        EXPECT_EQ(ReadCount(track, track / 2, track % 2, 1, 1), 0);
    }
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 256);
    EXPECT_EQ(ReadCount(1, 'Q', 1, 1, 1), 0);
    std::uint8_t ids[64];
    EXPECT_EQ(reader.ReadSectorIds(1, ids, sizeof ids), 0);
    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 0);
    EXPECT_EQ(ReadCount(1, 0, 1, 1, 1), 256);
}

// --- Reading one sector -----------------------------------------------------

TEST_F(ReaderTest, ReadSectorCopiesAtMostMaxLength) {
    Disk disk;
    disk.tracks[0].sectors = {MakeSector(0, 0, 1, 1, PatternData(0, 0, 1, 256)),
                              MakeSector(0, 0, 2, 3, PatternData(0, 0, 2, 1024))};
    OpenAndSelect(d88test::BuildDisk(disk));
    struct Case {
        int r, n, maxLength, expected;
    };
    const Case cases[] = {
        {1, 1, 100, 100}, {1, 1, 256, 256}, {1, 1, 512, 256}, {1, 1, 1, 1},
        {1, 1, 0, 0},     {1, 1, -5, 0},    {2, 3, 256, 256}, {2, 3, 4096, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("R=" + std::to_string(c.r) + " maxLength=" + std::to_string(c.maxLength));
        int got = -1;
        const Bytes buffer = Read(0, 0, 0, c.r, c.n, c.maxLength, 4096, &got);
        ASSERT_EQ(got, c.expected);
        const Bytes data = PatternData(0, 0, c.r, 128 << c.n);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, data.begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + got, buffer.end(),
                                [](std::uint8_t b) { return b == Untouched; }));
    }
}

TEST_F(ReaderTest, ReadSectorMatchesAllFourIdBytesAsUnsigned) {
    Disk disk;
    disk.tracks[5].sectors = {
        MakeSector(255, 255, 0, 1, Bytes(256, 1)), MakeSector(2, 1, 9, 1, Bytes(256, 2)),
        MakeSector(2, 1, 7, 0, Bytes(0)), MakeSector(2, 1, 8, 1, Bytes(256, 3))};
    OpenAndSelect(d88test::BuildDisk(disk));
    struct Case {
        const char* what;
        int c, h, r, n, expected;
    };
    const Case cases[] = {
        {"stored 255/255/0", 255, 255, 0, 1, 256},
        {"R=256 is not R=0", 255, 255, 256, 1, 0},
        {"C=-1 is not C=255", -1, 255, 0, 1, 0},
        {"H=-1 is not H=255", 255, -1, 0, 1, 0},
        {"a later record", 2, 1, 8, 1, 256},
        {"N differs", 2, 1, 9, 2, 0},
        {"C differs", 3, 1, 9, 1, 0},
        {"H differs", 2, 0, 9, 1, 0},
        {"R not stored", 2, 1, 10, 1, 0},
        {"data size 0", 2, 1, 7, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadCount(5, c.c, c.h, c.r, c.n), c.expected);
    }
}

TEST_F(ReaderTest, ReadSectorFindsEverySectorWhateverTheStoredOrder) {
    Disk disk;
    Track track = StandardTrack(0, 6);
    std::reverse(track.sectors.begin(), track.sectors.end());
    std::swap(track.sectors[3], track.sectors[9]);
    disk.tracks[6] = track;
    OpenAndSelect(d88test::BuildDisk(disk));
    for (int r = 1; r <= 16; ++r) {
        std::uint8_t buffer[256];
        ASSERT_EQ(reader.ReadSector(6, 3, 0, r, 1, buffer, 256), 256) << r;
        EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(0, 6, r, 256)) << r;
    }
}

TEST_F(ReaderTest, ReadsRecordsOfAnySizeAcrossTheReadBuffers) {
    // Data sizes around and beyond the sizes of the reader's buffers, so that
    // headers and data straddle their edges and large records are skipped.
    const int sizes[] = {1000,  65535, 8000, 16383, 16384, 16385, 3,    0,
                         20000, 4093,  4096, 12,    32767, 255,   65534};
    const int count = static_cast<int>(std::size(sizes));
    Disk disk;
    for (int r = 1; r <= count; ++r) {
        disk.tracks[4].sectors.push_back(
            MakeSector(2, 0, r, 3, PatternData(0, 4, r, sizes[r - 1])));
    }
    disk.tracks[5] = StandardTrack(0, 5);
    OpenAndSelect(d88test::BuildDisk(disk));
    for (int r = count; r >= 1; --r) {
        SCOPED_TRACE(r);
        const int size = sizes[r - 1];
        int got = -1;
        const Bytes buffer = Read(4, 2, 0, r, 3, 65535, 65536, &got);
        ASSERT_EQ(got, size);
        EXPECT_TRUE(
            std::equal(buffer.begin(), buffer.begin() + size, PatternData(0, 4, r, size).begin()));
        EXPECT_EQ(ReadCount(5, 2, 1, 1 + r % 16, 1), 256);
    }
    Bytes ids(4 * 20);
    EXPECT_EQ(reader.ReadSectorIds(4, ids.data(), 4 * 20), 4 * count);
    // A run through the large records, 1024 bytes a sector for N=3: R=1
    // holds only 1000 bytes, so a run from it reads nothing; from R=2 on the
    // records hold at least a chunk each.
    reader.SetSectorRange(1, count);
    Bytes run(1024 * 3);
    EXPECT_EQ(reader.ReadSectors(4, 2, 0, 1, 3, run.data(), 1024 * 3), 0);
    ASSERT_EQ(reader.ReadSectors(4, 2, 0, 2, 3, run.data(), 1024 * 3), 1024 * 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Bytes(run.begin() + 1024 * k, run.begin() + 1024 * (k + 1)),
                  PatternData(0, 4, 2 + k, 1024));
    }
}

TEST_F(ReaderTest, HeadersThatStraddleTheWindowsEdge) {
    // The window reads JumpReadSize bytes at the track's first record; a
    // header that straddles the end of what it holds is kept and the window
    // reads on after it, with a block twice as large, up to WindowSize. Each
    // record's data size puts the next header 8 bytes before the end of the
    // block read so far: its first 8 bytes (C, H, R, N and the sector count)
    // lie in the window, its last 8 (with the data size) must be read on. So
    // the edges of blocks of 1, 2, 4, 8, 16 and 32 KiB, and of a second
    // 32 KiB block, are each crossed by a header; the last record is small.
    using quendarix::FileWindow;
    constexpr int HeaderBytesInside = 8;
    std::vector<int> sizes;
    for (int block = FileWindow::JumpReadSize; sizes.size() < 7;
         block = std::min(2 * block, FileWindow::WindowSize)) {
        sizes.push_back(block - quendarix::SectorHeaderSize - HeaderBytesInside);
    }
    sizes.push_back(5);
    const int count = static_cast<int>(sizes.size());
    Disk disk;
    for (int r = 1; r <= count; ++r) {
        disk.tracks[0].sectors.push_back(
            MakeSector(0, 0, r, 0, PatternData(0, 0, r, sizes[r - 1])));
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    for (int r = 1; r <= count; ++r) {
        int got = -1;
        const Bytes buffer = Read(0, 0, 0, r, 0, 65535, 65535, &got);
        ASSERT_EQ(got, sizes[r - 1]) << r;
        EXPECT_TRUE(
            std::equal(buffer.begin(), buffer.begin() + got, PatternData(0, 0, r, got).begin()))
            << r;
    }
    Bytes ids(4 * static_cast<std::size_t>(count));
    ASSERT_EQ(reader.ReadSectorIds(0, ids.data(), 4 * count), 4 * count);
    for (int r = 1; r <= count; ++r) {
        EXPECT_EQ(ids[4 * static_cast<std::size_t>(r - 1) + 2], r);
    }
}

TEST_F(ReaderTest, RunOverTracksLongerThanTheReadBuffer) {
    // Tracks of 16 sectors of 1024 bytes: each is longer than 16 KiB, so the
    // data of R=16 reaches past what one read of the track start holds.
    Disk disk;
    for (int track = 0; track < 4; ++track) {
        disk.tracks[track] = StandardTrack(0, track, 16, 3);
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    Bytes run(3 * 16 * 1024);
    ASSERT_EQ(reader.ReadSectors(0, 0, 0, 1, 3, run.data(), static_cast<int>(run.size())),
              static_cast<int>(run.size()));
    for (int sector = 0; sector < 48; ++sector) {
        EXPECT_EQ(Bytes(run.begin() + 1024 * sector, run.begin() + 1024 * (sector + 1)),
                  PatternData(0, sector / 16, 1 + sector % 16, 1024))
            << sector;
    }
}

TEST_F(ReaderTest, StoredDataSizeDecidesTheLength) {
    Disk disk;
    disk.tracks[0].sectors = {MakeSector(0, 0, 1, 1, PatternData(0, 0, 1, 128)),
                              MakeSector(0, 0, 2, 0, PatternData(0, 0, 2, 300))};
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 1, 256), 128);
    EXPECT_EQ(ReadCount(0, 0, 0, 2, 0, 512), 300);
}

TEST_F(ReaderTest, SectorCountZeroMakesTheTrackUnusable) {
    Disk disk;
    Track track = StandardTrack(0, 0, 3);
    track.sectors[0].sectorCount = 0;
    disk.tracks[0] = track;
    Track later = StandardTrack(0, 1, 3);
    later.sectors[1].sectorCount = 0;
    disk.tracks[1] = later;
    OpenAndSelect(d88test::BuildDisk(disk));
    for (int r : {1, 2, 3}) {
        EXPECT_EQ(ReadCount(0, 0, 0, r, 1), 0) << r;
    }
    EXPECT_EQ(ReadCount(1, 0, 1, 1, 1), 256);
    EXPECT_EQ(ReadCount(1, 0, 1, 2, 1), 0);
    EXPECT_EQ(ReadCount(1, 0, 1, 3, 1), 0);
}

TEST_F(ReaderTest, WalkEndsAtTheHeaderThatClaimsToBeLast) {
    // The third header says its track has two records; the walk does not go on
    // into what follows, even though the other headers claim more.
    Disk disk;
    Track track = StandardTrack(0, 0, 5);
    for (Sector& sector : track.sectors) {
        sector.sectorCount = 16;
    }
    track.sectors[2].sectorCount = 2;
    disk.tracks[0] = track;
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_EQ(ReadCount(0, 0, 0, 3, 1), 256);
    EXPECT_EQ(ReadCount(0, 0, 0, 4, 1), 0);
    EXPECT_EQ(ReadCount(0, 0, 0, 5, 1), 0);
}

TEST_F(ReaderTest, WalkStopsAtTheEndOfTheFileWhenCountsOverstate) {
    Disk disk;
    Track track = StandardTrack(0, 0, 3);
    for (Sector& sector : track.sectors) {
        sector.sectorCount = 65535;
    }
    disk.tracks[0] = track;
    OpenAndSelect(d88test::BuildDisk(disk));
    EXPECT_EQ(ReadCount(0, 0, 0, 3, 1), 256);
    EXPECT_EQ(ReadCount(0, 0, 0, 4, 1), 0);
}

TEST_F(ReaderTest, HeaderOrDataCutShortByTheEndOfTheFile) {
    const Bytes full = d88test::BuildDisk(StandardDisk(0, 1));
    // The file ends 100 bytes into the data of R=16.
    const std::size_t dataOf16 = full.size() - 256;
    OpenAndSelect(Bytes(full.begin(), full.begin() + dataOf16 + 100));
    int got = 0;
    const Bytes buffer = Read(0, 0, 0, 16, 1, 256, 256, &got);
    EXPECT_EQ(got, 100);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, full.begin() + dataOf16));
    EXPECT_EQ(buffer[100], Untouched);
    std::uint8_t run[16 * 256];
    EXPECT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, run, sizeof run), 15 * 256);

    // The file ends 8 bytes into the header of R=16.
    OpenAndSelect(Bytes(full.begin(), full.begin() + dataOf16 - 8));
    EXPECT_EQ(ReadCount(0, 0, 0, 16, 1), 0);
    EXPECT_EQ(ReadCount(0, 0, 0, 15, 1), 256);

    // The file ends exactly with the header of the only record of track 1,
    // which holds no data: the header is whole, so it is listed.
    Disk last = StandardDisk(0, 1);
    last.tracks[1].sectors = {MakeSector(0, 1, 7, 1, Bytes())};
    OpenAndSelect(d88test::BuildDisk(last));
    std::uint8_t ids[8] = {};
    ASSERT_EQ(reader.ReadSectorIds(1, ids, sizeof ids), 4);
    EXPECT_EQ(Bytes(ids, ids + 4), Bytes({0, 1, 7, 1}));
}

TEST_F(ReaderTest, DiskSizeWithTopBitSetEndsTheScan) {
    Disk disk = StandardDisk(0, 1);
    disk.diskSize = 0x80000000u;
    OpenImage(d88test::BuildImage({disk, StandardDisk(1, 1)}));
    EXPECT_EQ(reader.GetDiskCount(), 1);
    ASSERT_TRUE(reader.SelectDisk(0));
    // Every positive track entry lies beyond a negative disk size.
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 0);
}

TEST_F(ReaderTest, DiskAtTheLastOffsetIsFound) {
    // A disk size of 2^31 - 1 puts the next disk at the largest offset the
    // reader handles; the file is sparse up to it.
    Disk first = StandardDisk(0, 1);
    first.diskSize = 0x7FFFFFFFu;
    Disk last;
    last.name = "LAST";
    const std::filesystem::path path = WriteImage(d88test::BuildDisk(first));
    {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(0x7FFFFFFF);
        const Bytes header = d88test::BuildDisk(last);
        file.write(reinterpret_cast<const char*>(header.data()),
                   static_cast<std::streamsize>(header.size()));
        ASSERT_TRUE(file.good());
    }
    ASSERT_TRUE(reader.Open(path.string().c_str()));
    ASSERT_EQ(reader.GetDiskCount(), 2);
    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_STREQ(reader.GetDiskName(), "LAST");
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 256);
}

// The largest offsets a record can have: a disk size is at most 2^31 - 1,
// and no header or data byte lies beyond the disk's end. A sparse image
// puts track 0's one record (no data) at each offset; the last case puts a
// record of no data right before the end, whose follower would end past it.
TEST_F(ReaderTest, RecordsAtTheLargestOffsetsAreFoundUpToTheDisksEnd) {
    struct Case {
        std::uint32_t at;
        int records;  // stored from `at` on, each 16 bytes, no data
        int listed;
    };
    const Case cases[] = {{0x7FFFFFEFu, 1, 1},
                          {0x7FFFFFF0u, 1, 0},
                          {0x7FFFFFF1u, 1, 0},
                          {0x7FFFFFDFu, 2, 2},
                          {0x7FFFFFE0u, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        Disk disk;
        disk.diskSize = 0x7FFFFFFFu;
        disk.trackEntries[0] = c.at;
        const std::filesystem::path path = WriteImage(d88test::BuildDisk(disk), "sparse.d88");
        {
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            Disk records;
            for (int i = 0; i < c.records; ++i) {
                Sector sector = MakeSector(0, 0, i + 1, 0, Bytes());
                sector.sectorCount = static_cast<std::uint16_t>(c.records);
                records.tracks[0].sectors.push_back(sector);
            }
            const Bytes built = d88test::BuildDisk(records);
            file.seekp(c.at);
            file.write(reinterpret_cast<const char*>(built.data() + 688),
                       static_cast<std::streamsize>(built.size() - 688));
            ASSERT_TRUE(file.good());
        }
        ASSERT_TRUE(reader.Open(path.string().c_str()));
        ASSERT_TRUE(reader.SelectDisk(0));
        std::uint8_t ids[4 * 4];
        EXPECT_EQ(reader.ReadSectorIds(0, ids, sizeof ids), 4 * c.listed);
    }
}

// Where a record ends one byte past the window's first block (1 KiB from the
// track's start, which is also the end of the file): its 1009 data bytes are
// read whole, and a header that ends there after a 993-byte record is listed.
TEST_F(ReaderTest, RecordsThatEndOneBytePastTheFirstBlock) {
    constexpr int Block = quendarix::FileWindow::JumpReadSize;
    Disk one;
    one.tracks[0].sectors.push_back(MakeSector(0, 0, 1, 3, PatternData(0, 0, 1, Block - 15)));
    OpenAndSelect(d88test::BuildDisk(one));
    Bytes buffer(2000, Untouched);
    EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 3, buffer.data(), 2000), Block - 15);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + (Block - 15)),
              PatternData(0, 0, 1, Block - 15));

    Disk two;
    two.tracks[0].sectors.push_back(MakeSector(0, 0, 1, 3, PatternData(0, 0, 1, Block - 31)));
    two.tracks[0].sectors.push_back(MakeSector(0, 0, 2, 3, Bytes()));
    OpenAndSelect(d88test::BuildDisk(two));
    std::uint8_t ids[4 * 4];
    EXPECT_EQ(reader.ReadSectorIds(0, ids, sizeof ids), 8);
    EXPECT_EQ(ids[6], 2);
}

TEST_F(ReaderTest, DiskOffsetsBeyondTwoGigabytesAreNotFollowed) {
    Disk first = StandardDisk(0, 1);
    Disk huge = StandardDisk(1, 1);
    huge.diskSize = 0x7FFFFFF0u;
    huge.trackEntries[1] = 0x7FFFFFE0u;  // disk offset + entry passes 2^31 - 1
    OpenImage(d88test::BuildImage({first, huge, StandardDisk(2, 1)}));
    // The third disk would start past 2^31 - 1: the scan ends before it.
    EXPECT_EQ(reader.GetDiskCount(), 2);
    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 1), 256);
    EXPECT_EQ(ReadCount(1, 0, 1, 1, 1), 0);
}

// --- Reading runs -----------------------------------------------------------

TEST_F(ReaderTest, RunCrossesTracksHeadsAndCylinders) {
    OpenAndSelect(d88test::BuildDisk(StandardDisk(0, 8)));
    reader.SetSectorRange(1, 16);
    Bytes buffer(10240 + 16, Untouched);
    ASSERT_EQ(reader.ReadSectors(2, 1, 0, 1, 1, buffer.data(), 10240), 10240);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10240), StandardRun(0, 2, 10240));
    EXPECT_EQ(buffer[10240], Untouched);
}

// Runs that end inside a sector, down to one byte, and the largest size
// code (23: chunks of 2^30 bytes, of which a short run reads only a part).
TEST_F(ReaderTest, RunEndsInsideASectorWhenTheLengthDoes) {
    Disk disk = StandardDisk(0, 2);
    disk.tracks[2].sectors = {MakeSector(1, 0, 1, 23, PatternData(0, 2, 1, 300))};
    OpenAndSelect(d88test::BuildDisk(disk));
    struct Case {
        int track, c, n, length;
        Bytes expected;
    };
    const Case cases[] = {
        {0, 0, 1, 300, StandardRun(0, 0, 300)},
        {0, 0, 1, 1, StandardRun(0, 0, 1)},
        {0, 0, 1, 257, StandardRun(0, 0, 257)},
        {2, 1, 23, 300, PatternData(0, 2, 1, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " length=" + std::to_string(c.length));
        Bytes buffer(512, Untouched);
        ASSERT_EQ(reader.ReadSectors(c.track, c.c, 0, 1, c.n, buffer.data(), c.length), c.length);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.length), c.expected);
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.length)], Untouched);
    }
}

TEST_F(ReaderTest, RunStopsAtAMissingOrShortSector) {
    Disk disk = StandardDisk(0, 6);
    disk.tracks[3].sectors.erase(disk.tracks[3].sectors.begin() + 4);  // R=5 of track 3
    disk.tracks[5].sectors[2].data.resize(100);                        // R=3 of track 5
    OpenAndSelect(d88test::BuildDisk(disk));
    Bytes buffer(8192, Untouched);
    EXPECT_EQ(reader.ReadSectors(2, 1, 0, 1, 1, buffer.data(), 8192), (16 + 4) * 256);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 20 * 256), StandardRun(0, 2, 20 * 256));
    EXPECT_EQ(reader.ReadSectors(5, 2, 1, 1, 1, buffer.data(), 8192), 2 * 256);
}

TEST_F(ReaderTest, RunStartingBeyondTheLastSectorStaysOnItsTrack) {
    Disk disk;
    disk.tracks[0] = StandardTrack(0, 0, 20);
    disk.tracks[1] = StandardTrack(0, 1, 20);
    OpenAndSelect(d88test::BuildDisk(disk));
    reader.SetSectorRange(1, 16);
    Bytes buffer(4096);
    // R = 17 to 20 of track 0, then R = 21 is missing; track 1 is never visited.
    EXPECT_EQ(reader.ReadSectors(0, 0, 0, 17, 1, buffer.data(), 4096), 4 * 256);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 256), PatternData(0, 0, 17, 256));
}

TEST_F(ReaderTest, RunFollowsTheSectorRangeWhichSurvivesOpenAndSelect) {
    Disk disk;
    for (int track = 0; track < 3; ++track) {
        for (int r = 0; r <= 7; ++r) {
            disk.tracks[track].sectors.push_back(
                MakeSector(track / 2, track % 2, r, 0, PatternData(0, track, r, 128)));
        }
    }
    reader.SetSectorRange(0, 7);
    OpenAndSelect(d88test::BuildDisk(disk));
    Bytes buffer(3 * 8 * 128);
    ASSERT_EQ(reader.ReadSectors(0, 0, 0, 6, 0, buffer.data(), 2 * 8 * 128 + 2 * 128),
              2 * 8 * 128 + 2 * 128);
    Bytes expected;
    const int order[][2] = {{0, 6}, {0, 7}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6},
                            {1, 7}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}};
    for (const auto& [track, r] : order) {
        const Bytes data = PatternData(0, track, r, 128);
        expected.insert(expected.end(), data.begin(), data.end());
    }
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 18 * 128), expected);
}

TEST_F(ReaderTest, RunPastTheLastTrackEnds) {
    Disk disk;
    disk.tracks[163] = StandardTrack(0, 163);
    OpenAndSelect(d88test::BuildDisk(disk));
    Bytes buffer(32 * 256);
    EXPECT_EQ(reader.ReadSectors(163, 81, 1, 1, 1, buffer.data(), 32 * 256), 16 * 256);
}

// The window stays between calls and slides over a long image: every sector
// read alone, in order, after a listing of its track, or backwards, holds
// exactly what one run over the whole disk reads.
TEST_F(ReaderTest, SectorsReadOneAtATimeHoldWhatARunReads) {
    constexpr int Tracks = 84;
    OpenAndSelect(d88test::BuildDisk(StandardDisk(0, Tracks)));
    Bytes run(Tracks * 16 * 256, Untouched);
    ASSERT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, run.data(), static_cast<int>(run.size())),
              static_cast<int>(run.size()));
    struct Order {
        const char* what;
        bool list;
        bool backwards;
    };
    for (const Order& order :
         {Order{"in order", false, false}, Order{"after a listing", true, false},
          Order{"backwards", false, true}}) {
        SCOPED_TRACE(order.what);
        for (int k = 0; k < Tracks * 16; ++k) {
            const int index = order.backwards ? Tracks * 16 - 1 - k : k;
            const int track = index / 16;
            const int r = index % 16 + 1;
            if (order.list && r == 1) {
                std::uint8_t ids[4 * 16];
                ASSERT_EQ(reader.ReadSectorIds(track, ids, sizeof ids), 64);
            }
            std::uint8_t sector[256];
            ASSERT_EQ(reader.ReadSector(track, track / 2, track % 2, r, 1, sector, 256), 256);
            ASSERT_TRUE(std::equal(sector, sector + 256,
                                   run.begin() + static_cast<std::ptrdiff_t>(index) * 256))
                << "track " << track << " R=" << r;
        }
    }
}

// Two track table entries with the same offset: track 3's records are track
// 2's, whose headers carry H=0, so a run from track 2 stops after it rather
// than reading head 0's data again as head 1's.
TEST_F(ReaderTest, RunStopsWhereTwoTrackEntriesShareAnOffset) {
    Disk disk = StandardDisk(0, 5);
    disk.trackEntries[3] = TrackEntryOf(d88test::BuildDisk(disk), 2);
    OpenAndSelect(d88test::BuildDisk(disk));
    Bytes buffer(8192, Untouched);
    EXPECT_EQ(reader.ReadSectors(2, 1, 0, 1, 1, buffer.data(), 8192), 4096);
    EXPECT_EQ(reader.GetReadStop(), quendarix::ReadStop::NotFound);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4096), StandardRun(0, 2, 4096));
    EXPECT_EQ(Bytes(buffer.begin() + 4096, buffer.end()), Bytes(4096, Untouched));
}

// Arguments a run cannot take read nothing, also where sectors stored with
// that size code exist (N = 24 and 32 would give chunks beyond 2^30).
TEST_F(ReaderTest, RunWithBadArgumentsReadsNothing) {
    Disk disk = StandardDisk(0, 2);
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 1, 24, PatternData(0, 0, 1, 256)));
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 1, 32, PatternData(0, 0, 1, 256)));
    for (Sector& sector : disk.tracks[0].sectors) {
        sector.sectorCount = 18;
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    struct Case {
        int n, length;
    };
    const Case cases[] = {{1, 0},    {1, -1},   {1, INT32_MIN}, {-1, 256},
                          {24, 256}, {32, 256}, {255, 256},     {1000, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " length=" + std::to_string(c.length));
        Bytes buffer(256, Untouched);
        EXPECT_EQ(reader.ReadSectors(0, 0, 0, 1, c.n, buffer.data(), c.length), 0);
        EXPECT_EQ(buffer, Bytes(256, Untouched));
        EXPECT_EQ(reader.GetReadStop(), quendarix::ReadStop::BadArgument);
    }
    // ReadSector takes any N a header can store.
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 24), 256);
    EXPECT_EQ(ReadCount(0, 0, 0, 1, 32), 256);
}

#ifndef _WIN32
// The image opened as descriptor 0 (standard input closed): it reads, and
// closing the reader, or destroying it, closes descriptor 0.
TEST_F(ReaderTest, ImageOpenedAsDescriptorZeroReadsAndIsClosed) {
    const std::string path = WriteImage(d88test::BuildDisk(StandardDisk(0, 2)));
    const int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destructor" : "Open(nullptr)");
        close(0);  // the first time standard input; later already closed
        ASSERT_EQ(fcntl(0, F_GETFD), -1);
        {
            D88Reader local;
            ASSERT_TRUE(local.Open(path.c_str()));
            EXPECT_NE(fcntl(0, F_GETFD), -1) << "the image is descriptor 0";
            ASSERT_TRUE(local.SelectDisk(0));
            std::uint8_t buffer[256];
            EXPECT_EQ(local.ReadSector(1, 0, 1, 1, 1, buffer, 256), 256);
            if (!destroy) {
                EXPECT_TRUE(local.Open(nullptr));
                EXPECT_EQ(fcntl(0, F_GETFD), -1);
            }
        }
        EXPECT_EQ(fcntl(0, F_GETFD), -1);
    }
    ASSERT_EQ(dup2(savedInput, 0), 0);
    close(savedInput);
}
#endif

TEST(NextInRun, StepsThroughTheRangeAndAcrossTracks) {
    D88Reader reader;
    reader.SetSectorRange(1, 16);
    using quendarix::SectorPosition;
    struct Case {
        SectorPosition from, to;
    };
    const Case cases[] = {
        {{2, 1, 0, 1, 1}, {2, 1, 0, 2, 1}},
        {{2, 1, 0, 16, 1}, {3, 1, 1, 1, 1}},
        {{3, 1, 1, 16, 1}, {4, 2, 0, 1, 1}},
        {{4, 2, 0, 17, 1}, {4, 2, 0, 18, 1}},
        {{0, 0, 7, 16, 2}, {1, 1, 0, 1, 2}},
        {{0, 0, 0, INT32_MAX, 0}, {0, 0, 0, INT32_MAX, 0}},
        {{0, 0, 0, INT32_MAX - 1, 0}, {0, 0, 0, INT32_MAX, 0}},
        {{INT32_MAX - 1, INT32_MAX - 1, 1, 16, 0}, {INT32_MAX, INT32_MAX, 0, 1, 0}},
        {{INT32_MAX, INT32_MAX, 1, 16, 0}, {INT32_MAX, INT32_MAX, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        const SectorPosition next = reader.NextInRun(c.from);
        EXPECT_EQ(next.track, c.to.track);
        EXPECT_EQ(next.c, c.to.c);
        EXPECT_EQ(next.h, c.to.h);
        EXPECT_EQ(next.r, c.to.r);
        EXPECT_EQ(next.n, c.to.n);
    }
}

// --- Sectors recorded as damaged -------------------------------------------

// A read tells how many of the sectors whose data it copied have a flagged
// status, and which came first; deleted data is not flagged, and sectors the
// read did not copy do not count.
TEST_F(ReaderTest, ReadsNameTheFlaggedSectorsTheyCopied) {
    Disk disk;
    disk.tracks[2] = StandardTrack(0, 2);
    disk.tracks[3] = StandardTrack(0, 3);
    auto& first = disk.tracks[2].sectors;
    first[2].status = 0xB0;  // R=3: data CRC error
    first[4].status = 0x10;  // R=5: deleted data
    first[4].deletedMark = 0x10;
    first[6].status = 0xF0;                      // R=7: no data mark
    disk.tracks[3].sectors[0].status = 0x55;     // track 3, R=1: a code without a name
    disk.tracks[3].sectors[1].data.resize(100);  // track 3, R=2: short, ends a run
    disk.tracks[3].sectors[1].status = 0xA0;
    disk.tracks[3].sectors[2].data.clear();  // track 3, R=3: flagged, no data
    disk.tracks[3].sectors[2].status = 0xB0;
    OpenAndSelect(d88test::BuildDisk(disk));
    std::uint8_t buffer[16 * 256 + 512];
    struct Case {
        const char* what;
        std::function<int()> read;
        int count;
        quendarix::FlaggedSector first;
    };
    using quendarix::SectorStatus;
    const Case cases[] = {
        {"a run over both tracks",
         [&] { return reader.ReadSectors(2, 1, 0, 1, 1, buffer, 18 * 256); },
         4,
         {2, 1, 0, 3, 1, SectorStatus::DataCrcError}},
        {"a run that stops before R=3",
         [&] { return reader.ReadSectors(2, 1, 0, 1, 1, buffer, 512); },
         0,
         {}},
        {"a run from R=4",
         [&] { return reader.ReadSectors(2, 1, 0, 4, 1, buffer, 4 * 256); },
         1,
         {2, 1, 0, 7, 1, SectorStatus::NoDataMark}},
        {"deleted data", [&] { return reader.ReadSector(2, 1, 0, 5, 1, buffer, 256); }, 0, {}},
        {"one sector",
         [&] { return reader.ReadSector(3, 1, 1, 1, 1, buffer, 256); },
         1,
         {3, 1, 1, 1, 1, static_cast<SectorStatus>(0x55)}},
        {"a sector not found",
         [&] { return reader.ReadSector(2, 1, 0, 99, 1, buffer, 256); },
         0,
         {}},
        {"a flagged sector without data",
         [&] { return reader.ReadSector(3, 1, 1, 3, 1, buffer, 256); },
         0,
         {}},
        {"a run that stops at a flagged sector without data",
         [&] { return reader.ReadSectors(3, 1, 1, 3, 1, buffer, 512); },
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(reader.ReadSectors(2, 1, 0, 1, 1, buffer, 18 * 256), 17 * 256);  // leaves flags
        c.read();
        ASSERT_EQ(reader.GetFlaggedSectorCount(), c.count);
        if (c.count > 0) {
            const quendarix::FlaggedSector& got = reader.GetFirstFlaggedSector();
            EXPECT_EQ(got.track, c.first.track);
            EXPECT_EQ(got.c, c.first.c);
            EXPECT_EQ(got.h, c.first.h);
            EXPECT_EQ(got.r, c.first.r);
            EXPECT_EQ(got.n, c.first.n);
            EXPECT_EQ(got.status, c.first.status);
        }
    }
}

#ifndef _WIN32
// Every call on a thread whose stack is 32 KiB: the window onto the file lives
// in the reader (here on the heap), so no call needs much stack.
struct SmallStackRun {
    std::string path;
    int stretch = 0;
    int sector = 0;
    int ids = 0;
    int records = 0;
    bool closed = false;
};

void* ReadOnASmallStack(void* argument) {
    SmallStackRun& run = *static_cast<SmallStackRun*>(argument);
    const std::unique_ptr<D88Reader> owned(new D88Reader);
    D88Reader& reader = *owned;
    std::uint8_t buffer[512];
    quendarix::SectorRecord records[4];
    if (reader.Open(run.path.c_str()) && reader.SelectDisk(0)) {
        run.stretch = reader.ReadSectors(2, 1, 0, 1, 1, buffer, sizeof buffer);
        run.sector = reader.ReadSector(3, 1, 1, 5, 1, buffer, sizeof buffer);
        run.ids = reader.ReadSectorIds(4, buffer, sizeof buffer);
        run.records = reader.ReadSectorRecords(5, records, 4);
        run.closed = reader.Open(nullptr);
    }
    return nullptr;
}

TEST_F(ReaderTest, EveryCallRunsOnASmallStack) {
    SmallStackRun run;
    run.path = WriteImage(d88test::BuildDisk(StandardDisk(0, 8)));
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 32 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, ReadOnASmallStack, &run), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(run.stretch, 512);
    EXPECT_EQ(run.sector, 256);
    EXPECT_EQ(run.ids, 64);
    EXPECT_EQ(run.records, 4);
    EXPECT_TRUE(run.closed);
}

// A reader moves, as from a factory or into a vector: the one moved to reads
// on, the one moved from is closed.
D88Reader OpenedOn(const std::string& path) {
    D88Reader reader;
    if (reader.Open(path.c_str())) {
        static_cast<void>(reader.SelectDisk(0));
    }
    return reader;
}

TEST_F(ReaderTest, MovedReaderReadsOnAndTheOneMovedFromIsClosed) {
    const std::string path = WriteImage(d88test::BuildImage({StandardDisk(3, 4)}));
    std::vector<D88Reader> readers;
    readers.push_back(OpenedOn(path));
    readers.emplace_back();
    D88Reader& moved = readers.front();
    EXPECT_EQ(moved.GetDiskIndex(), 0);
    std::uint8_t buffer[256];
    ASSERT_EQ(moved.ReadSector(2, 1, 0, 1, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(3, 2, 1, 256));

    D88Reader from = std::move(moved);
    EXPECT_EQ(moved.GetDiskCount(), 0);
    EXPECT_EQ(moved.GetDiskIndex(), -1);
    EXPECT_EQ(moved.GetFileIdentity().kind, quendarix::FileIdentity::Kind::Absent);
    EXPECT_EQ(moved.ReadSector(2, 1, 0, 1, 1, buffer, 256), 0);
    EXPECT_FALSE(moved.SelectDisk(0));
    ASSERT_EQ(from.ReadSector(2, 1, 0, 2, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(3, 2, 2, 256));

    // Moving onto an open reader closes its file first.
    readers.back() = std::move(from);
    EXPECT_EQ(from.GetDiskIndex(), -1);
    EXPECT_EQ(readers.back().ReadSector(2, 1, 0, 3, 1, buffer, 256), 256);
}

// A move takes everything over: the name, the sector range, what the last
// read flagged; and the reader moved to lets go of its own file and of the
// window it held onto that file.
TEST_F(ReaderTest, MoveTakesEverythingOverAndDropsTheOldFile) {
    Disk first = StandardDisk(0, 4);
    first.name = "FIRST";
    first.tracks[2].sectors[1].status = 0xB0;
    const std::string firstPath = WriteImage(d88test::BuildDisk(first), "first.d88");
    const std::string secondPath = WriteImage(d88test::BuildDisk(StandardDisk(9, 4)), "second.d88");
    std::uint8_t buffer[512];
#ifdef __linux__
    const int before = OpenDescriptorCount();
#endif
    D88Reader from;
    ASSERT_TRUE(from.Open(firstPath.c_str()));
    ASSERT_TRUE(from.SelectDisk(0));
    from.SetSectorRange(1, 2);
    ASSERT_EQ(from.ReadSectors(2, 1, 0, 1, 1, buffer, 512), 512);
    ASSERT_EQ(from.GetFlaggedSectorCount(), 1);
    D88Reader to;
    ASSERT_TRUE(to.Open(secondPath.c_str()));
    ASSERT_TRUE(to.SelectDisk(0));
    ASSERT_EQ(to.ReadSector(2, 1, 0, 1, 1, buffer, 256), 256);  // the window holds the second file

    to = std::move(from);
#ifdef __linux__
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
#endif
    EXPECT_STREQ(to.GetDiskName(), "FIRST");
    EXPECT_EQ(to.GetFlaggedSectorCount(), 1);
    EXPECT_EQ(to.GetFirstFlaggedSector().r, 2);
    const quendarix::SectorPosition next = to.NextInRun({2, 1, 0, 2, 1});
    EXPECT_EQ(next.track, 3);  // the range 1 to 2 came along
    ASSERT_EQ(to.ReadSector(2, 1, 0, 1, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(0, 2, 1, 256));
}
#endif

// A file changed under an open reader may be seen as it was until the next
// Open or SelectDisk, which read it afresh.
TEST_F(ReaderTest, SelectDiskSeesTheFileAfresh) {
    const std::string path = WriteImage(d88test::BuildDisk(StandardDisk(0, 4)));
    ASSERT_TRUE(reader.Open(path.c_str()));
    ASSERT_TRUE(reader.SelectDisk(0));
    ASSERT_EQ(ReadCount(2, 1, 0, 1, 1), 256);
    d88test::WriteFile(path, d88test::BuildDisk(StandardDisk(5, 4)));
    ASSERT_TRUE(reader.SelectDisk(0));
    std::uint8_t buffer[256];
    ASSERT_EQ(reader.ReadSector(2, 1, 0, 1, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(5, 2, 1, 256));
}

// How a read call ended, for every way it can end but a failing disk (the
// fault suite covers that one).
TEST_F(ReaderTest, ReadsTellWhyTheyStopped) {
    using quendarix::ReadStop;
    Disk disk = StandardDisk(0, 4);
    disk.tracks[2].sectors[2].data.resize(100);  // R=3 of track 2: 100 bytes
    disk.tracks[2].sectors[3].data.clear();      // R=4: no data
    Bytes image = d88test::BuildDisk(disk);
    const std::size_t full = image.size();
    image.resize(full - 56);  // the last sector of track 3 holds 200 of its 256 bytes
    const std::string cutInData = WriteImage(image, "data.d88");
    image.resize(full - 256 - 8);  // the last header of track 3 is cut
    const std::string cutInHeader = WriteImage(image, "header.d88");

    std::uint8_t buffer[4096];
    struct Case {
        const char* what;
        const std::string* path;
        std::function<int()> read;
        int count;
        ReadStop stop;
        int storedSize;
    };
    const Case cases[] = {
        {"a whole sector", &cutInData,
         [&] { return reader.ReadSector(0, 0, 0, 1, 1, buffer, 256); }, 256, ReadStop::Complete,
         -1},
        {"a whole run", &cutInData, [&] { return reader.ReadSectors(0, 0, 0, 1, 1, buffer, 2048); },
         2048, ReadStop::Complete, -1},
        {"maxLength 0", &cutInData, [&] { return reader.ReadSector(0, 0, 0, 1, 1, buffer, 0); }, 0,
         ReadStop::BadArgument, -1},
        {"size code 24", &cutInData,
         [&] { return reader.ReadSectors(0, 0, 0, 1, 24, buffer, 256); }, 0, ReadStop::BadArgument,
         -1},
        {"an absent track", &cutInData,
         [&] { return reader.ReadSector(5, 2, 1, 1, 1, buffer, 256); }, 0, ReadStop::TrackAbsent,
         -1},
        {"no such sector", &cutInData,
         [&] { return reader.ReadSector(0, 0, 0, 99, 1, buffer, 256); }, 0, ReadStop::NotFound, -1},
        {"a run to a short sector", &cutInData,
         [&] { return reader.ReadSectors(2, 1, 0, 1, 1, buffer, 1024); }, 512,
         ReadStop::StoredShort, 100},
        {"a sector without data", &cutInData,
         [&] { return reader.ReadSector(2, 1, 0, 4, 1, buffer, 256); }, 0, ReadStop::StoredShort,
         0},
        {"data cut by the end of the file", &cutInData,
         [&] { return reader.ReadSector(3, 1, 1, 16, 1, buffer, 256); }, 200, ReadStop::EndOfFile,
         256},
        {"a header cut by the end of the file", &cutInHeader,
         [&] { return reader.ReadSector(3, 1, 1, 16, 1, buffer, 256); }, 0, ReadStop::EndOfFile,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenAndSelect(ReadFileBytes(*c.path));
        EXPECT_EQ(c.read(), c.count);
        EXPECT_EQ(reader.GetReadStop(), c.stop);
        EXPECT_EQ(reader.GetStoppedSectorSize(), c.storedSize);
    }
    ASSERT_TRUE(reader.Open(nullptr));
    EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);
}

}  // namespace

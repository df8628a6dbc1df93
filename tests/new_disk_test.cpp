// New disks of the standard media, their empty file systems (read by
// mtools where it is installed), and disks made from flat images.
#include <gtest/gtest.h>

#include <quendarix/d88_reader.h>
#include <quendarix/d88_write.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <cstdlib>
#include <memory>
#include <string>

#include "d88_image_builder.h"

namespace {

using d88test::Bytes;
using quendarix::D88Reader;
namespace w = quendarix::d88write;

// Makes an image of one new disk and returns its saved bytes. A `cylinders` of 0 leaves the count
// to the library: TwoHD26 then comes out with 154 tracks, as its size check below shows.
Bytes NewImage(w::Media media, w::FileSystem fileSystem, int cylinders = 0) {
    w::Image image;
    w::NewDiskOptions options;
    options.media = media;
    options.fileSystem = fileSystem;
    options.cylinders = cylinders;
    // Exactly 16 bytes, the longest name these tests see accepted; RefusesWhatItDoesNotMake tries
    // 17.
    options.name = "SIXTEEN BYTES!!!";
    const w::Status status = w::AppendNewDisk(image, options);
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and so only
    // compile in void functions. After a failure the helper carries on and still returns its
    // bytes.
    EXPECT_EQ(status, w::Status::Ok) << w::DescribeStatus(status);
    Bytes bytes;
    EXPECT_EQ(w::Save(image, bytes), w::Status::Ok);
    return bytes;
}

// The sectors of every track, R 1..sectors in order, as one flat image.
Bytes Flatten(const Bytes& image, int tracks, int sectors, int n) {
    auto reader = std::make_unique<D88Reader>();
    EXPECT_TRUE(reader->OpenMemory(image.data(), image.size()));
    EXPECT_TRUE(reader->SelectDisk(0));
    const int length = 128 << n;
    Bytes flat(static_cast<std::size_t>(tracks) * static_cast<std::size_t>(sectors * length));
    for (int track = 0; track < tracks; ++track) {
        for (int r = 1; r <= sectors; ++r) {
            // Sectors lie by track, then by R, which counts from 1. With 16 sectors of 256 bytes,
            // track 3 R 2 goes to (3 * 16 + 1) * 256 = 12544.
            std::uint8_t* at = flat.data() + (static_cast<std::size_t>(track * sectors + r - 1)) *
                                                 static_cast<std::size_t>(length);
            // Tracks alternate between the two sides, so track 3 is asked for as C 1, H 1. A
            // sector of any other length fails here.
            EXPECT_EQ(reader->ReadSector(track, track / 2, track % 2, r, n, at, length), length)
                << track << " " << r;
        }
    }
    return flat;
}

// `cylinders` is per side, so the disk has twice as many tracks; `n` gives sectors of 128 << n
// bytes, 1024 for 3.
struct MediaCase {
    w::Media media;
    int cylinders;
    int sectors;
    int n;
    int mediaByte;
};

class NewDisk : public testing::TestWithParam<MediaCase> {};

TEST_P(NewDisk, EveryTrackHoldsItsSectorsOfFill) {
    const MediaCase& media = GetParam();
    const Bytes bytes = NewImage(media.media, w::FileSystem::Blank, media.cylinders);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(bytes.data(), bytes.size()));
    ASSERT_EQ(reader->GetDiskCount(), 1);
    ASSERT_TRUE(reader->SelectDisk(0));
    EXPECT_EQ(reader->CheckDisk().problem, quendarix::DiskProblem::Plausible);
    EXPECT_EQ(reader->GetMediaType(), media.mediaByte);
    EXPECT_STREQ(reader->GetDiskName(), "SIXTEEN BYTES!!!");
    const int tracks = media.cylinders * 2;
    const std::size_t trackBytes =
        static_cast<std::size_t>(media.sectors) * (16u + (128u << media.n));
    // A 688-byte disk header, then a 16-byte header before the data of each sector. For 40
    // cylinders of 16 sectors of 256 bytes that is 688 + 80 * 16 * 272 = 348848.
    EXPECT_EQ(bytes.size(), 688 + static_cast<std::size_t>(tracks) * trackBytes);
    // Runs on to MaxTracks so that tracks past the last cylinder are also seen to be absent.
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        ASSERT_EQ(reader->IsTrackPresent(track), track < tracks) << track;
        if (track >= tracks) {
            continue;
        }
        // Room for more records than any case has, so that a surplus sector would show up in the
        // count instead of being cut off.
        std::vector<quendarix::SectorRecord> records(64);
        const int count = reader->ReadSectorRecords(track, records.data(), 64);
        ASSERT_EQ(count, media.sectors);
        for (int i = 0; i < count; ++i) {
            const auto& record = records[static_cast<std::size_t>(i)];
            EXPECT_EQ(record.c, track / 2);
            EXPECT_EQ(record.h, track % 2);
            EXPECT_EQ(record.r, i + 1);
            EXPECT_EQ(record.n, media.n);
            EXPECT_EQ(record.sectorCount, media.sectors);
            EXPECT_EQ(record.dataSize, 128 << media.n);
        }
    }
    Bytes data(128u << media.n);
    // One sector stands for the fill: track 3 is C 1, H 1, and R 2 is neither the first nor the
    // last.
    ASSERT_EQ(reader->ReadSector(3, 1, 1, 2, media.n, data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    EXPECT_EQ(data, Bytes(data.size(), 0xE5));
}

// The instantiated cases run under the suite name Media/NewDisk, so the plain TEST(NewDisk, ...)
// cases below form a suite of their own.
INSTANTIATE_TEST_SUITE_P(Media, NewDisk,
                         testing::Values(MediaCase{w::Media::TwoD, 40, 16, 1, 0x00},
                                         MediaCase{w::Media::TwoD, 42, 16, 1, 0x00},
                                         MediaCase{w::Media::TwoDD, 80, 16, 1, 0x10},
                                         MediaCase{w::Media::TwoHD, 77, 8, 3, 0x20},
                                         MediaCase{w::Media::TwoHD144, 80, 18, 2, 0x20}));

TEST(NewDisk, TwoHD26HasAnFmTrack0Of128ByteSectors) {
    const Bytes bytes = NewImage(w::Media::TwoHD26, w::FileSystem::Blank);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    std::vector<quendarix::SectorRecord> records(30);
    ASSERT_EQ(reader->ReadSectorRecords(0, records.data(), 30), 26);
    EXPECT_EQ(records[0].n, 0);
    EXPECT_EQ(records[0].dataSize, 128);
    EXPECT_EQ(records[0].density, quendarix::SingleDensity);
    ASSERT_EQ(reader->ReadSectorRecords(1, records.data(), 30), 26);
    EXPECT_EQ(records[25].n, 1);
    EXPECT_EQ(records[25].density, quendarix::DoubleDensity);
    // Track 0 takes 26 * (16 + 128) bytes and each of the other 153 tracks 26 * (16 + 256), which
    // with the disk header comes to 1086448.
    EXPECT_EQ(bytes.size(), 688u + 26u * 144u + 153u * 26u * 272u);
}

// `options` is carried from one call to the next, so each step must leave only one thing to
// refuse. The final checks cover all four refusals: none may leave a disk or stored bytes behind.
TEST(NewDisk, RefusesWhatItDoesNotMake) {
    w::Image image;
    w::NewDiskOptions options;
    options.media = w::Media::TwoDD;
    options.fileSystem = w::FileSystem::Fat12;
    EXPECT_EQ(w::AppendNewDisk(image, options), w::Status::NotSupported);
    options.media = w::Media::TwoHD;
    options.fileSystem = w::FileSystem::N88;
    EXPECT_EQ(w::AppendNewDisk(image, options), w::Status::NotSupported);
    options.media = w::Media::TwoHD;
    options.fileSystem = w::FileSystem::Blank;
    // TwoHD with Blank is a valid pair, made with 77 cylinders above, so the cylinder count alone
    // is at fault.
    options.cylinders = 42;
    EXPECT_EQ(w::AppendNewDisk(image, options), w::Status::BadArgument);
    // Back to the default, so that the next refusal can only come from the name.
    options.cylinders = 0;
    options.name = "seventeen bytes!!";
    EXPECT_EQ(w::AppendNewDisk(image, options), w::Status::BadArgument);
    EXPECT_TRUE(image.disks.empty());
    EXPECT_TRUE(image.store.empty());
}

TEST(NewDisk, N88HasItsSystemTrack) {
    const Bytes bytes = NewImage(w::Media::TwoD, w::FileSystem::N88);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    Bytes sector(256);
    for (int r = 1; r <= 16; ++r) {
        ASSERT_EQ(reader->ReadSector(37, 18, 1, r, 1, sector.data(), 256), 256);
        // The zero fill survives only for R 13, because R 14 to 16 are overwritten just below.
        Bytes expected(256, r <= 12 ? 0xFF : 0x00);
        if (r >= 14) {
            expected.assign(256, 0xFF);
            expected[74] = 0xFE;
            expected[75] = 0xFE;
        }
        EXPECT_EQ(sector, expected) << r;
    }
    // The neighbouring track still holds the plain fill, so the file system has not spilled over
    // to the other side of cylinder 18.
    ASSERT_EQ(reader->ReadSector(36, 18, 0, 1, 1, sector.data(), 256), 256);
    EXPECT_EQ(sector, Bytes(256, 0xE5));
}

// Runs a command with a deadline; its exit status, or -1.
#ifndef _WIN32
int RunCommand(const std::string& command) {
    // timeout sends its first signal after 30 seconds and a kill 5 seconds later, so a tool
    // waiting for input cannot hang the test run.
    const int status = std::system(("timeout -k 5 30 " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// Here `tracks` counts both sides, as Flatten expects: 154 is 77 cylinders times 2.
struct FatCase {
    w::Media media;
    int tracks;
    int sectors;
    int n;
    int mediaByte;
    int rootEntries;
    int sectorsPerFat;
};

class EmptyFat12 : public testing::TestWithParam<FatCase> {};

TEST_P(EmptyFat12, ListsAsEmptyUnderMtoolsAndTakesAFile) {
    const FatCase& media = GetParam();
    const Bytes bytes = NewImage(media.media, w::FileSystem::Fat12);
    // mtools reads a bare run of sectors, so the disk and sector headers have to be stripped
    // first.
    const Bytes flat = Flatten(bytes, media.tracks, media.sectors, media.n);
    // The boot sector's parameter block, field by field.
    auto le16 = [&flat](std::size_t at) { return flat[at] | (flat[at + 1] << 8); };
    EXPECT_EQ(flat[0], 0xEB);
    EXPECT_EQ(le16(0x0B), 128 << media.n);
    EXPECT_EQ(flat[0x0D], 1);
    EXPECT_EQ(le16(0x0E), 1);
    EXPECT_EQ(flat[0x10], 2);
    EXPECT_EQ(le16(0x11), media.rootEntries);
    // The total sector count, 154 * 8 = 1232 for the first case and 160 * 18 = 2880 for the
    // second.
    EXPECT_EQ(le16(0x13), media.tracks * media.sectors);
    EXPECT_EQ(flat[0x15], media.mediaByte);
    EXPECT_EQ(le16(0x16), media.sectorsPerFat);
    EXPECT_EQ(le16(0x18), media.sectors);
    EXPECT_EQ(le16(0x1A), 2);
    // Both FATs start with the media byte.
    const std::size_t sector = static_cast<std::size_t>(128 << media.n);
    EXPECT_EQ(flat[sector], media.mediaByte);
    // The second FAT follows the boot sector and the first FAT: with 2 sectors per FAT it starts
    // at sector 3, byte 3072 for 1024-byte sectors.
    EXPECT_EQ(flat[sector * (1 + static_cast<std::size_t>(media.sectorsPerFat))], media.mediaByte);
#ifdef _WIN32
    // Only the mtools part is skipped; the boot sector and FAT checks above have already run.
    GTEST_SKIP() << "mtools runs on the build machine, not under wine";
#else
    if (std::system("command -v mdir >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "mtools is not installed (Debian: mtools)";
    }
    d88test::TempDir dir;
    const auto image = (dir.path() / "flat.img").string();
    const auto listing = (dir.path() / "listing.txt").string();
    d88test::WriteFile(image, flat);
    d88test::WriteFile(dir.path() / "hello.txt", Bytes{'h', 'i', '\n'});
    // The setting goes through env because timeout takes its first operand as the program to run
    // and would not understand a bare assignment.
    const std::string env = "env MTOOLS_NO_VFAT=1 ";
    // Both output streams go to the listing file, which the failure message then shows.
    ASSERT_EQ(RunCommand(env + "mdir -i '" + image + "' :: > '" + listing + "' 2>&1"), 0)
        << d88test::ReadTextFile(listing);
    EXPECT_NE(d88test::ReadTextFile(listing).find("No files"), std::string::npos)
        << d88test::ReadTextFile(listing);
    // This changes flat.img on disk, not `flat`, and the mtype call below reads the file back from
    // there.
    ASSERT_EQ(RunCommand(env + "mcopy -i '" + image + "' '" + (dir.path() / "hello.txt").string() +
                         "' ::HELLO.TXT > '" + listing + "' 2>&1"),
              0)
        << d88test::ReadTextFile(listing);
    ASSERT_EQ(RunCommand(env + "mtype -i '" + image + "' ::HELLO.TXT > '" + listing + "' 2>&1"), 0);
    // The listing was overwritten by mtype and includes its error stream, so even a warning beside
    // the file's text would fail this.
    EXPECT_EQ(d88test::ReadTextFile(listing), "hi\n");
#endif
}

INSTANTIATE_TEST_SUITE_P(Media, EmptyFat12,
                         testing::Values(FatCase{w::Media::TwoHD, 154, 8, 3, 0xFE, 192, 2},
                                         FatCase{w::Media::TwoHD144, 160, 18, 2, 0xF0, 224, 9}));

TEST(FlatDisk, ReadsBackAsTheFlatImage) {
    Bytes flat(80u * 16u * 256u);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // i * 7 alone repeats every 256 bytes and would make all sectors alike; i >> 9 alters the
        // pattern from one 512-byte stretch to the next.
        flat[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    }
    w::Image image;
    const w::FlatGeometry geometry = w::UniformFlatGeometry(80, 16, 1);
    ASSERT_EQ(w::AppendFlatDisk(image, flat.data(), flat.size(), geometry, 0x00), w::Status::Ok);
    Bytes bytes;
    ASSERT_EQ(w::Save(image, bytes), w::Status::Ok);
    EXPECT_EQ(Flatten(bytes, 80, 16, 1), flat);
    // A flat image of another size is refused.
    EXPECT_EQ(w::AppendFlatDisk(image, flat.data(), flat.size() - 1, geometry, 0x00),
              w::Status::SizeMismatch);
    // The refused call has added no disk; the one here is from the first call.
    EXPECT_EQ(image.disks.size(), 1u);
}

TEST(FlatDisk, TracksMayHaveLayoutsOfTheirOwn) {
    w::FlatGeometry geometry = w::UniformFlatGeometry(4, 16, 1);
    // Track 0 alone gets 26 sectors of 128 bytes. The flat image must match the sum of the
    // layouts: 26 * 128 + 3 * 16 * 256 = 15616 bytes.
    geometry.layout[0] = w::FlatTrack{26, 0, quendarix::SingleDensity};
    Bytes flat(26u * 128u + 3u * 16u * 256u);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        flat[i] = static_cast<std::uint8_t>(i * 13);
    }
    w::Image image;
    ASSERT_EQ(w::AppendFlatDisk(image, flat.data(), flat.size(), geometry, 0x20), w::Status::Ok);
    Bytes bytes;
    ASSERT_EQ(w::Save(image, bytes), w::Status::Ok);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    std::vector<quendarix::SectorRecord> records(30);
    ASSERT_EQ(reader->ReadSectorRecords(0, records.data(), 30), 26);
    EXPECT_EQ(records[25].density, quendarix::SingleDensity);
    Bytes sector(128);
    ASSERT_EQ(reader->ReadSector(0, 0, 0, 26, 0, sector.data(), 128), 128);
    // R 26 is the last sector of track 0 and starts 25 * 128 = 3200 bytes into the flat image.
    EXPECT_EQ(sector, Bytes(flat.begin() + 25 * 128, flat.begin() + 26 * 128));
    Bytes later(256);
    ASSERT_EQ(reader->ReadSector(3, 1, 1, 16, 1, later.data(), 256), 256);
    // The last sector of the last track must be the tail of the flat image, which holds only if
    // the later tracks are placed after a track 0 of 3328 bytes, not of 4096.
    EXPECT_EQ(later, Bytes(flat.end() - 256, flat.end()));
}

}  // namespace

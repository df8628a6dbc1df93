// What programs that inspect, dump or copy disks ask of the reader: why a
// read stopped and where, every stored record by its place, the track table,
// whether a header looks like a D88 disk's, the getters in every state, the
// words for results, the version, and images held in memory.
#include <quendarix/d88_reader.h>
#include <quendarix/d88_reader_c.h>
#include <quendarix/version.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "d88_image_builder.h"
#include "reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::MakeSector;
using d88test::PatternData;
using d88test::StandardDisk;
using d88test::Untouched;
using quendarix::DiskProblem;
using quendarix::ReadStop;
using quendarix::SectorPosition;

// Adds nothing to the fixture but the suite's name. The tests use its reader, its temporary folder
// and its helpers for writing, opening and selecting images. GoogleTest builds a new fixture for
// each test, so every test begins with a reader that has opened nothing, and several check that
// state first.
class InspectionTest : public d88test::ReaderFixture {};

// --- Why a single read stopped -------------------------------------------

TEST(SizeCodeTest, NominalLengthUpToALimitTakesAnyCode) {
    // The nominal length is 128 shifted left by the code, cut to the limit: code 2 gives 512,
    // while code 3 would give 1024 and is cut to 1000. Code 23 gives 2^30, which still fits an
    // int; code 24 would give 2^31, so the limit is returned. A negative code also gives the
    // limit.
    EXPECT_EQ(quendarix::NominalSectorLengthUpTo(0, 1000), 128);
    EXPECT_EQ(quendarix::NominalSectorLengthUpTo(2, 1000), 512);
    EXPECT_EQ(quendarix::NominalSectorLengthUpTo(3, 1000), 1000);
    EXPECT_EQ(quendarix::NominalSectorLengthUpTo(23, INT_MAX), 1 << 30);
    EXPECT_EQ(quendarix::NominalSectorLengthUpTo(24, INT_MAX), INT_MAX);
    EXPECT_EQ(quendarix::NominalSectorLengthUpTo(255, 7), 7);
    EXPECT_EQ(quendarix::NominalSectorLengthUpTo(-1, 5), 5);
}

// One row of the table: a sector with size code n holding `stored` bytes is read with room for
// maxLength, and the read must return `copied` and end with `stop`.
struct SingleRead {
    int n;
    int stored;
    int maxLength;
    int copied;
    ReadStop stop;
};

// A sector holding fewer bytes than asked for and than its nominal length is
// stored short; one that holds what was asked, or its nominal length, is whole.
const SingleRead SingleReads[] = {
    {1, 100, 256, 100, ReadStop::StoredShort},   {1, 100, 100, 100, ReadStop::Complete},
    {1, 100, 50, 50, ReadStop::Complete},        {1, 256, 512, 256, ReadStop::Complete},
    {1, 300, 512, 300, ReadStop::Complete},      {0, 0, 256, 0, ReadStop::StoredShort},
    {200, 100, 256, 100, ReadStop::StoredShort}, {200, 256, 256, 256, ReadStop::Complete},
};

// Each row is a disk with a single sector. Whether it counts as short depends on both the request
// and the nominal length: with N=1 and 100 bytes stored, asking for 256 is short, but asking for
// 100 is complete. With 300 stored and 512 asked, it is complete because the nominal 256 are
// there.
TEST_F(InspectionTest, SingleSectorStoredShortIsToldApartFromAWholeOne) {
    for (const SingleRead& read : SingleReads) {
        SCOPED_TRACE("N=" + std::to_string(read.n) + " stored " + std::to_string(read.stored) +
                     " maxLength " + std::to_string(read.maxLength));
        Disk disk;
        disk.tracks[0].sectors.push_back(
            MakeSector(0, 0, 1, read.n, PatternData(0, 0, 1, read.stored)));
        OpenAndSelect(d88test::BuildDisk(disk));
        // Larger than the largest maxLength in the table (512), so the byte just after the copied
        // ones can be checked in each row.
        Bytes buffer(600, Untouched);
        EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, read.n, buffer.data(), read.maxLength),
                  read.copied);
        EXPECT_EQ(reader.GetReadStop(), read.stop);
        // The stored size is told only when the read did not complete; -1 stands for no size to
        // tell, which keeps it apart from a sector stored with 0 bytes.
        EXPECT_EQ(reader.GetStoppedSectorSize(),
                  read.stop == ReadStop::Complete ? -1 : read.stored);
        // A single read returns the bytes of a short sector as its result, so none are left to
        // report as partial. A run differs: there the bytes of the sector that stopped it are kept
        // out of the result.
        EXPECT_EQ(reader.GetPartialSectorBytes(), 0);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + read.copied),
                  PatternData(0, 0, 1, read.copied));
        EXPECT_EQ(buffer[static_cast<std::size_t>(read.copied)], Untouched);
    }
}

// --- Words for results ---------------------------------------------------

TEST(DescriptionTest, EveryStopAndProblemHasWordsOfItsOwn) {
    // Texts go into a set, so two values sharing the same words make it smaller than the number of
    // values and fail the size check.
    std::set<std::string> stops;
    // The loop relies on the values running from 0 without gaps and on NoSuchDisk being the last.
    // A stop added after it would not be covered until this bound and the size check below are
    // moved.
    for (int value = 0; value <= static_cast<int>(ReadStop::NoSuchDisk); ++value) {
        const char* text = quendarix::DescribeReadStop(static_cast<ReadStop>(value));
        ASSERT_NE(text, nullptr);
        EXPECT_GT(std::strlen(text), 5u);
        stops.insert(text);
    }
    EXPECT_EQ(stops.size(), static_cast<std::size_t>(ReadStop::NoSuchDisk) + 1);
    EXPECT_STREQ(quendarix::DescribeReadStop(static_cast<ReadStop>(200)), "unknown stop");
    EXPECT_STREQ(quendarix::DescribeReadStop(ReadStop::TrackAbsent), "the track is absent");

    std::set<std::string> problems;
    // TrackInHeader must likewise stay the last problem for this loop to reach each of them.
    for (int value = 0; value <= static_cast<int>(DiskProblem::TrackInHeader); ++value) {
        const char* text = quendarix::DescribeDiskProblem(static_cast<DiskProblem>(value));
        ASSERT_NE(text, nullptr);
        problems.insert(text);
    }
    EXPECT_EQ(problems.size(), static_cast<std::size_t>(DiskProblem::TrackInHeader) + 1);
    EXPECT_STREQ(quendarix::DescribeDiskProblem(DiskProblem::SizeZero), "its size field is 0");
    EXPECT_STREQ(quendarix::DescribeDiskProblem(static_cast<DiskProblem>(99)), "unknown problem");
}

// The macros are fixed when this test is compiled and the functions answer from the library it
// runs with, so a header and a library of different versions disagree here.
TEST(VersionTest, TheLoadedLibraryTellsItsVersion) {
    EXPECT_STREQ(quendarix::LibraryVersion(), QUENDARIX_VERSION_STRING);
    EXPECT_EQ(quendarix::LibraryVersionNumber(), QUENDARIX_VERSION_NUMBER);
    // Two decimal digits each go to the minor and patch numbers: 1.2.3 would be 10203.
    EXPECT_EQ(
        QUENDARIX_VERSION_NUMBER,
        QUENDARIX_VERSION_MAJOR * 10000 + QUENDARIX_VERSION_MINOR * 100 + QUENDARIX_VERSION_PATCH);
    const std::string text = std::to_string(QUENDARIX_VERSION_MAJOR) + "." +
                             std::to_string(QUENDARIX_VERSION_MINOR) + "." +
                             std::to_string(QUENDARIX_VERSION_PATCH);
    EXPECT_EQ(text, quendarix::LibraryVersion());
}

// A failed selection says why: no file, no such disk, or a file that shrank.
TEST_F(InspectionTest, SelectDiskSaysWhyItFailed) {
    EXPECT_FALSE(reader.SelectDisk(0));
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);

    const Bytes image = d88test::BuildImage({StandardDisk(0, 1), StandardDisk(1, 1)});
    const std::string path = WriteImage(image);
    ASSERT_TRUE(reader.Open(path.c_str()));
    // The image holds disks 0 and 1, so these are the nearest indexes on either side. A wrong
    // index is a refusal by the reader and not a failure of the file, hence the read error of 0.
    for (int index : {-1, 2}) {
        EXPECT_FALSE(reader.SelectDisk(index));
        EXPECT_EQ(reader.GetReadStop(), ReadStop::NoSuchDisk);
        EXPECT_EQ(reader.GetReadError(), 0);
    }
    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_EQ(reader.GetReadStop(), ReadStop::Complete);

    // Disk 1's header is cut.
    std::filesystem::resize_file(path, d88test::BuildDisk(StandardDisk(0, 1)).size() + 100);
    // The file shrank while it was open. Disk 0 lies wholly before the cut and can still be
    // selected. Disk 1 keeps its index from when the image was opened, but only 100 of the 688
    // bytes of its header are left, so its selection ends with EndOfFile and not NoSuchDisk.
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_FALSE(reader.SelectDisk(1));
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
    EXPECT_EQ(reader.GetReadError(), 0);
}

// --- Is this a D88 image? ------------------------------------------------

// A standard disk of 4 tracks whose table has 160 entries.
Bytes DiskWithShortTable() {
    return d88test::BuildDiskWithShortTable(StandardDisk(0, 4));
}

// An image and what CheckDisk must say of its disk 0. `track` is the entry at fault, or -1 when
// the problem lies in no track entry.
struct Plausibility {
    const char* what;
    Bytes image;
    DiskProblem problem;
    int track;
};

// The cases go in pairs around each limit where they can: a value just allowed and one just
// refused. Each spoils one field of an otherwise ordinary disk, so the problem reported can have
// only that cause.
std::vector<Plausibility> PlausibilityCases() {
    std::vector<Plausibility> cases;
    // Builds a fresh disk of 6 tracks for each case and lets the case change it before it becomes
    // bytes. Values set in diskSize and trackEntries end up in the header in place of the true
    // ones, while the tracks themselves stay as they were.
    auto disk = [](auto change) {
        Disk built = StandardDisk(0, 6);
        change(built);
        return d88test::BuildDisk(built);
    };
    // The true length of the unchanged image: 688 bytes of header and 6 tracks of 16 records of 16
    // + 256 bytes, 26800 in all. The cases below use it as the limit and one more as the first
    // value beyond.
    const std::uint32_t size =
        static_cast<std::uint32_t>(d88test::BuildDisk(StandardDisk(0, 6)).size());
    cases.push_back({"a standard disk", disk([](Disk&) {}), DiskProblem::Plausible, -1});
    // An entry may equal the disk size, though no track can begin there; one more is refused, as
    // the case with entry 7 shows.
    cases.push_back({"a track equal to the disk size",
                     disk([size](Disk& d) { d.trackEntries[40] = size; }), DiskProblem::Plausible,
                     -1});
    cases.push_back({"size 0", disk([](Disk& d) { d.diskSize = 0; }), DiskProblem::SizeZero, -1});
    cases.push_back(
        {"size 100", disk([](Disk& d) { d.diskSize = 100; }), DiskProblem::SizeBelowHeader, -1});
    // The size field is judged unsigned, as the format stores it.
    cases.push_back({"size with the top bit set", disk([](Disk& d) { d.diskSize = 0x80000000u; }),
                     DiskProblem::SizeBeyondFile, -1});
    cases.push_back({"size -16 as a signed field", disk([](Disk& d) { d.diskSize = 0xFFFFFFF0u; }),
                     DiskProblem::SizeBeyondFile, -1});
    cases.push_back({"size one byte beyond the file",
                     disk([size](Disk& d) { d.diskSize = size + 1; }), DiskProblem::SizeBeyondFile,
                     -1});
    cases.push_back({"a track entry beyond the disk",
                     disk([size](Disk& d) { d.trackEntries[7] = size + 1; }),
                     DiskProblem::TrackOutsideDisk, 7});
    // Entry 163 is the last of the table, so this also shows that the check goes through to its
    // end. Taken unsigned, the value lies far beyond the disk.
    cases.push_back({"a negative track entry",
                     disk([](Disk& d) { d.trackEntries[163] = 0xFFFFFFF0u; }),
                     DiskProblem::TrackOutsideDisk, 163});
    cases.push_back({"a track entry into the name", disk([](Disk& d) { d.trackEntries[9] = 20; }),
                     DiskProblem::TrackInHeader, 9});
    cases.push_back({"a table of 160 entries", DiskWithShortTable(), DiskProblem::Plausible, -1});
    cases.push_back({"a disk of its header alone",
                     [] {
                         // No tracks at all and a size of exactly 688, the smallest size that is
                         // not below a header.
                         Disk header;
                         header.diskSize = 688;
                         Bytes bytes = d88test::BuildDisk(header);
                         return bytes;
                     }(),
                     DiskProblem::Plausible, -1});
    // The first track's offset also tells where the table ends, so an offset beyond the disk in
    // entry 0 must still be reported as that entry's own problem.
    cases.push_back({"track 0 beyond the disk",
                     disk([size](Disk& d) { d.trackEntries[0] = size + 1; }),
                     DiskProblem::TrackOutsideDisk, 0});
    cases.push_back({"a track entry of 1", disk([](Disk& d) { d.trackEntries[3] = 1; }),
                     DiskProblem::TrackInHeader, 3});
    cases.push_back({"a track entry of 30, inside the table",
                     disk([](Disk& d) { d.trackEntries[9] = 30; }), DiskProblem::TrackInHeader, 9});
    // The first track at 36, right after the first entry: the rest of the
    // table is that track's bytes and is not looked at.
    cases.push_back({"the first track at 36", disk([size](Disk& d) {
                         // The table starts at 32 with 4 bytes an entry, so a first track at 36
                         // leaves room for one entry. Entry 5 would be outside the disk if it were
                         // looked at, which makes the case fail should the check read on.
                         d.trackEntries[0] = 36;
                         d.trackEntries[5] = size + 1;
                     }),
                     DiskProblem::Plausible, -1});
    // The media type byte lies just past the table: it is no entry.
    cases.push_back({"media type 0x40 and a bad entry at track 20", disk([size](Disk& d) {
                         d.mediaType = 0x40;
                         d.trackEntries[20] = size + 1;
                     }),
                     DiskProblem::TrackOutsideDisk, 20});
    // The zero entries of the table mean absent tracks and are no problem in themselves; the size
    // field is what gives this away.
    cases.push_back({"4096 zero bytes", Bytes(4096, 0), DiskProblem::SizeZero, -1});
    // The text must be longer than a header, or there would be no disk to select. Its characters,
    // read as a size field, make a number of many millions, far more than its 2000 or so bytes.
    std::string text;
    while (text.size() < 2000) {
        text += "This is a text file, not a disk image.\n";
    }
    cases.push_back(
        {"a text file", Bytes(text.begin(), text.end()), DiskProblem::SizeBeyondFile, -1});
    return cases;
}

// The check is separate from the selection: SelectDisk accepts disks with an implausible header,
// and CheckDisk then tells what is wrong with it.
TEST_F(InspectionTest, CheckDiskNamesTheFirstImplausibilityOfTheHeader) {
    EXPECT_EQ(reader.CheckDisk().problem, DiskProblem::NoDisk);
    EXPECT_EQ(reader.CheckDisk().track, -1);
    for (const Plausibility& item : PlausibilityCases()) {
        SCOPED_TRACE(item.what);
        OpenImage(item.image);
        // Opening an image drops the disk selected in the one before, so until SelectDisk there is
        // nothing to check.
        EXPECT_EQ(reader.CheckDisk().problem, DiskProblem::NoDisk);
        ASSERT_TRUE(reader.SelectDisk(0));
        const quendarix::DiskCheck check = reader.CheckDisk();
        EXPECT_EQ(check.problem, item.problem);
        EXPECT_EQ(check.track, item.track);
    }
}

// The size field as stored, beside the signed value the reading rules use.
TEST_F(InspectionTest, SizeFieldIsTheStoredUnsignedValue) {
    EXPECT_EQ(reader.GetDiskSizeField(), 0u);
    // The smallest size that holds a header, the largest positive signed value, and two with the
    // top bit set, for which the two getters differ: 0xFFFFFFF0 is 4294967280 as stored and -16 as
    // the signed size.
    for (const std::uint32_t field : {688u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(field);
        Disk disk = StandardDisk(0, 2);
        disk.diskSize = field;
        OpenAndSelect(d88test::BuildDisk(disk));
        EXPECT_EQ(reader.GetDiskSizeField(), field);
        EXPECT_EQ(reader.GetDiskSize(), static_cast<std::int32_t>(field));
    }
    reader.Close();
    EXPECT_EQ(reader.GetDiskSizeField(), 0u);
}

// A size field that does not hold the disk (0, below a header, the top bit
// set) keeps every track from being present; asked to, the reader takes
// the extent the file holds instead, from the next SelectDisk on, and still
// tells the field as stored.
TEST_F(InspectionTest, SizeFieldCanBeIgnored) {
    for (const std::uint32_t field : {0u, 100u, 0x80000010u}) {
        SCOPED_TRACE(field);
        Disk disk = StandardDisk(0, 3);
        disk.diskSize = field;
        const Bytes image = d88test::BuildDisk(disk);
        OpenAndSelect(image);
        EXPECT_FALSE(reader.IsTrackPresent(2));
        // The setting alone does not touch the disk already selected, since the extent is settled
        // when a disk is selected. A caller must select again for it to count.
        reader.SetIgnoreSizeField(true);
        EXPECT_FALSE(reader.IsTrackPresent(2));  // until the next SelectDisk
        ASSERT_TRUE(reader.SelectDisk(0));
        EXPECT_TRUE(reader.IsTrackPresent(2));
        EXPECT_EQ(reader.GetDiskSize(), static_cast<int>(image.size()));
        EXPECT_EQ(reader.GetDiskSizeField(), field);
        // Ignoring the size field changes what can be read, not the verdict on the header:
        // CheckDisk still judges the stored field.
        EXPECT_NE(reader.CheckDisk().problem, DiskProblem::Plausible);
        std::uint8_t sector[256];
        // Track 2 is cylinder 1, head 0, as these disks carry two tracks per cylinder. R=16 is its
        // last sector, so the read goes to the very end of the image.
        EXPECT_EQ(reader.ReadSector(2, 1, 0, 16, 1, sector, sizeof sector), 256);
        EXPECT_EQ(Bytes(sector, sector + 256), PatternData(0, 2, 16, 256));
        // It survives opening the image again, and can be turned off.
        OpenAndSelect(image);
        // The setting belongs to the reader and not to the image or the selected disk, so a newly
        // opened image is read by it from its first selection on.
        EXPECT_TRUE(reader.IsTrackPresent(2));
        reader.SetIgnoreSizeField(false);
        ASSERT_TRUE(reader.SelectDisk(0));
        EXPECT_FALSE(reader.IsTrackPresent(2));
    }
}

// The 160-entry table reads as it always did: its tracks are found.
TEST_F(InspectionTest, ShortTableStillReads) {
    OpenAndSelect(DiskWithShortTable());
    std::uint8_t buffer[256];
    ASSERT_EQ(reader.ReadSector(3, 1, 1, 16, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(0, 3, 16, 256));
}

// The table ends where its first track begins: the four "entries" that the
// first record's header fills (its sector count among them: 16) name no
// track, for every call.
TEST_F(InspectionTest, ShortTableHasNoPhantomTracks) {
    OpenAndSelect(DiskWithShortTable());
    // With 160 entries the table ends at 32 + 160 * 4 = 672 and the first track begins there.
    // Entries 160 to 163 would be bytes 672 to 687, exactly the 16 bytes of the first record's
    // header.
    for (int track = 160; track < quendarix::MaxTracks; ++track) {
        SCOPED_TRACE(track);
        EXPECT_EQ(reader.GetTrackOffset(track), 0);
        EXPECT_FALSE(reader.IsTrackPresent(track));
        EXPECT_EQ(reader.CountSectorRecords(track), 0);
        EXPECT_EQ(reader.GetReadStop(), ReadStop::TrackAbsent);
    }
    EXPECT_TRUE(reader.IsTrackPresent(3));
    EXPECT_EQ(reader.CheckDisk().problem, DiskProblem::Plausible);
}

// --- Every record reachable ----------------------------------------------

// Track 0: R=1 (good), R=1 again (other bytes, a data CRC error), R=2.
Bytes DuplicateIdImage() {
    Disk disk;
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 1, 1, PatternData(0, 0, 1, 256)));
    // The ID is that of the first record, but the pattern is made for 101, so a test can tell from
    // the bytes which of the two was read.
    d88test::Sector second = MakeSector(0, 0, 1, 1, PatternData(0, 0, 101, 256));
    second.status = static_cast<std::uint8_t>(quendarix::SectorStatus::DataCrcError);
    disk.tracks[0].sectors.push_back(second);
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 2, 1, PatternData(0, 0, 2, 256)));
    return d88test::BuildDisk(disk);
}

// One result gives what the getters give one by one, after each kind of
// ending: a run stopped by a short sector after a flagged one, a record not
// there, a read with no disk; from C too, cut to the size the caller knows.
TEST_F(InspectionTest, ReadResultTellsWhatTheGettersTell) {
    Disk disk;
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 1, 1, PatternData(0, 0, 1, 256)));
    d88test::Sector flagged = MakeSector(0, 0, 2, 1, PatternData(0, 0, 2, 256));
    flagged.status = static_cast<std::uint8_t>(quendarix::SectorStatus::DataCrcError);
    disk.tracks[0].sectors.push_back(flagged);
    disk.tracks[0].sectors.push_back(MakeSector(0, 0, 3, 1, PatternData(0, 0, 3, 100)));
    OpenAndSelect(d88test::BuildDisk(disk));
    Bytes buffer(3 * 256, Untouched);
    // Compares the result with the getters for the last read and hands it back, so that each
    // caller can go on to check the actual values. Without that, a result and getters that were
    // wrong in the same way would pass.
    const auto expectSame = [&] {
        const quendarix::ReadResult result = reader.GetReadResult();
        EXPECT_EQ(result.stop, reader.GetReadStop());
        EXPECT_EQ(result.storedSize, reader.GetStoppedSectorSize());
        const SectorPosition at = reader.GetStopPosition();
        EXPECT_EQ(result.position.track, at.track);
        EXPECT_EQ(result.position.c, at.c);
        EXPECT_EQ(result.position.h, at.h);
        EXPECT_EQ(result.position.r, at.r);
        EXPECT_EQ(result.position.n, at.n);
        EXPECT_EQ(result.partialBytes, reader.GetPartialSectorBytes());
        EXPECT_EQ(result.flaggedCount, reader.GetFlaggedSectorCount());
        EXPECT_EQ(result.firstFlagged.r, reader.GetFirstFlaggedSector().r);
        EXPECT_EQ(result.firstFlagged.status, reader.GetFirstFlaggedSector().status);
        EXPECT_EQ(result.readError, reader.GetReadError());
        return result;
    };
    // Room for three sectors, but R=3 holds only 100 bytes: the run returns the 512 of R=1 and R=2
    // and reports the 100 separately. The CRC error of R=2 does not stop the run; it is only
    // counted.
    EXPECT_EQ(reader.ReadSectors(0, 0, 0, 1, 1, buffer.data(), 3 * 256), 512);
    const quendarix::ReadResult shortRun = expectSame();
    EXPECT_EQ(shortRun.stop, ReadStop::StoredShort);
    EXPECT_EQ(shortRun.storedSize, 100);
    EXPECT_EQ(shortRun.position.r, 3);
    EXPECT_EQ(shortRun.partialBytes, 100);
    EXPECT_EQ(shortRun.flaggedCount, 1);
    EXPECT_EQ(shortRun.firstFlagged.r, 2);

    EXPECT_EQ(reader.ReadRecord(0, 9, buffer.data(), 256), 0);
    EXPECT_EQ(expectSame().stop, ReadStop::NotFound);
    ASSERT_TRUE(reader.Close());
    EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, buffer.data(), 256), 0);
    EXPECT_EQ(expectSame().stop, ReadStop::NoDisk);
}

TEST_F(InspectionTest, RecordReadWithoutADiskSaysSo) {
    std::uint8_t byte = 0;
    EXPECT_EQ(reader.ReadRecord(0, 0, &byte, 1), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);
    EXPECT_EQ(reader.GetFlaggedSectorCount(), 0);
    // The track is the one asked for, but no record was reached, so there is no sector ID to tell
    // and R stays -1.
    const SectorPosition at = reader.GetStopPosition();
    EXPECT_EQ(at.track, 0);
    EXPECT_EQ(at.r, -1);
}

TEST_F(InspectionTest, RecordsAreReadByTheirPlaceWhateverTheirId) {
    OpenAndSelect(DuplicateIdImage());
    Bytes buffer(300, Untouched);
    // A read by ID takes the first record that matches, so the second R=1 can be reached only by
    // its place on the track.
    ASSERT_EQ(reader.ReadSector(0, 0, 0, 1, 1, buffer.data(), 256), 256);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 256), PatternData(0, 0, 1, 256));

    // The pattern numbers of the three records in stored order, not their R values, which are 1, 1
    // and 2.
    const int expected[] = {1, 101, 2};
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        std::fill(buffer.begin(), buffer.end(), Untouched);
        // Asking for 300 where 256 are stored is complete: a record read gives the whole record,
        // and the rest of the buffer stays as it was.
        ASSERT_EQ(reader.ReadRecord(0, index, buffer.data(), 300), 256);
        EXPECT_EQ(reader.GetReadStop(), ReadStop::Complete);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 256),
                  PatternData(0, 0, expected[index], 256));
        EXPECT_EQ(buffer[256], Untouched);
        const SectorPosition at = reader.GetStopPosition();
        EXPECT_EQ(at.track, 0);
        EXPECT_EQ(at.r, index == 2 ? 2 : 1);
        EXPECT_EQ(at.n, 1);
        // The count starts anew with each read, so the error of record 1 is not carried to record
        // 2.
        EXPECT_EQ(reader.GetFlaggedSectorCount(), index == 1 ? 1 : 0);
    }
    // The last read flagged nothing, yet the sector flagged by the read before is still told. The
    // count has to be looked at first to know whether it belongs to the last read.
    EXPECT_EQ(reader.GetFirstFlaggedSector().status, quendarix::SectorStatus::DataCrcError);
    EXPECT_EQ(reader.GetStoppedSectorSize(), -1);
    std::uint8_t one = 0;
    ASSERT_EQ(reader.ReadRecord(0, 1, &one, 1), 1);
    EXPECT_EQ(reader.GetFlaggedSectorCount(), 1) << "one byte copied is a sector used";

    // A place past the last record is NotFound, since only the track can tell how many there are.
    // A negative place or a length of 0 is wrong for any track and is a BadArgument.
    EXPECT_EQ(reader.ReadRecord(0, 3, buffer.data(), 300), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NotFound);
    EXPECT_EQ(reader.GetStopPosition().r, -1);
    EXPECT_EQ(reader.ReadRecord(0, -1, buffer.data(), 300), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::BadArgument);
    EXPECT_EQ(reader.ReadRecord(0, 0, buffer.data(), 0), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::BadArgument);
    EXPECT_EQ(reader.ReadRecord(1, 0, buffer.data(), 300), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::TrackAbsent);
}

TEST_F(InspectionTest, CountTellsHowManyRecordsASmallListingLeftOut) {
    OpenAndSelect(d88test::BuildDisk(StandardDisk(0, 2)));
    quendarix::SectorRecord records[4];
    // Room for 4 of the 16 records. The listing gives no sign that more exist, so a caller
    // compares its result with CountSectorRecords.
    EXPECT_EQ(reader.ReadSectorRecords(1, records, 4), 4);
    EXPECT_EQ(reader.CountSectorRecords(1), 16);
    EXPECT_EQ(reader.CountSectorRecords(2), 0);
    EXPECT_EQ(reader.CountSectorRecords(-1), 0);
    OpenAndSelect(DuplicateIdImage());
    EXPECT_EQ(reader.CountSectorRecords(0), 3);
}

// A record whose data the end of the file cuts gives what is there.
TEST_F(InspectionTest, RecordCutByTheEndOfTheFileGivesWhatIsThere) {
    Bytes image = DuplicateIdImage();
    // The last record, at place 2, ends the image with its 256 data bytes; taking 56 away leaves
    // 200 of them and its header whole.
    image.resize(image.size() - 56);
    OpenAndSelect(image);
    Bytes buffer(256, Untouched);
    EXPECT_EQ(reader.ReadRecord(0, 2, buffer.data(), 256), 200);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
    // The size is what the record's header claims, not what was copied, so a caller can work out
    // that 56 bytes are missing.
    EXPECT_EQ(reader.GetStoppedSectorSize(), 256);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 200), PatternData(0, 0, 2, 200));
    EXPECT_EQ(buffer[200], Untouched);
}

// A long track read page by page, from C++ and through the C interface,
// which pages through a batch of its own.
TEST_F(InspectionTest, LongTrackIsListedPageByPage) {
    Disk disk;
    // R is a single byte, so it starts again at 0 after 255; record 290 has R=34. Neighbouring
    // records still differ, which shows a record lost or repeated where two pages meet.
    for (int i = 0; i < 300; ++i) {
        disk.tracks[0].sectors.push_back(MakeSector(0, 0, i % 256, 0, Bytes(1, 0)));
    }
    OpenAndSelect(d88test::BuildDisk(disk));
    quendarix::SectorRecord page[40];
    // The second argument is the place to begin at: from 290 only 10 records are left, although
    // the page has room for 40. Beginning at 300, just past the last record, gives 0.
    ASSERT_EQ(reader.ReadSectorRecords(0, 290, page, 40), 10);
    EXPECT_EQ(page[0].r, 290 % 256);
    EXPECT_EQ(reader.ReadSectorRecords(0, 5, page, 3), 3);
    EXPECT_EQ(page[0].r, 5);
    EXPECT_EQ(reader.ReadSectorRecords(0, 300, page, 40), 0);
    EXPECT_EQ(reader.ReadSectorRecords(0, -1, page, 40), 0);

    quendarix_reader* handle = quendarix_reader_new();
    ASSERT_NE(handle, nullptr);
    const Bytes image = d88test::BuildDisk(disk);
    ASSERT_EQ(quendarix_reader_open_memory(handle, image.data(), image.size()), 1);
    ASSERT_EQ(quendarix_reader_select_disk(handle, 0), 1);
    std::vector<quendarix_record> records(310);
    // Room for exactly all records, for more than there are, and for fewer. The result is the
    // smaller of the room and the 300 records, and must never exceed the room.
    for (std::size_t capacity : {300u, 310u, 200u, 128u, 129u}) {
        SCOPED_TRACE(capacity);
        const int expected = static_cast<int>(capacity < 300 ? capacity : 300);
        ASSERT_EQ(quendarix_reader_read_records(handle, 0, records.data(), capacity), expected);
        for (int i = 0; i < expected; ++i) {
            ASSERT_EQ(records[static_cast<std::size_t>(i)].r, i % 256) << i;
        }
    }
    quendarix_reader_free(handle);
}

// --- Where a run stopped -------------------------------------------------

struct RunCase {
    // One run from R=1 of track 2, with R=3 as the sector that is cut, short or whole. `got`
    // counts the bytes the call returns, `partial` those copied from the sector that stopped the
    // run, and `stopR` is the sector named afterwards.
    const char* what;
    int cutAt;     // bytes of R=3's data left in the file; -1 for none cut
    int storedR3;  // R=3's stored size
    int length;    // bytes asked for
    int got;
    ReadStop stop;
    int partial;
    int stopR;
};

// When a run is complete the position is the sector after the last one used. The 600-byte run uses
// 88 bytes of R=3, but that is all that was asked, so they count in the result, nothing is partial
// and R=4 comes next.
const RunCase RunCases[] = {
    {"cut 10 bytes into R=3", 10, 256, 1024, 512, ReadStop::EndOfFile, 10, 3},
    {"R=3 stored with 100 bytes", -1, 100, 1024, 512, ReadStop::StoredShort, 100, 3},
    {"R=3 stored with no data", -1, 0, 1024, 512, ReadStop::StoredShort, 0, 3},
    {"complete", -1, 256, 1024, 1024, ReadStop::Complete, 0, 5},
    {"complete, ending inside R=3", -1, 256, 600, 600, ReadStop::Complete, 0, 4},
};

TEST_F(InspectionTest, RunTellsWhereItStoppedAndWhatThatSectorGave) {
    for (const RunCase& run : RunCases) {
        SCOPED_TRACE(run.what);
        Disk disk = StandardDisk(0, 3);
        d88test::Sector& third = disk.tracks[2].sectors[2];
        // Only the data shrink. N stays 1, so the nominal length is still 256 and the sector
        // counts as stored short.
        third.data.resize(static_cast<std::size_t>(run.storedR3));
        Bytes image = d88test::BuildDisk(disk);
        if (run.cutAt >= 0) {
            // Track 2 is the last track: R=3's data lie 2 records and 3
            // headers into it.
            const std::size_t r3Data = image.size() - 16 * (256 + 16) + 2 * (256 + 16) + 16;
            image.resize(r3Data + static_cast<std::size_t>(run.cutAt));
        }
        OpenAndSelect(image);
        Bytes buffer(1100, Untouched);
        EXPECT_EQ(reader.ReadSectors(2, 1, 0, 1, 1, buffer.data(), run.length), run.got);
        EXPECT_EQ(reader.GetReadStop(), run.stop);
        EXPECT_EQ(reader.GetPartialSectorBytes(), run.partial);
        const SectorPosition at = reader.GetStopPosition();
        EXPECT_EQ(at.track, 2);
        EXPECT_EQ(at.c, 1);
        EXPECT_EQ(at.h, 0);
        EXPECT_EQ(at.r, run.stopR);
        EXPECT_EQ(at.n, 1);
        // Bytes of a stopped sector are placed right after the counted ones, so the written part
        // of the buffer ends at the sum: 512 + 10 for the first case.
        const std::size_t filled = static_cast<std::size_t>(run.got + run.partial);
        // What R=3 gave, whether counted or not.
        const std::size_t r3End = std::min<std::size_t>(filled, 768);
        EXPECT_EQ(Bytes(buffer.begin() + 512, buffer.begin() + static_cast<long>(r3End)),
                  PatternData(0, 2, 3, static_cast<int>(r3End - 512)));
        EXPECT_EQ(buffer[filled], Untouched);
    }
}

// A run that reaches the end of a track goes on at the next one, and a run
// refused for no disk still names where it would have started.
TEST_F(InspectionTest, StopPositionFollowsTheRunAcrossTracks) {
    // Before any read there is no position, and each part of it is -1.
    const SectorPosition none = reader.GetStopPosition();
    EXPECT_EQ(none.track, -1);
    EXPECT_EQ(none.c, -1);
    EXPECT_EQ(none.h, -1);
    EXPECT_EQ(none.r, -1);
    EXPECT_EQ(none.n, -1);
    EXPECT_EQ(reader.GetFlaggedSectorCount(), 0);
    EXPECT_EQ(reader.GetPartialSectorBytes(), 0);
    std::uint8_t buffer[256 * 17];
    EXPECT_EQ(reader.ReadSectors(2, 1, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(reader.GetStopPosition().track, 2);
    EXPECT_EQ(reader.GetStopPosition().r, 1);

    OpenAndSelect(d88test::BuildDisk(StandardDisk(0, 3)));
    // Track 1 gives its 16 sectors and track 2 its first, 17 in all, so the run would go on at R=2
    // of track 2. Crossing from head 1 to the next track also moves the cylinder from 0 to 1.
    EXPECT_EQ(reader.ReadSectors(1, 0, 1, 1, 1, buffer, sizeof buffer), 256 * 17);
    SectorPosition at = reader.GetStopPosition();
    EXPECT_EQ(at.track, 2);
    EXPECT_EQ(at.c, 1);
    EXPECT_EQ(at.h, 0);
    EXPECT_EQ(at.r, 2);
    // Track 2 is the last of the disk. After its 16 sectors the run looks for R=1 of track 3,
    // finds the track absent, and the position names that track with the head already moved on.
    EXPECT_EQ(reader.ReadSectors(2, 1, 0, 1, 1, buffer, sizeof buffer), 256 * 16);
    at = reader.GetStopPosition();
    EXPECT_EQ(reader.GetReadStop(), ReadStop::TrackAbsent);
    EXPECT_EQ(at.track, 3);
    EXPECT_EQ(at.h, 1);
    EXPECT_EQ(at.r, 1);
}

// --- The track table -----------------------------------------------------

TEST_F(InspectionTest, TrackTableTellsAbsentTracksFromUnusableOnes) {
    Disk first = StandardDisk(0, 1);
    Disk second = StandardDisk(1, 4);
    // Track 2 gets no entry, and track 3 keeps its entry but claims 0 sectors in its records: one
    // is absent, the other present and unusable.
    second.tracks.erase(2);
    for (d88test::Sector& sector : second.tracks[3].sectors) {
        sector.sectorCount = 0;
    }
    const Bytes firstBytes = d88test::BuildDisk(first);
    const Bytes secondBytes = d88test::BuildDisk(second);
    OpenImage(d88test::BuildImage({first, second}));
    EXPECT_FALSE(reader.IsTrackPresent(0));
    EXPECT_EQ(reader.GetTrackOffset(0), 0);
    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_EQ(reader.GetDiskOffset(), static_cast<int>(firstBytes.size()));
    // Counted from the start of the disk and not of the file: this disk begins after the first
    // one, yet its track 0 is at 688, right behind the header.
    EXPECT_EQ(reader.GetTrackOffset(0), 688);
    EXPECT_TRUE(reader.IsTrackPresent(3));
    EXPECT_GT(reader.GetTrackOffset(3), 688);
    // Presence comes from the table alone. Only listing or counting the records shows that nothing
    // on this track can be used.
    EXPECT_EQ(reader.CountSectorRecords(3), 0);
    quendarix::SectorRecord record{};
    EXPECT_EQ(reader.ReadSectorRecords(3, &record, 1), 0);
    EXPECT_FALSE(reader.IsTrackPresent(2));
    EXPECT_EQ(reader.GetTrackOffset(2), 0);
    // The numbers just outside the valid 0 to 163 are answered as absent tracks.
    for (int track : {-1, 164}) {
        EXPECT_FALSE(reader.IsTrackPresent(track));
        EXPECT_EQ(reader.GetTrackOffset(track), 0);
    }
    EXPECT_EQ(reader.GetDiskSize(), static_cast<int>(secondBytes.size()));
}

// --- The getters in every state ------------------------------------------

struct Getters {
    bool open;
    int count;
    int index;
    int size;
    int writeProtect;
    int offset;
    int mediaType;
    std::string name;
    std::int32_t track0;
    bool present0;

    bool operator==(const Getters& other) const {
        return open == other.open && count == other.count && index == other.index &&
               size == other.size && writeProtect == other.writeProtect && offset == other.offset &&
               mediaType == other.mediaType && name == other.name && track0 == other.track0 &&
               present0 == other.present0;
    }
};

// GoogleTest prints both states with this when a comparison fails; it finds it because it is in
// the same namespace as the type.
std::ostream& operator<<(std::ostream& out, const Getters& g) {
    return out << "open " << g.open << " count " << g.count << " index " << g.index << " size "
               << g.size << " protect " << g.writeProtect << " offset " << g.offset << " media "
               << g.mediaType << " name '" << g.name << "' track0 " << g.track0 << " present0 "
               << g.present0;
}

// The values are matched to the fields by position and must keep their order. The name is copied
// into a string, so the snapshot does not change when the reader does.
Getters Take(const quendarix::D88Reader& reader) {
    return Getters{reader.IsOpen(),         reader.GetDiskCount(),    reader.GetDiskIndex(),
                   reader.GetDiskSize(),    reader.GetWriteProtect(), reader.GetDiskOffset(),
                   reader.GetMediaType(),   reader.GetDiskName(),     reader.GetTrackOffset(0),
                   reader.IsTrackPresent(0)};
}

TEST_F(InspectionTest, GettersAgreeWithTheStateInEveryState) {
    Disk zero = StandardDisk(0, 1);
    Disk one = StandardDisk(1, 1);
    one.mediaType = 0x20;
    const int zeroSize = static_cast<int>(d88test::BuildDisk(zero).size());
    const int oneSize = static_cast<int>(d88test::BuildDisk(one).size());
    std::vector<std::uint8_t> protectedImage = d88test::BuildImage({zero, one});
    // Disk 1 starts where disk 0 ends, so its write-protect byte lies zeroSize further into the
    // image.
    protectedImage[static_cast<std::size_t>(zeroSize) + quendarix::WriteProtectOffset] =
        quendarix::WriteProtected;
    const Getters none{false, 0, -1, 0, -1, -1, -1, "", 0, false};
    const Getters selected{true,     2,    1,       oneSize, quendarix::WriteProtected,
                           zeroSize, 0x20, "DISK1", 688,     true};

    EXPECT_EQ(Take(reader), none) << "a new reader";
    OpenImage(protectedImage);
    EXPECT_EQ(Take(reader), (Getters{true, 2, -1, 0, -1, -1, -1, "", 0, false})) << "opened";
    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_EQ(Take(reader), selected) << "disk 1 selected";
    // The count and selection are those of the new image at once, but the media type and name are
    // still those of the last disk selected. A caller must look at the index to know whether they
    // mean anything.
    OpenImage(d88test::BuildDisk(StandardDisk(2, 1)));
    EXPECT_EQ(Take(reader), (Getters{true, 1, -1, 0, -1, -1, 0x20, "DISK1", 0, false}))
        << "another image opened: media type and name stay";
    ASSERT_TRUE(reader.SelectDisk(0));
    // A failed selection leaves the image open and clears more than opening does: the disk
    // selected before is gone, together with its name and media type.
    EXPECT_FALSE(reader.SelectDisk(5));
    EXPECT_EQ(Take(reader), (Getters{true, 1, -1, 0, -1, -1, -1, "", 0, false}))
        << "a failed selection";

    OpenImage(protectedImage);
    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_FALSE(reader.Open((temp.path() / "missing.d88").string().c_str()));
    EXPECT_EQ(Take(reader), (Getters{false, 0, -1, 0, -1, -1, 0x20, "DISK1", 0, false}))
        << "a failed Open: closed, the disk's name and media type stay, nothing is selected";

    OpenImage(protectedImage);
    ASSERT_TRUE(reader.SelectDisk(1));
    std::uint8_t buffer[300];
    // Begins at the last sector of track 0 and asks for 44 bytes more than it holds, so it stops
    // at the absent track 1. This gives the reader a stop and a position that the move must carry
    // along.
    EXPECT_EQ(reader.ReadSectors(0, 0, 0, 16, 1, buffer, 300), 256);  // stops at track 1
    quendarix::D88Reader moved(std::move(reader));
    EXPECT_EQ(Take(moved), selected) << "moved to";
    EXPECT_EQ(moved.GetReadStop(), ReadStop::TrackAbsent) << "the stop moves too";
    EXPECT_EQ(moved.GetStopPosition().track, 1);
    ASSERT_TRUE(moved.SelectDisk(0)) << "and the disks' offsets";
    EXPECT_STREQ(moved.GetDiskName(), "DISK0");
    ASSERT_TRUE(moved.SelectDisk(1));
    EXPECT_EQ(Take(reader).open, false) << "moved from";
    EXPECT_EQ(Take(reader).index, -1) << "moved from";
    EXPECT_TRUE(moved.Close());
    // Close resets the media type but not the name, unlike a failed Open, which keeps both.
    EXPECT_EQ(Take(moved), (Getters{false, 0, -1, 0, -1, -1, -1, "DISK1", 0, false}))
        << "closed: the name stays";
    EXPECT_TRUE(moved.Close()) << "closing again";
    EXPECT_EQ(moved.ReadSector(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(moved.GetReadStop(), ReadStop::NoDisk);
}

// --- Identities -----------------------------------------------------------

TEST(FileIdentityTest, EqualityIsAnEquivalenceAndNullPathsAreRefused) {
    const quendarix::FileIdentity absent;
    EXPECT_TRUE(absent == quendarix::FileIdentity());
    EXPECT_FALSE(absent != absent);
    quendarix::FileIdentity stored;
    // Only the kind is set and all else is equal, so the kind alone must tell two identities
    // apart.
    stored.kind = quendarix::FileIdentity::Kind::Stored;
    EXPECT_FALSE(stored == absent);
    EXPECT_TRUE(stored == stored);
    quendarix::FileIdentity device = stored;
    device.kind = quendarix::FileIdentity::Kind::Device;
    EXPECT_TRUE(device != stored);

    quendarix::FileIdentity identity;
    EXPECT_EQ(quendarix::IdentifyPath(static_cast<const char*>(nullptr), &identity), EINVAL);
    d88test::TempDir temp;
    d88test::WriteFile(temp.path() / "file", Bytes(4, 1));
    // The file exists, so the null result pointer is the only reason left for the refusal. The
    // error is returned as the value itself.
    EXPECT_EQ(quendarix::IdentifyPath((temp.path() / "file").string().c_str(), nullptr), EINVAL);
}

// --- Images in memory -----------------------------------------------------

TEST_F(InspectionTest, MemoryImageIsNamedByItsAddressAndNullIsRefused) {
    // Null is accepted for an empty block, which opens as an image of no disks. Null with a size
    // of 5 is refused below, and that failed call also closes the image opened here.
    EXPECT_TRUE(reader.OpenMemory(nullptr, 0));
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetDiskCount(), 0);
    EXPECT_EQ(reader.GetFileIdentity().kind, quendarix::FileIdentity::Kind::Memory);

    EXPECT_FALSE(reader.OpenMemory(nullptr, 5));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetReadError(), EINVAL);

    const Bytes image = d88test::BuildDisk(StandardDisk(0, 2));
    ASSERT_TRUE(reader.OpenMemory(image.data(), image.size()));
    EXPECT_EQ(reader.GetFileIdentity().kind, quendarix::FileIdentity::Kind::Memory);
    EXPECT_EQ(reader.GetFileIdentity().file, reinterpret_cast<std::uintptr_t>(image.data()));
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_EQ(reader.CheckDisk().problem, DiskProblem::Plausible);
    EXPECT_TRUE(reader.Close());
    EXPECT_EQ(reader.GetFileIdentity().kind, quendarix::FileIdentity::Kind::Absent);
}

// The block's size is the end of the file: bytes after it in the caller's
// memory are never read, whatever the headers claim.
TEST_F(InspectionTest, MemoryImageIsNeverReadBeyondItsSize) {
    Disk disk = StandardDisk(0, 2);
    // The last sector's header claims 1000 bytes while its data stay at 256, and the size field
    // claims far more than the block holds. Both would lead a read past the end if either were
    // believed.
    disk.tracks[1].sectors.back().dataSize = 1000;
    disk.diskSize = 0x7FFFFFFF;
    Bytes memory = d88test::BuildDisk(disk);
    // Taken before the extra bytes are added, so the reader is told only of the image. The 2000
    // bytes behind it are more than the 744 the sector claims too many: reading too far would show
    // 0x5A in the buffer.
    const std::size_t size = memory.size();
    memory.insert(memory.end(), 2000, 0x5A);
    ASSERT_TRUE(reader.OpenMemory(memory.data(), size));
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_EQ(reader.CheckDisk().problem, DiskProblem::SizeBeyondFile);
    Bytes buffer(1000, Untouched);
    EXPECT_EQ(reader.ReadSector(1, 0, 1, 16, 1, buffer.data(), 1000), 256);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
    EXPECT_EQ(buffer[256], Untouched);
    // The track has 16 records, so place 16 is one past the last. By the claimed 1000 bytes its
    // header would lie beyond the block, among the 0x5A bytes, and must not be read from there.
    EXPECT_EQ(reader.ReadRecord(1, 16, buffer.data(), 1000), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NotFound);
}

}  // namespace

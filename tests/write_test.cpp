// The image model of d88write: loading keeps every byte, saving lays
// tracks out anew, and edits change only what they name.
#include <gtest/gtest.h>

#include <quendarix/d88_reader.h>
#include <quendarix/d88_write.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "d88_image_builder.h"
#include "edit_sequence.h"
#include "sample_image.h"

namespace {

using d88test::Bytes;
using quendarix::D88Reader;
using quendarix::DiskProblem;
namespace w = quendarix::d88write;

// Works with the edits under test as the common way in: a status other than Ok is reported with
// EXPECT, not ASSERT, because a function that returns a value cannot use ASSERT. The calling test
// therefore runs on with whatever the model holds after a failed load. Without force, an image the
// loader finds implausible counts as a failure here.
w::Image LoadOk(const Bytes& bytes, bool force = false) {
    w::Image image;
    w::LoadReport report;
    w::LoadOptions options;
    options.force = force;
    const w::Status status = w::LoadBytes(bytes.data(), bytes.size(), options, image, report);
    EXPECT_EQ(status, w::Status::Ok) << w::DescribeStatus(status);
    return image;
}

// Counterpart of LoadOk. Tests also call it after a refused edit, comparing the result with the
// earlier bytes to show that the refusal left the model as it was.
Bytes SaveOk(const w::Image& image) {
    Bytes bytes;
    const w::Status status = w::Save(image, bytes);
    EXPECT_EQ(status, w::Status::Ok) << w::DescribeStatus(status);
    return bytes;
}

// Stores the value low byte first, as the header's size field at 0x1C and the track table from
// 0x20 have it: 0x22 becomes 22 00 00 00. It overwrites in place and does not grow the vector, so
// at + 3 must already be inside it.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Reads back what Put32 stores. The entry of track t is at 0x20 + 4 * t, so 0x24 is track 1 and
// 0x2C is track 3; a value of 0 there means the track is absent.
std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                      (bytes[at + 3] << 24));
}

// Small enough to work out by hand: tracks 0 to 3 of 16 records, each record 16 header bytes and
// 256 of data, so a track takes 16 * 272 = 4352 bytes and the disk 688 + 4 * 4352 = 18096. The
// table entries from 4 up stay free for the tests that plant a bad offset or format a new track
// there.
d88test::Disk FourTrackDisk(int disk = 0) {
    return d88test::StandardDisk(disk, 4);
}

// The image is built by a function so that each test makes its own copy when it runs. The name
// becomes part of the test's name, so two names must still differ once their punctuation has
// turned into underscores.
struct RoundTripCase {
    const char* name;
    std::function<Bytes()> build;
};

// Each image here must load without force and save to the same bytes, however odd its fields are;
// images that are refused belong in Damaged. GapsAndLeadsTravelWithTheirDisk picks two of these
// cases by the text of their names, so renaming one of those here means changing it there too.
const RoundTripCase RoundTrips[] = {
    {"sample", [] { return d88test::SampleImage(); }},
    {"standard 2D", [] { return d88test::BuildDisk(d88test::StandardDisk(0, 80)); }},
    {"three disks",
     [] {
         return d88test::BuildImage({FourTrackDisk(0), FourTrackDisk(1), FourTrackDisk(2)});
     }},
    {"tracks stored out of order",
     [] {
         d88test::Disk disk = FourTrackDisk();
         // Track 2's records come first after the table, so the offsets in the table do not rise
         // with the track number. A saver that laid tracks out by number would give a valid disk,
         // but not these bytes.
         disk.storageOrder = {2, 0, 3, 1};
         return d88test::BuildDisk(disk);
     }},
    {"160-entry table", [] { return d88test::BuildDiskWithShortTable(FourTrackDisk()); }},
    {"data past and short of 128 << N",
     [] {
         d88test::Disk disk = FourTrackDisk();
         // The sizes disagree with N on purpose: 300 bytes keep the 256 there were and add 44 of
         // 0x5A, the next record is cut to 100, and the last one becomes a header with no data.
         // The length of a record has to come from its size field, since 128 << N would put the
         // following record at the wrong place.
         disk.tracks[1].sectors[3].data.resize(300, 0x5A);
         disk.tracks[1].sectors[4].data.resize(100);
         disk.tracks[2].sectors[0].data.clear();
         return d88test::BuildDisk(disk);
     }},
    {"duplicate IDs, marks and statuses",
     [] {
         d88test::Disk disk = FourTrackDisk();
         auto& sectors = disk.tracks[0].sectors;
         // Two records of one track now carry the same ID. The model addresses records by their
         // index in the track, so both have to survive, in their order.
         sectors[5].r = sectors[4].r;
         sectors[6].deletedMark = quendarix::DeletedDataMark;
         sectors[6].status = 0x10;
         sectors[7].status = 0xA0;
         sectors[8].status = 0xB0;
         sectors[9].status = 0xE0;
         sectors[10].status = 0xF0;
         sectors[11].density = quendarix::SingleDensity;
         return d88test::BuildDisk(disk);
     }},
    {"FM track 0",
     [] {
         d88test::Disk disk = FourTrackDisk();
         disk.tracks[0] = d88test::StandardTrack(0, 0, 26, 0);
         for (auto& sector : disk.tracks[0].sectors) {
             sector.density = quendarix::SingleDensity;
         }
         return d88test::BuildDisk(disk);
     }},
    {"bytes after the last disk",
     [] {
         Bytes bytes = d88test::BuildImage({FourTrackDisk(0), FourTrackDisk(1)});
         // Seven bytes are too few for another disk header, so they belong to no disk, yet they
         // have to come back at the end of the saved file.
         bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7});
         return bytes;
     }},
    {"records past the sector count, and a count of 0",
     [] {
         d88test::Disk disk = FourTrackDisk();
         // The track still stores 16 records while their count fields say 10, so six lie past the
         // count. Their bytes must come back too, and a saver that set the count to the number
         // stored would change the file.
         for (auto& sector : disk.tracks[1].sectors) {
             sector.sectorCount = 10;
         }
         disk.tracks[2].sectors[0].sectorCount = 0;
         return d88test::BuildDisk(disk);
     }},
    {"reserved and name bytes",
     [] {
         d88test::Disk disk = FourTrackDisk();
         // Sixteen characters fill the name completely, and the byte after it, normally the
         // terminating 0, is set as well. Code that treated the name as a C string would run on or
         // drop that byte.
         disk.name = "SIXTEEN BYTES!!!";
         disk.byteAfterName = 0x7F;
         disk.mediaType = 0x20;
         Bytes bytes = d88test::BuildDisk(disk);
         // 0x11 and 0x19 are the first and last of the reserved bytes between the name and the
         // write protect byte at 0x1A. They are patched in the finished bytes, as are the record's
         // reserved bytes below.
         bytes[0x11] = 0x33;
         bytes[0x19] = 0x44;
         bytes[0x1A] = quendarix::WriteProtected;
         // Record reserved bytes of the first record of track 0.
         const std::uint32_t track0 = Get32(bytes, 0x20);
         // Bytes 9 to 13 of the record header receive 0xC9 to 0xCD, a different value each, so a
         // swapped or shifted byte shows. The loop stops before byte 14, where the record's data
         // size begins.
         for (std::size_t i = 9; i < 14; ++i) {
             bytes[track0 + i] = static_cast<std::uint8_t>(0xC0 + i);
         }
         return bytes;
     }},
    {"a disk without tracks", [] { return d88test::BuildDisk(d88test::Disk{}); }},
    {"bytes between the table and the first track",
     [] {
         Bytes bytes = d88test::BuildDisk(FourTrackDisk());
         // 688 is the end of a table of 164 entries (0x20 + 164 * 4), so the 24 bytes push the
         // first track from 688 to 712. The four entries in use must move with them, or they would
         // lead into the filler; the others are 0 and have to stay 0 to mean absent.
         bytes.insert(bytes.begin() + 688, 24, 0x9C);
         for (int track = 0; track < 4; ++track) {
             const std::size_t at = 0x20 + 4 * static_cast<std::size_t>(track);
             Put32(bytes, at, Get32(bytes, at) + 24);
         }
         Put32(bytes, 0x1C, static_cast<std::uint32_t>(bytes.size()));
         return bytes;
     }},
    {"gap between tracks and after the last",
     [] {
         // Track 1 is moved 40 bytes on, the disk grows by 40 more at its end.
         Bytes bytes = d88test::BuildDisk(FourTrackDisk());
         // The offset is read before the insertion because it is also the place of the insertion.
         // Track 0 lies in front of the gap and keeps its entry, hence the loop from 1: track 1
         // goes from 688 + 4352 = 5040 to 5080.
         const std::uint32_t track1 = Get32(bytes, 0x24);
         bytes.insert(bytes.begin() + track1, 40, 0xAB);
         for (int track = 1; track < 4; ++track) {
             const std::size_t at = 0x20 + 4 * static_cast<std::size_t>(track);
             Put32(bytes, at, Get32(bytes, at) + 40);
         }
         // The size field is written after this insertion, so it takes in the last 40 bytes and
         // they count as part of the disk. With the old size they would be bytes after the disk,
         // which is another case.
         bytes.insert(bytes.end(), 40, 0xCD);
         Put32(bytes, 0x1C, static_cast<std::uint32_t>(bytes.size()));
         return bytes;
     }},
    {"65 disks, the last one kept as trailing bytes",
     [] {
         std::vector<d88test::Disk> disks;
         for (int i = 0; i < 65; ++i) {
             disks.push_back(d88test::StandardDisk(i, 1));
         }
         return d88test::BuildImage(disks);
     }},
    {"a file shorter than a header", [] { return Bytes(100, 0x42); }},
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Compares whole files, so any field that loading or saving tidied up would show, even one that no
// reader looks at.
TEST_P(RoundTrip, SavingAnUnchangedImageGivesItsBytes) {
    const Bytes input = GetParam().build();
    const w::Image image = LoadOk(input);
    EXPECT_EQ(SaveOk(image), input);
}

// The round trip alone would pass if the model merely carried the file along as unread bytes. Here
// the model is held against D88Reader, which parses the same input: the same number of disks, the
// same tracks present, the same number of records and the same data in each.
TEST_P(RoundTrip, TheModelHoldsTheRecordsTheReaderReaches) {
    const Bytes input = GetParam().build();
    const w::Image image = LoadOk(input);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(input.data(), input.size()));
    ASSERT_EQ(static_cast<int>(image.disks.size()), reader->GetDiskCount());
    for (int disk = 0; disk < reader->GetDiskCount(); ++disk) {
        ASSERT_TRUE(reader->SelectDisk(disk));
        const w::Disk& model = image.disks[static_cast<std::size_t>(disk)];
        // Bounded by the model's own table length: with a 160-entry table, the bytes where entries
        // 160 to 163 would stand already belong to the first track's records.
        for (int track = 0; track < model.tableEntries; ++track) {
            const w::Track& each = model.tracks[static_cast<std::size_t>(track)];
            ASSERT_EQ(each.present, reader->IsTrackPresent(track)) << track;
            ASSERT_EQ(static_cast<int>(each.records.size()), reader->CountSectorRecords(track));
            for (std::size_t i = 0; i < each.records.size(); ++i) {
                // One byte more than the model says, so that a reader finding a longer record
                // returns a larger count instead of being cut to the expected length. It also
                // gives a record of no data a real buffer to read into.
                Bytes data(each.records[i].data.size + 1);
                const int got = reader->ReadRecord(track, static_cast<int>(i), data.data(),
                                                   static_cast<int>(data.size()));
                data.resize(static_cast<std::size_t>(got));
                // A record in the model holds a reference with a size, not the bytes themselves;
                // the image's At turns it into a pointer. The image must therefore be at hand
                // wherever record data is read.
                EXPECT_EQ(data, Bytes(image.At(each.records[i].data),
                                      image.At(each.records[i].data) + each.records[i].data.size));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, RoundTrip, testing::ValuesIn(RoundTrips),
                         [](const testing::TestParamInfo<RoundTripCase>& param) {
                             std::string name;
                             // Google Test takes only letters, digits and underscores in a
                             // parameter name, so "160-entry table" becomes "160_entry_table". The
                             // cast is needed because isalnum is undefined for a negative char.
                             for (const char* c = param.param.name; *c != 0; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// Covers the way in through an already open reader, which the other tests bypass with LoadBytes.
// Loading has to go through the disks of a reader the caller is still using, so its selection is
// checked afterwards.
TEST(Load, ReadsTheFileThroughTheReader) {
    d88test::TempDir dir;
    const Bytes input = d88test::SampleImage();
    const auto path = dir.path() / "sample.d88";
    d88test::WriteFile(path, input);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->Open(path.string().c_str()));
    ASSERT_TRUE(reader->SelectDisk(0));
    w::Image image;
    w::LoadReport report;
    ASSERT_EQ(w::Load(*reader, w::LoadOptions{}, image, report), w::Status::Ok);
    EXPECT_EQ(SaveOk(image), input);
    // The caller's selection stays.
    EXPECT_EQ(reader->GetDiskIndex(), 0);
}

// The damage is in disk 0 in each case, as the test of the refusal expects. The finding is the
// reason the loader must give first, so a case should break one thing and leave the rest of the
// disk consistent.
struct DamagedCase {
    const char* name;
    std::function<Bytes()> build;
    w::Finding finding;
};

const DamagedCase Damaged[] = {
    {"two entries on one track",
     [] {
         d88test::Disk disk = FourTrackDisk();
         Bytes bytes = d88test::BuildDisk(disk);
         // Track 3's entry (0x2C) now holds track 0's offset: both lead to the same records, and
         // saving an edit to one would change the other or have to part them.
         Put32(bytes, 0x2C, Get32(bytes, 0x20));
         return bytes;
     },
     w::Finding::TracksOverlap},
    {"a count that walks into the next track",
     [] {
         d88test::Disk disk = FourTrackDisk();
         // The track stores 16 records, but the count of 20 makes a walk go on through the first
         // four records of track 2, which track 2's own entry claims as well.
         for (auto& sector : disk.tracks[1].sectors) {
             sector.sectorCount = 20;
         }
         return d88test::BuildDisk(disk);
     },
     w::Finding::TracksOverlap},
    {"the last record cut by the disk size",
     [] {
         Bytes bytes = d88test::BuildDisk(FourTrackDisk());
         // The size field and the file are shortened together, so they still agree and the header
         // is in order. What is left to find is the last record, whose 256 bytes of data now end
         // 10 bytes early.
         Put32(bytes, 0x1C, static_cast<std::uint32_t>(bytes.size() - 10));
         bytes.resize(bytes.size() - 10);
         return bytes;
     },
     w::Finding::RecordCut},
    {"a size field of 0",
     [] {
         Bytes bytes = d88test::BuildDisk(FourTrackDisk());
         Put32(bytes, 0x1C, 0);
         return bytes;
     },
     w::Finding::Header},
    {"an entry inside the header's size field",
     [] {
         Bytes bytes = d88test::BuildDisk(FourTrackDisk());
         // 0x22 lies within the first table entry (0x20 to 0x23), so no record can start there.
         // Entry 60 is otherwise unused, which leaves the four real tracks readable.
         Put32(bytes, 0x20 + 4 * 60, 0x22);
         return bytes;
     },
     w::Finding::Header},
    {"an entry beyond the disk",
     [] {
         Bytes bytes = d88test::BuildDisk(FourTrackDisk());
         // Far beyond the disk's 18096 bytes. The offset is also above the 0x7FFFF that the forced
         // test uses to tell such an entry from a real track.
         Put32(bytes, 0x20 + 4 * 50, 0x7FFFFF);
         return bytes;
     },
     w::Finding::Header},
};

class DamagedImage : public testing::TestWithParam<DamagedCase> {};

// A refusal has to be complete: the caller gets the reason and the disk, and the image holds no
// half-loaded disk that could be edited or saved by mistake.
TEST_P(DamagedImage, IsRefusedWithTheReason) {
    const Bytes input = GetParam().build();
    w::Image image;
    w::LoadReport report;
    EXPECT_EQ(w::LoadBytes(input.data(), input.size(), w::LoadOptions{}, image, report),
              w::Status::NotPlausible);
    EXPECT_EQ(report.refusal.finding, GetParam().finding);
    EXPECT_EQ(report.refusal.disk, 0);
    EXPECT_TRUE(image.disks.empty());
}

// Reads the damaged input and the saved result with two readers side by side. The bytes may
// differ, since the saver lays the tracks out anew, but each record that could be read before must
// read the same after, and the new disk must pass the reader's own check.
TEST_P(DamagedImage, ForcedKeepsEveryReadableRecordInAPlausibleDisk) {
    const Bytes input = GetParam().build();
    w::Image image;
    w::LoadReport report;
    w::LoadOptions options;
    options.force = true;
    ASSERT_EQ(w::LoadBytes(input.data(), input.size(), options, image, report), w::Status::Ok);
    ASSERT_FALSE(report.findings.empty());
    char text[200];
    EXPECT_NE(std::string(w::DescribeFinding(report.findings.front(), text, sizeof text)), "");
    const Bytes saved = SaveOk(image);
    auto before = std::make_unique<D88Reader>();
    auto after = std::make_unique<D88Reader>();
    ASSERT_TRUE(before->OpenMemory(input.data(), input.size()));
    ASSERT_TRUE(after->OpenMemory(saved.data(), saved.size()));
    // A size field of 0 gives the reader no extent to work with, so for that case it is told to
    // ignore the field before the disk is selected. The other header cases keep a good size field,
    // and it stays in force for them.
    before->SetIgnoreSizeField(GetParam().finding == w::Finding::Header && Get32(input, 0x1C) == 0);
    ASSERT_TRUE(before->SelectDisk(0));
    ASSERT_TRUE(after->SelectDisk(0));
    EXPECT_EQ(after->CheckDisk().problem, DiskProblem::Plausible);
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        // Entries outside the disk or inside its header are left out.
        if (!before->IsTrackPresent(track) || before->GetTrackOffset(track) > 0x7FFFF ||
            before->GetTrackOffset(track) < 0x24) {
            // Applies to entry 50 with 0x7FFFFF and entry 60 with 0x22 in the header cases, as
            // well as to entries that were absent from the start. Forced loading drops them
            // instead of making up a track.
            EXPECT_FALSE(after->IsTrackPresent(track)) << track;
            continue;
        }
        const int count = before->CountSectorRecords(track);
        ASSERT_EQ(after->CountSectorRecords(track), count) << track;
        for (int i = 0; i < count; ++i) {
            Bytes a(2048);
            Bytes b(2048);
            // The returned length sizes the buffer, so a record that gives fewer bytes before,
            // such as the one cut by the disk size, has to give just as many after. 2048 is well
            // above the 256 bytes these records hold.
            a.resize(static_cast<std::size_t>(before->ReadRecord(track, i, a.data(), 2048)));
            b.resize(static_cast<std::size_t>(after->ReadRecord(track, i, b.data(), 2048)));
            EXPECT_EQ(a, b) << track << " " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, DamagedImage, testing::ValuesIn(Damaged),
                         [](const testing::TestParamInfo<DamagedCase>& param) {
                             std::string name;
                             for (const char* c = param.param.name; *c != 0; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// Every record of every track but `skip` of disk 0 reads the same in both.
void ExpectOtherTracksIdentical(const Bytes& before, const Bytes& after, int skip) {
    // Shows that an edit touched one track alone. It looks at disk 0 only, and an ASSERT that
    // fails in here ends this function but not the test that called it, which goes on with its own
    // checks.
    auto a = std::make_unique<D88Reader>();
    auto b = std::make_unique<D88Reader>();
    ASSERT_TRUE(a->OpenMemory(before.data(), before.size()));
    ASSERT_TRUE(b->OpenMemory(after.data(), after.size()));
    ASSERT_TRUE(a->SelectDisk(0));
    ASSERT_TRUE(b->SelectDisk(0));
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        if (track == skip) {
            continue;
        }
        ASSERT_EQ(a->IsTrackPresent(track), b->IsTrackPresent(track)) << track;
        const int count = a->CountSectorRecords(track);
        ASSERT_EQ(b->CountSectorRecords(track), count) << track;
        std::vector<quendarix::SectorRecord> ra(static_cast<std::size_t>(count));
        std::vector<quendarix::SectorRecord> rb(static_cast<std::size_t>(count));
        ASSERT_EQ(a->ReadSectorRecords(track, ra.data(), count), count);
        ASSERT_EQ(b->ReadSectorRecords(track, rb.data(), count), count);
        for (int i = 0; i < count; ++i) {
            const auto& x = ra[static_cast<std::size_t>(i)];
            const auto& y = rb[static_cast<std::size_t>(i)];
            // The 16 header bytes and the data, compared raw.
            Bytes hx(16u + static_cast<std::size_t>(x.dataSize));
            Bytes hy(16u + static_cast<std::size_t>(y.dataSize));
            // Each side is read at its own header offset, because tracks stored after the edited
            // one have moved. Comparing the raw header rather than the parsed fields also covers
            // the count, the status and the reserved bytes.
            ASSERT_EQ(a->ReadImageBytes(x.headerOffset, hx.data(), static_cast<int>(hx.size())),
                      static_cast<int>(hx.size()));
            ASSERT_EQ(b->ReadImageBytes(y.headerOffset, hy.data(), static_cast<int>(hy.size())),
                      static_cast<int>(hy.size()));
            EXPECT_EQ(hx, hy) << "track " << track << " record " << i;
        }
    }
}

struct GrowthCase {
    int sectors;
    int n;
};

class TrackGrowth : public testing::TestWithParam<GrowthCase> {};

// Formats track 10, cylinder 5 on head 0, in the middle of 84 tracks, so that there are tracks on
// both sides of the change. Despite the name, one of the geometries makes the track smaller, and
// the later tracks then move back.
TEST_P(TrackGrowth, MovesLaterTracksAndRecomputesTheTable) {
    const Bytes input = d88test::BuildDisk(d88test::StandardDisk(0, 84));
    w::Image image = LoadOk(input);
    w::TrackGeometry geometry;
    geometry.c = 5;
    geometry.h = 0;
    geometry.sectors = GetParam().sectors;
    geometry.n = GetParam().n;
    geometry.fill = 0x3C;
    ASSERT_EQ(w::FormatTrack(image, 0, 10, geometry), w::Status::Ok);
    const Bytes saved = SaveOk(image);
    const std::size_t grown =
        static_cast<std::size_t>(GetParam().sectors) * (16u + (128u << GetParam().n));
    // The old track of 16 * 272 = 4352 bytes gives way to the new one: 9 sectors of N 2 take 9 *
    // 528 = 4752, so the file grows by 400; 5 of N 3 take 5200 and add 848; 8 of N 0 take 1152 and
    // shrink it by 3200. The size field has to follow.
    EXPECT_EQ(saved.size(), input.size() - 16 * 272 + grown);
    EXPECT_EQ(Get32(saved, 0x1C), saved.size());

    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(saved.data(), saved.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    EXPECT_EQ(reader->CheckDisk().problem, DiskProblem::Plausible);
    ASSERT_EQ(reader->CountSectorRecords(10), GetParam().sectors);
    Bytes data(128u << GetParam().n);
    // Asks for the sector with the highest R, which can only be found if the IDs run from 1 to the
    // number of sectors and the reader gets past all the records before it.
    EXPECT_EQ(reader->ReadSector(10, 5, 0, GetParam().sectors, GetParam().n, data.data(),
                                 static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    EXPECT_EQ(data, Bytes(data.size(), 0x3C));
    ExpectOtherTracksIdentical(input, saved, 10);
}

INSTANTIATE_TEST_SUITE_P(Geometries, TrackGrowth,
                         testing::Values(GrowthCase{9, 2}, GrowthCase{5, 3}, GrowthCase{8, 0}));

TEST(SetRecordData, SameSizeChangesOnlyThatRecordsBytes) {
    const Bytes input = d88test::SampleImage();
    w::Image image = LoadOk(input);
    const Bytes data(256, 0x77);
    ASSERT_EQ(w::SetRecordData(image, 0, 3, 2, data.data(), data.size(), false), w::Status::Ok);
    const Bytes saved = SaveOk(image);
    ASSERT_EQ(saved.size(), input.size());
    // Where the data of record 2 of track 3 begins: the track's offset, two whole records of 272
    // bytes, then this record's own 16 header bytes. The 256 bytes from here may change and
    // nothing else may, not even the record's header.
    const std::size_t at = Get32(input, 0x20 + 4 * 3) + 2 * 272 + 16;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (i < at || i >= at + 256) {
            ASSERT_EQ(saved[i], input[i]) << i;
        } else {
            ASSERT_EQ(saved[i], 0x77) << i;
        }
    }
}

// The last argument is the caller's consent to a new size. Without it, 300 bytes for a record of
// 256 are refused and the image still saves as it was; with it, the file grows by 44 and the later
// tracks move by as much.
TEST(SetRecordData, AnotherSizeNeedsResizeAndThenMovesWhatFollows) {
    const Bytes input = d88test::SampleImage();
    w::Image image = LoadOk(input);
    const Bytes data(300, 0x12);
    EXPECT_EQ(w::SetRecordData(image, 0, 3, 2, data.data(), data.size(), false),
              w::Status::SizeMismatch);
    EXPECT_EQ(SaveOk(image), input);
    ASSERT_EQ(w::SetRecordData(image, 0, 3, 2, data.data(), data.size(), true), w::Status::Ok);
    const Bytes saved = SaveOk(image);
    EXPECT_EQ(saved.size(), input.size() + 44);
    ExpectOtherTracksIdentical(input, saved, 3);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(saved.data(), saved.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    // Larger than the record, so the 300 that comes back is the record's length and not the limit
    // of the buffer.
    Bytes back(400);
    EXPECT_EQ(reader->ReadRecord(3, 2, back.data(), 400), 300);
    back.resize(300);
    EXPECT_EQ(back, data);
}

// Most of the indexes are the first value out of range: the sample has one disk, a table of 164
// entries and 16 records in track 0. For an insertion the limit is one higher, as index 16
// appends, so 17 is the first one refused.
TEST(Edits, RefuseIndexesOutsideTheImage) {
    w::Image image = LoadOk(d88test::SampleImage());
    const std::uint8_t byte = 0;
    EXPECT_EQ(w::SetRecordData(image, 1, 0, 0, &byte, 1, true), w::Status::BadArgument);
    EXPECT_EQ(w::SetRecordData(image, 0, 164, 0, &byte, 1, true), w::Status::BadArgument);
    EXPECT_EQ(w::SetRecordData(image, 0, 0, 16, &byte, 1, true), w::Status::BadArgument);
    EXPECT_EQ(w::SetRecordData(image, 0, 0, -1, &byte, 1, true), w::Status::BadArgument);
    EXPECT_EQ(w::RemoveRecord(image, 0, 50, 0), w::Status::BadArgument);
    EXPECT_EQ(w::InsertRecord(image, 0, 0, 17, w::Record{}, &byte, 1), w::Status::BadArgument);
    // 0x10000 is one more than the record's 16-bit size field can hold. It is refused even though
    // resizing is allowed, since the stored size would wrap to 0.
    const Bytes big(0x10000);
    EXPECT_EQ(w::SetRecordData(image, 0, 0, 0, big.data(), big.size(), true), w::Status::TooLarge);
    EXPECT_EQ(w::SetDiskName(image, 0, "seventeen bytes!!", 17), w::Status::BadArgument);
    w::Image none;
    w::LoadReport report;
    EXPECT_EQ(w::LoadBytes(nullptr, 1, w::LoadOptions{}, none, report), w::Status::BadArgument);
    EXPECT_EQ(SaveOk(image), d88test::SampleImage());
}

// The new record is given no sector count; the edits have to bring the count fields of the whole
// track in line. If track 1 kept its 16 after losing a record, the reader would walk on into track
// 2 and find 16 records instead of 15.
TEST(Edits, InsertAndRemoveRecordsKeepTheCountFields) {
    w::Image image = LoadOk(d88test::SampleImage());
    w::Record extra;
    extra.c = 0;
    extra.h = 0;
    extra.r = 17;
    extra.n = 1;
    const Bytes data(256, 0x99);
    ASSERT_EQ(w::InsertRecord(image, 0, 0, 16, extra, data.data(), data.size()), w::Status::Ok);
    ASSERT_EQ(w::RemoveRecord(image, 0, 1, 0), w::Status::Ok);
    const Bytes saved = SaveOk(image);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(saved.data(), saved.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    EXPECT_EQ(reader->CountSectorRecords(0), 17);
    EXPECT_EQ(reader->CountSectorRecords(1), 15);
    Bytes back(256);
    EXPECT_EQ(reader->ReadSector(0, 0, 0, 17, 1, back.data(), 256), 256);
    EXPECT_EQ(back, data);
    EXPECT_EQ(reader->ReadSector(1, 0, 1, 1, 1, back.data(), 256), 0);
    EXPECT_EQ(reader->CheckDisk().problem, DiskProblem::Plausible);
    // Removing a track's last record leaves it absent.
    for (int i = 0; i < 16; ++i) {
        // Index 0 each time, because the records behind a removed one move down. The sixteenth
        // removal takes the last record and with it the track.
        ASSERT_EQ(w::RemoveRecord(image, 0, 2, 0), w::Status::Ok);
    }
    EXPECT_FALSE(image.disks[0].tracks[2].present);
    const Bytes fewer = SaveOk(image);
    ASSERT_TRUE(reader->OpenMemory(fewer.data(), fewer.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    EXPECT_FALSE(reader->IsTrackPresent(2));
    EXPECT_EQ(reader->CountSectorRecords(3), 16);
}

// The model's fields can be set directly, without an edit function, and the next save picks them
// up.
TEST(Edits, WriteProtectChangesOneByte) {
    const Bytes input = d88test::SampleImage();
    w::Image image = LoadOk(input);
    image.disks[0].writeProtect = quendarix::WriteProtected;
    const Bytes saved = SaveOk(image);
    ASSERT_EQ(saved.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (i != 0x1A) {
            ASSERT_EQ(saved[i], input[i]) << i;
        }
    }
    EXPECT_EQ(saved[0x1A], quendarix::WriteProtected);
}

// Entry 162 would stand at 0x20 + 4 * 162 = 680, but with 160 entries the table ends at 672 and
// track 0's first record is there. The saver has to write all 164 entries and move the first track
// to 688. Entry 160 must then read as absent, not as what the old record bytes would give.
TEST(Edits, ATrackStartingInsideAShortTableMakesTheTableWhole) {
    const Bytes input = d88test::BuildDiskWithShortTable(FourTrackDisk());
    w::Image image = LoadOk(input);
    ASSERT_EQ(image.disks[0].tableEntries, 160);
    w::TrackGeometry geometry;
    geometry.c = 81;
    geometry.h = 0;
    ASSERT_EQ(w::FormatTrack(image, 0, 162, geometry), w::Status::Ok);
    const Bytes saved = SaveOk(image);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(saved.data(), saved.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    EXPECT_EQ(reader->CheckDisk().problem, DiskProblem::Plausible);
    EXPECT_EQ(reader->GetTrackOffset(0), 688);
    EXPECT_EQ(reader->CountSectorRecords(162), 16);
    EXPECT_FALSE(reader->IsTrackPresent(160));
    ExpectOtherTracksIdentical(input, saved, 162);
}

// The field says 255 while the data is still 256 bytes, which only a direct change to the model
// can bring about. Written out, it would put the reader one byte off for the following records.
// The output bytes and both indexes start with recognisable values, so the test sees that the
// place is reported and the caller's bytes are left alone.
TEST(Save, RefusesARecordWhoseFieldDisagreesWithItsData) {
    w::Image image = LoadOk(d88test::SampleImage());
    image.disks[0].tracks[5].records[3].dataSizeField = 255;
    Bytes bytes{1, 2, 3};
    int disk = -2;
    int track = -2;
    EXPECT_EQ(w::Save(image, bytes, &disk, &track), w::Status::Inconsistent);
    EXPECT_EQ(disk, 0);
    EXPECT_EQ(track, 5);
    EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
}

// Each disk goes through a file of its own, and the one in the middle has no tracks. The images
// alone and reloaded end with each pass of the loop, so joined must have its own copy of their
// bytes by the time it is saved.
TEST(SplitAndJoin, DisksCopiedOneByOneJoinBackToTheImage) {
    const Bytes input = d88test::BuildImage({FourTrackDisk(0), d88test::Disk{}, FourTrackDisk(2)});
    const w::Image image = LoadOk(input);
    w::Image joined;
    for (int disk = 0; disk < 3; ++disk) {
        w::Image alone;
        ASSERT_EQ(w::AppendDiskOf(alone, image, disk), w::Status::Ok);
        const Bytes one = SaveOk(alone);
        const w::Image reloaded = LoadOk(one);
        ASSERT_EQ(w::AppendDiskOf(joined, reloaded, 0), w::Status::Ok);
    }
    EXPECT_EQ(SaveOk(joined), input);
    EXPECT_EQ(w::AppendDiskOf(joined, image, 3), w::Status::BadArgument);
}

}  // namespace

namespace {

// Seeded edit sequences against the model (the fuzzer runs the same check
// on inputs it finds).
TEST(EditSequences, SavedImagesHoldWhatTheModelSays) {
    // A fixed start value makes a failing run repeat with the same script. The top byte of the
    // state is used because the low bits of such a generator repeat after a short period; the
    // multiplication is meant to wrap at 32 bits.
    std::uint32_t state = 20270104;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    };
    for (int run = 0; run < 3000; ++run) {
        // Scripts are 2 to 121 bytes long. Their first byte is then overwritten with 0 to 4, so
        // that the 3000 runs spread evenly over those five values, 600 runs for each.
        std::vector<std::uint8_t> script(static_cast<std::size_t>(2 + run % 120));
        for (auto& byte : script) {
            byte = next();
        }
        script[0] = static_cast<std::uint8_t>(run % 5);
        const std::string trouble = d88test::RunEditSequence(script.data(), script.size());
        ASSERT_EQ(trouble, "") << "run " << run;
    }
}

}  // namespace

namespace {

// A short table ends where the reader finds its lowest entry: a first record
// whose ID bytes read as a low offset would end it early, so the saver
// writes the table whole.
TEST(Edits, AFirstRecordThatWouldEndAShortTableEarlyGetsAWholeTable) {
    const Bytes input = d88test::BuildDiskWithShortTable(FourTrackDisk());
    w::Image image = LoadOk(input);
    w::Record first;
    first.c = 36;
    // C is the first byte of the new record and so the low byte of whatever is read at 672, where
    // the short table ends. With the other ID bytes at 0, the reader would take it for an entry
    // with offset 36, below every real track. The record has no data, so a null pointer with
    // length 0 is accepted.
    ASSERT_EQ(w::InsertRecord(image, 0, 0, 0, first, nullptr, 0), w::Status::Ok);
    const Bytes saved = SaveOk(image);
    ExpectOtherTracksIdentical(input, saved, 0);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(saved.data(), saved.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    EXPECT_EQ(reader->GetTrackOffset(0), 688);
    EXPECT_EQ(reader->CountSectorRecords(0), 17);
}

}  // namespace

namespace {

// Images of random layout from the builder: a few disks of random tracks in
// random stored order, records of any ID, size, count and status, now and
// then a damaged field, and bytes after the last disk.
Bytes RandomImage(std::uint32_t seed, bool damage) {
    // The multiplication spreads neighbouring seeds over the 32-bit range, so consecutive images
    // do not begin with similar draws.
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&state](std::uint32_t limit) {
        // Gives 0 to limit - 1 and divides by the limit, which must therefore not be 0. The lowest
        // eight bits are dropped as the least random; the 24 left are enough for the largest limit
        // used, 0x30000.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % limit;
    };
    std::vector<d88test::Disk> disks(1 + next(3));
    for (std::size_t d = 0; d < disks.size(); ++d) {
        d88test::Disk& disk = disks[d];
        disk.name = "R" + std::to_string(seed);
        disk.mediaType = static_cast<std::uint8_t>(next(256));
        const std::uint32_t tracks = next(8);
        for (std::uint32_t t = 0; t < tracks; ++t) {
            const int index = static_cast<int>(next(164));
            d88test::Track track;
            // A track of no records would share the next one's entry.
            const std::uint32_t sectors = 1 + next(12);
            for (std::uint32_t s = 0; s < sectors; ++s) {
                d88test::Sector sector = d88test::MakeSector(
                    static_cast<int>(next(4)), static_cast<int>(next(2)),
                    static_cast<int>(next(20)), static_cast<int>(next(4)),
                    d88test::PatternData(static_cast<int>(d), index, static_cast<int>(s),
                                         static_cast<int>(next(600))));
                sector.status = static_cast<std::uint8_t>(next(4) == 0 ? next(256) : 0);
                sector.density = static_cast<std::uint8_t>(next(2) * 0x40);
                sector.deletedMark = static_cast<std::uint8_t>(next(2) * 0x10);
                // With damage off, the draw after && is not made, so the same seed gives a
                // different image with damage on, not the same image with a field spoiled.
                if (damage && next(8) == 0) {
                    sector.sectorCount = static_cast<std::uint16_t>(next(30));
                }
                track.sectors.push_back(sector);
            }
            // An index drawn twice replaces the earlier track, so a disk can end up with fewer
            // tracks than were drawn.
            disk.tracks[index] = track;
        }
        for (const auto& [index, track] : disk.tracks) {
            // The tracks come in order of their index and each goes to a random place among those
            // already listed, the end included. The + 1 also keeps the limit above 0 for the first
            // track.
            disk.storageOrder.insert(disk.storageOrder.begin() + next(disk.storageOrder.size() + 1),
                                     index);
        }
        if (damage && next(6) == 0) {
            disk.trackEntries[static_cast<int>(next(164))] = next(0x30000);
        }
        if (damage && next(6) == 0) {
            disk.diskSize = next(0x20000);
        }
    }
    Bytes bytes = d88test::BuildImage(disks);
    // At most 599 bytes, less than the 672 of the shortest header, so the tail cannot be taken for
    // one more disk.
    const std::uint32_t trailing = next(4) == 0 ? next(600) : 0;
    for (std::uint32_t i = 0; i < trailing; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(next(256)));
    }
    return bytes;
}

// Even seeds are undamaged and must load; odd ones may be refused. Whatever loads must save to its
// own bytes. What is refused must load with force, and its saved form must then load without
// force, so forcing once is enough to get an ordinary image.
TEST(RandomImages, LoadedImagesSaveAsTheyWereAndRefusedOnesLoadWhenForced) {
    int refused = 0;
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        const bool damage = seed % 2 == 1;
        const Bytes input = RandomImage(seed, damage);
        w::Image image;
        w::LoadReport report;
        const w::Status status =
            w::LoadBytes(input.data(), input.size(), w::LoadOptions{}, image, report);
        if (!damage) {
            char why[200];
            ASSERT_EQ(status, w::Status::Ok)
                << "seed " << seed << ": " << w::DescribeFinding(report.refusal, why, sizeof why);
        }
        if (status == w::Status::Ok) {
            Bytes saved;
            ASSERT_EQ(w::Save(image, saved), w::Status::Ok) << seed;
            ASSERT_EQ(saved, input) << "seed " << seed;
            continue;
        }
        ASSERT_EQ(status, w::Status::NotPlausible) << seed;
        ++refused;
        w::LoadOptions force;
        force.force = true;
        ASSERT_EQ(w::LoadBytes(input.data(), input.size(), force, image, report), w::Status::Ok)
            << seed;
        Bytes saved;
        int where[2] = {-1, -1};
        ASSERT_EQ(w::Save(image, saved, &where[0], &where[1]), w::Status::Ok)
            << "seed " << seed << ", disk " << where[0] << " track " << where[1];
        w::Image again;
        char text[200];
        ASSERT_EQ(w::LoadBytes(saved.data(), saved.size(), w::LoadOptions{}, again, report),
                  w::Status::Ok)
            << "seed " << seed << ": " << w::DescribeFinding(report.refusal, text, sizeof text);
    }
    // The damaged half is not all refused, nor all taken.
    EXPECT_GT(refused, 60);
    // There are 1000 odd seeds. If refusals were rare or covered them all, one of the two paths
    // above would hardly be tested, and this would show it after a change to the builder or the
    // loader.
    EXPECT_LT(refused, 1000);
}

}  // namespace

namespace {

// The input has a short table and 84 tracks; the result has the whole table of 688 bytes and 77 *
// 2 = 154 tracks of 8 records, each 16 + 1024 = 1040 bytes. Write protection and name belong to
// the disk's header and outlive the formatting.
TEST(Edits, FormatDiskLaysEveryTrackOutAnewAndKeepsTheHeader) {
    const Bytes input = d88test::BuildDiskWithShortTable(d88test::StandardDisk(0, 84));
    w::Image image = LoadOk(input);
    image.disks[0].writeProtect = quendarix::WriteProtected;
    w::DiskGeometry geometry;
    geometry.cylinders = 77;
    geometry.sectors = 8;
    geometry.n = 3;
    geometry.fill = 0x00;
    ASSERT_EQ(w::FormatDisk(image, 0, geometry), w::Status::Ok);
    const Bytes saved = SaveOk(image);
    EXPECT_EQ(saved.size(), 688u + 154u * 8u * 1040u);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(saved.data(), saved.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    EXPECT_EQ(reader->CheckDisk().problem, DiskProblem::Plausible);
    EXPECT_EQ(reader->GetWriteProtect(), quendarix::WriteProtected);
    EXPECT_STREQ(reader->GetDiskName(), "DISK0");
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        ASSERT_EQ(reader->CountSectorRecords(track), track < 154 ? 8 : 0) << track;
    }
    Bytes data(1024);
    ASSERT_EQ(reader->ReadSector(153, 76, 1, 8, 3, data.data(), 1024), 1024);
    EXPECT_EQ(data, Bytes(1024, 0x00));
    // 83 cylinders of two heads need 166 tracks, more than the table's 164. The refusal has to
    // come before the old tracks are dropped, as the save after it shows.
    geometry.cylinders = 83;
    EXPECT_EQ(w::FormatDisk(image, 0, geometry), w::Status::BadArgument);
    EXPECT_EQ(SaveOk(image), saved);
}

}  // namespace

namespace {

TEST(Edits, FormatTrackRefusesGeometriesThatNoHeaderHolds) {
    w::Image image = LoadOk(d88test::SampleImage());
    struct Case {
        const char* what;
        int c, h, sectors, firstR, n;
    };
    // C, H and R are single bytes in the record header, so 256 does not fit, and ten sectors from
    // R 250 would reach 259. N 9 means 128 << 9 = 65536 bytes, too many for the 16-bit size field;
    // N 8 gives 32768, which the end of the test shows to be accepted.
    const Case cases[] = {
        {"C of 256", 256, 0, 16, 1, 1},   {"H of 256", 0, 256, 16, 1, 1},
        {"no sectors", 0, 0, 0, 1, 1},    {"256 sectors", 0, 0, 256, 1, 1},
        {"R past 255", 0, 0, 10, 250, 1}, {"N of 9", 0, 0, 1, 1, 9},
        {"N of -1", 0, 0, 1, 1, -1},      {"C below 0", -1, 0, 1, 1, 1},
    };
    for (const Case& each : cases) {
        w::TrackGeometry geometry;
        geometry.c = each.c;
        geometry.h = each.h;
        geometry.sectors = each.sectors;
        geometry.firstR = each.firstR;
        geometry.n = each.n;
        EXPECT_EQ(w::FormatTrack(image, 0, 3, geometry), w::Status::BadArgument) << each.what;
    }
    EXPECT_EQ(SaveOk(image), d88test::SampleImage());
    w::TrackGeometry largest;
    largest.sectors = 1;
    largest.n = 8;
    ASSERT_EQ(w::FormatTrack(image, 0, 3, largest), w::Status::Ok);
    EXPECT_EQ(image.disks[0].tracks[3].records[0].data.size, 32768u);
}

TEST(Edits, RecordsAndTracksOutOfRangeAreRefused) {
    w::Image image = LoadOk(d88test::SampleImage());
    const Bytes big(0x10000);
    EXPECT_EQ(w::InsertRecord(image, 0, 0, 0, w::Record{}, big.data(), big.size()),
              w::Status::TooLarge);
    EXPECT_EQ(w::RemoveTrack(image, 0, 164), w::Status::BadArgument);
    EXPECT_EQ(w::RemoveTrack(image, 1, 0), w::Status::BadArgument);
    EXPECT_EQ(SaveOk(image), d88test::SampleImage());
}

// A track loaded at the disk's end holds no bytes; a track made after it
// must not make its entry lead into the new track's records.
TEST(Save, AnEmptyTrackNeverLeadsIntoAnotherTracksRecords) {
    Bytes input = d88test::BuildDisk(FourTrackDisk());
    Put32(input, 0x20 + 4 * 9, static_cast<std::uint32_t>(input.size()));
    w::Image image = LoadOk(input);
    ASSERT_TRUE(image.disks[0].tracks[9].present);
    EXPECT_EQ(SaveOk(image), input);
    w::TrackGeometry geometry;
    geometry.c = 10;
    // The disk ends at 18096, and entry 9 holds just that offset. If the new track were stored
    // there and entry 9 kept its value, both entries would lead to the same 16 records.
    ASSERT_EQ(w::FormatTrack(image, 0, 20, geometry), w::Status::Ok);
    const Bytes saved = SaveOk(image);
    auto reader = std::make_unique<D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(saved.data(), saved.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    EXPECT_TRUE(reader->IsTrackPresent(9));
    EXPECT_EQ(reader->CountSectorRecords(9), 0);
    EXPECT_EQ(reader->CountSectorRecords(20), 16);
    ExpectOtherTracksIdentical(input, saved, 20);
}

TEST(SplitAndJoin, GapsAndLeadsTravelWithTheirDisk) {
    // The round trips' disks with bytes between the table and the first
    // track, and between tracks.
    Bytes lead;
    Bytes gaps;
    for (const RoundTripCase& each : RoundTrips) {
        if (std::string(each.name) == "bytes between the table and the first track") {
            lead = each.build();
        }
        if (std::string(each.name) == "gap between tracks and after the last") {
            gaps = each.build();
        }
    }
    ASSERT_FALSE(lead.empty());
    ASSERT_FALSE(gaps.empty());
    w::Image joined = LoadOk(d88test::SampleImage());
    ASSERT_EQ(w::AppendDiskOf(joined, LoadOk(lead), 0), w::Status::Ok);
    ASSERT_EQ(w::AppendDiskOf(joined, LoadOk(gaps), 0), w::Status::Ok);
    // Offsets in a track table count from the start of their own disk, so a disk appended to
    // others keeps its bytes, and the joined file is simply the three files one after another.
    Bytes expected = d88test::SampleImage();
    expected.insert(expected.end(), lead.begin(), lead.end());
    expected.insert(expected.end(), gaps.begin(), gaps.end());
    EXPECT_EQ(SaveOk(joined), expected);
}

TEST(FlatDisk, TakesEveryTrackOfTheTableAndRefusesEmptyTracks) {
    w::FlatGeometry geometry = w::UniformFlatGeometry(164, 1, 0);
    const Bytes flat(164u * 128u, 0x11);
    w::Image image;
    ASSERT_EQ(w::AppendFlatDisk(image, flat.data(), flat.size(), geometry, 0x00), w::Status::Ok);
    geometry.layout[7].sectors = 0;
    // Track 7 has lost its one sector of 128 bytes, so the length passed is reduced by 128 to fit
    // the changed layout. The refusal is then due to the empty track and not to a wrong length.
    EXPECT_EQ(w::AppendFlatDisk(image, flat.data(), flat.size() - 128, geometry, 0x00),
              w::Status::BadArgument);
    geometry = w::UniformFlatGeometry(165, 1, 0);
    EXPECT_EQ(w::AppendFlatDisk(image, flat.data(), flat.size(), geometry, 0x00),
              w::Status::BadArgument);
    EXPECT_EQ(image.disks.size(), 1u);
}

}  // namespace

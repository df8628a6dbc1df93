// What the reader promises its callers at the edges of its calls: a null
// buffer with a size is refused, never written; every call that reads says
// how it ended, listings included; a listing tells a record its image cuts;
// a track is walked once however it is listed; and DescribeLastCall puts
// the last call into words.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <quendarix/d88_reader_c.h>

#include "d88_image_builder.h"
#include "reader_fixture.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::MakeSector;
using d88test::PatternData;
using d88test::StandardDisk;
using quendarix::ReadStop;
using quendarix::SectorRecord;

class ReaderContractTest : public d88test::ReaderFixture {};

// Each reading call with a null buffer and a positive size, down to 1: 0,
// BadArgument, also where the sector exists.
TEST_F(ReaderContractTest, NullBufferWithASizeIsRefused) {
    OpenAndSelect(d88test::BuildDisk(StandardDisk(0, 4)));
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"ReadSector", [&] { return reader.ReadSector(2, 1, 0, 1, 1, nullptr, 256); }},
        {"ReadSectors", [&] { return reader.ReadSectors(2, 1, 0, 1, 1, nullptr, 512); }},
        {"ReadRecord", [&] { return reader.ReadRecord(2, 0, nullptr, 1); }},
        {"ReadSectorIds", [&] { return reader.ReadSectorIds(2, nullptr, 8); }},
        {"ReadSectorIds, room for no ID", [&] { return reader.ReadSectorIds(2, nullptr, 1); }},
        {"ReadSectorRecords", [&] { return reader.ReadSectorRecords(2, nullptr, 3); }},
        {"VisitSectorRecords", [&] { return reader.VisitSectorRecords(2, 0, nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t byte = 0;
        ASSERT_EQ(reader.ReadSector(2, 1, 0, 1, 1, &byte, 1), 1);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(reader.GetReadStop(), ReadStop::BadArgument);
    }
}

// A disk of two tracks (16 sectors each) cut 172 bytes into the data of
// track 1's sixth sector: it stores 84 of its 256 bytes.
Bytes CutImage() {
    Bytes image = d88test::BuildDisk(StandardDisk(0, 2));
    image.resize(688 + 16 * 272 + 5 * 272 + 16 + 84);
    return image;
}

// Every listing says how it ended: the walk or the last record's data cut
// by the end of the file is EndOfFile, a track that is not there
// TrackAbsent, no disk NoDisk; and GetStoredDataSize tells how many bytes
// of a listed record are stored.
TEST_F(ReaderContractTest, ListingsSayHowTheyEnded) {
    OpenAndSelect(CutImage());
    std::uint8_t ids[4 * 32];
    SectorRecord records[32];
    EXPECT_EQ(reader.ReadSectorIds(1, ids, sizeof ids), 4 * 6);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
    EXPECT_EQ(reader.ReadSectorRecords(1, records, 32), 6);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
    EXPECT_EQ(records[5].dataSize, 256);
    EXPECT_EQ(reader.GetStoredDataSize(records[5]), 84);
    EXPECT_EQ(reader.GetStoredDataSize(records[4]), 256);
    EXPECT_EQ(reader.CountSectorRecords(1), 6);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::EndOfFile);
    // A listing that ends before the cut is complete.
    EXPECT_EQ(reader.ReadSectorRecords(1, records, 5), 5);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::Complete);
    EXPECT_EQ(reader.CountSectorRecords(0), 16);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::Complete);
    EXPECT_EQ(reader.ReadSectorIds(7, ids, sizeof ids), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::TrackAbsent);
    EXPECT_EQ(reader.ReadSectorRecords(0, -1, records, 4), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::BadArgument);
    EXPECT_EQ(reader.ReadSectorRecords(0, 16, records, 4), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::Complete) << "past the last record: nothing more";
    EXPECT_EQ(reader.ReadSectorRecords(0, 17, records, 4), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NotFound);
    // A listing with room for none lists nothing and is complete.
    EXPECT_EQ(reader.ReadSectorRecords(0, records, 0), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::Complete);

    ASSERT_TRUE(reader.Close());
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);
    EXPECT_EQ(reader.GetStoredDataSize(records[0]), -1);
    EXPECT_EQ(reader.CountSectorRecords(0), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);
    // Each listing says NoDisk itself, whatever the call before said.
    EXPECT_EQ(reader.ReadSectorIds(0, nullptr, 8), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::BadArgument);
    EXPECT_EQ(reader.CountSectorRecords(0), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);
    EXPECT_EQ(reader.ReadSectorIds(0, nullptr, 8), 0);
    EXPECT_EQ(reader.ReadSectorRecords(0, records, 0), 0);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::NoDisk);
}

// A visit walks the track once and ends where the visitor says.
TEST_F(ReaderContractTest, VisitSeesEveryRecordFromTheFirstAsked) {
    OpenAndSelect(d88test::BuildDisk(StandardDisk(0, 2)));
    struct Seen {
        std::vector<int> r;
        std::size_t stopAfter;
    };
    const auto visit = [](void* context, const SectorRecord& record) {
        Seen& seen = *static_cast<Seen*>(context);
        seen.r.push_back(record.r);
        return seen.r.size() < seen.stopAfter;
    };
    Seen all{{}, 100};
    EXPECT_EQ(reader.VisitSectorRecords(1, 3, visit, &all), 13);
    EXPECT_EQ(all.r.front(), 4);
    EXPECT_EQ(all.r.back(), 16);
    EXPECT_EQ(reader.GetReadStop(), ReadStop::Complete);
    Seen two{{}, 2};
    EXPECT_EQ(reader.VisitSectorRecords(1, 0, visit, &two), 2);
    EXPECT_EQ(two.r, (std::vector<int>{1, 2}));
    Seen none{{}, 100};
    EXPECT_EQ(reader.VisitSectorRecords(1, 16, visit, &none), 0);
    EXPECT_TRUE(none.r.empty());
}

// No exception crosses the reader: a C++ visitor handed to the C interface
// that throws ends the process inside the reader's noexcept walk, instead of
// unwinding through the C interface into a caller that was promised none.
TEST_F(ReaderContractTest, VisitorThatThrowsEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes image = d88test::BuildDisk(StandardDisk(0, 2));
    const quendarix_record_visitor visit = [](void*, const quendarix_record*) -> int {
        throw std::runtime_error("visit");
    };
    quendarix_reader* c = quendarix_reader_new();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(quendarix_reader_open_memory(c, image.data(), image.size()), 1);
    ASSERT_EQ(quendarix_reader_select_disk(c, 0), 1);
    EXPECT_DEATH(quendarix_reader_visit_records(c, 1, 0, visit, nullptr), "");
    quendarix_reader_free(c);
}

// The words for the last call, one case per kind of call and outcome.
TEST_F(ReaderContractTest, LastCallIsPutIntoWords) {
    EXPECT_STREQ(reader.DescribeLastCall(), "no call yet");
    const std::string missing = (temp.path() / "missing.d88").string();
    EXPECT_FALSE(reader.Open(missing.c_str()));
    EXPECT_EQ(reader.DescribeLastCall(), "cannot open " + missing + ": " + std::strerror(ENOENT));
    OpenImage(d88test::BuildImage({StandardDisk(0, 4), StandardDisk(1, 4)}));
    EXPECT_STREQ(reader.DescribeLastCall() + std::strlen(reader.DescribeLastCall()) - 9,
                 ": 2 disks");
    EXPECT_FALSE(reader.SelectDisk(5));
    EXPECT_STREQ(reader.DescribeLastCall(), "cannot select disk 5: the image holds no such disk");
    ASSERT_TRUE(reader.SelectDisk(1));
    EXPECT_STREQ(reader.DescribeLastCall(), "selected disk 1 of 2");
    std::uint8_t buffer[1024];
    ASSERT_EQ(reader.ReadSector(2, 1, 0, 3, 1, buffer, 100), 100);
    EXPECT_STREQ(reader.DescribeLastCall(), "sector C=1 H=0 R=3 N=1 of track 2: 100 bytes read");
    EXPECT_EQ(reader.ReadSector(2, 1, 0, 99, 1, buffer, 100), 0);
    EXPECT_STREQ(reader.DescribeLastCall(),
                 "sector C=1 H=0 R=99 N=1 of track 2: 0 bytes read; the track holds no such "
                 "sector");
    reader.SetSectorRange(1, 16);
    EXPECT_EQ(reader.ReadSectors(3, 1, 1, 15, 1, buffer, 1024), 512);
    EXPECT_STREQ(reader.DescribeLastCall(),
                 "run: 512 of 1024 bytes read; stopped at sector C=2 H=0 R=1 N=1 of track 4: "
                 "the track is absent");
    EXPECT_EQ(reader.ReadSectors(2, 1, 0, 1, 1, buffer, 512), 512);
    EXPECT_STREQ(reader.DescribeLastCall(), "run: 512 of 512 bytes read");
    EXPECT_EQ(reader.ReadRecord(0, 20, buffer, 10), 0);
    EXPECT_STREQ(reader.DescribeLastCall(),
                 "record 20 of track 0: 0 bytes read; the track holds no such sector");
    EXPECT_EQ(reader.CountSectorRecords(1), 16);
    EXPECT_STREQ(reader.DescribeLastCall(), "track 1: 16 records counted");
    std::uint8_t ids[4 * 3];
    EXPECT_EQ(reader.ReadSectorIds(1, ids, sizeof ids), 12);
    EXPECT_STREQ(reader.DescribeLastCall(), "track 1: 3 records listed");
    SectorRecord records[2];
    EXPECT_EQ(reader.ReadSectorRecords(9, records, 2), 0);
    EXPECT_STREQ(reader.DescribeLastCall(), "track 9: 0 records listed; the track is absent");
    ASSERT_TRUE(reader.Close());
    EXPECT_STREQ(reader.DescribeLastCall(), "closed");
    EXPECT_EQ(reader.ReadSector(2, 1, 0, 3, 1, buffer, 100), 0);
    EXPECT_STREQ(reader.DescribeLastCall(),
                 "sector C=1 H=0 R=3 N=1 of track 2: 0 bytes read; no image is open or no disk "
                 "is selected");
}

// A path longer than the reader keeps is cut, and says so.
TEST_F(ReaderContractTest, LongPathIsCutInTheWords) {
    const std::string path = "/" + std::string(400, 'x') + ".d88";
    EXPECT_FALSE(reader.Open(path.c_str()));
    const std::string words = reader.DescribeLastCall();
    EXPECT_EQ(words.rfind("cannot open /xxx", 0), 0u) << words;
    EXPECT_NE(words.find("...: "), std::string::npos) << words;
    EXPECT_LT(words.size(), static_cast<std::size_t>(quendarix::MaxCallDescription));
}

}  // namespace

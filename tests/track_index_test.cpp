// The reader keeps where each track's first records lie: any order of reads
// must give what the reader's rules give for each read alone, on tracks it
// holds whole, on longer ones, and on damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "reader_fixture.h"

namespace d88test {
namespace {

using quendarix::D88Reader;

// Tracks the index holds whole and in part, and tracks it must not be
// fooled by: 20 records (beyond what it holds), an ID repeated (the first
// wins), a size code mixed in, a count that ends the walk early, a count of
// 0 first, a track shared with another, and a last track the file cuts.
Bytes MixedImage() {
    Disk disk = StandardDisk(0, 10);
    disk.tracks[1] = StandardTrack(0, 1, 20, 1);
    disk.tracks[2].sectors[9].r = 3;
    disk.tracks[2].sectors[10].n = 2;
    for (Sector& sector : disk.tracks[3].sectors) {
        sector.sectorCount = 5;
    }
    disk.tracks[4].sectors[0].sectorCount = 0;
    disk.tracks[5].sectors[2].data.resize(100);
    Bytes bytes = BuildDisk(disk);
    // Track 8 starts where track 6 does.
    for (int i = 0; i < 4; ++i) {
        bytes[0x20 + 8 * 4 + static_cast<std::size_t>(i)] =
            bytes[0x20 + 6 * 4 + static_cast<std::size_t>(i)];
    }
    bytes.resize(bytes.size() - 300);
    return bytes;
}

struct Read {
    int track;
    int c, h, r, n;
};

struct Outcome {
    int got;
    quendarix::ReadResult result;
    Bytes data;
};

Outcome ReadOne(D88Reader& reader, const Read& read) {
    Outcome outcome;
    outcome.data.assign(600, Untouched);
    outcome.got =
        reader.ReadSector(read.track, read.c, read.h, read.r, read.n, outcome.data.data(), 600);
    outcome.result = reader.GetReadResult();
    return outcome;
}

void ExpectSame(const Outcome& alone, const Outcome& shuffled, const Read& read) {
    SCOPED_TRACE(testing::Message() << "track " << read.track << " C=" << read.c << " H=" << read.h
                                    << " R=" << read.r << " N=" << read.n);
    EXPECT_EQ(shuffled.got, alone.got);
    EXPECT_EQ(shuffled.data, alone.data);
    EXPECT_EQ(shuffled.result.stop, alone.result.stop);
    EXPECT_EQ(shuffled.result.storedSize, alone.result.storedSize);
    EXPECT_EQ(shuffled.result.flaggedCount, alone.result.flaggedCount);
    EXPECT_EQ(shuffled.result.readError, alone.result.readError);
}

// The sector is the first record of the track, in stored order, with the
// ID: its bytes as ReadRecord gives them, found by the track's listing.
void ExpectFirstInStoredOrder(D88Reader& reader, const Read& read, const Outcome& outcome) {
    SCOPED_TRACE(testing::Message()
                 << "track " << read.track << " R=" << read.r << " N=" << read.n);
    std::vector<quendarix::SectorRecord> records(64);
    const int count = reader.ReadSectorRecords(read.track, records.data(), 64);
    for (int i = 0; i < count; ++i) {
        const quendarix::SectorRecord& record = records[static_cast<std::size_t>(i)];
        if (record.c == read.c && record.h == read.h && record.r == read.r && record.n == read.n) {
            Bytes data(600, Untouched);
            EXPECT_EQ(reader.ReadRecord(read.track, i, data.data(), 600), outcome.got);
            EXPECT_EQ(data, outcome.data);
            return;
        }
    }
    EXPECT_EQ(outcome.got, 0);
}

class TrackIndexTest : public ReaderFixture {};

TEST_F(TrackIndexTest, ReadsInAnyOrderGiveWhatEachGivesAlone) {
    const Bytes image = MixedImage();
    std::vector<Read> reads;
    for (int track = 0; track < 12; ++track) {
        for (int r = 0; r <= 21; ++r) {
            for (int n = 1; n <= 2; ++n) {
                reads.push_back(Read{track, track / 2, track % 2, r, n});
            }
        }
    }
    OpenAndSelect(image);
    std::mt19937 random(48);
    for (int pass = 0; pass < 3; ++pass) {
        std::shuffle(reads.begin(), reads.end(), random);
        for (const Read& read : reads) {
            // Each read alone, on a reader that has read nothing before.
            auto fresh = std::make_unique<D88Reader>();
            ASSERT_TRUE(fresh->OpenMemory(image.data(), image.size()));
            ASSERT_TRUE(fresh->SelectDisk(0));
            const Outcome shuffled = ReadOne(reader, read);
            ExpectSame(ReadOne(*fresh, read), shuffled, read);
            ExpectFirstInStoredOrder(*fresh, read, shuffled);
        }
    }
}

TEST_F(TrackIndexTest, AnotherDiskOrImageIsIndexedAfresh) {
    const Bytes two = BuildImage({StandardDisk(0, 4), StandardDisk(1, 4)});
    OpenAndSelect(two, 0);
    std::uint8_t buffer[256];
    // Tracks at both ends of the table, so that none is left out when the
    // index is forgotten.
    for (const int track : {0, 2, 3}) {
        ASSERT_EQ(reader.ReadSector(track, track / 2, track % 2, 5, 1, buffer, 256), 256);
        EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(0, track, 5, 256));
    }
    ASSERT_TRUE(reader.SelectDisk(1));
    for (const int track : {0, 2, 3}) {
        ASSERT_EQ(reader.ReadSector(track, track / 2, track % 2, 5, 1, buffer, 256), 256);
        EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(1, track, 5, 256)) << track;
    }
    // A track of another shape in a new image of the same name.
    Disk other = StandardDisk(2, 4);
    other.tracks[2] = StandardTrack(2, 2, 8, 1);
    OpenAndSelect(BuildDisk(other));
    EXPECT_EQ(reader.ReadSector(2, 1, 0, 12, 1, buffer, 256), 0);
    EXPECT_EQ(reader.GetReadStop(), quendarix::ReadStop::NotFound);
    ASSERT_EQ(reader.ReadSector(2, 1, 0, 5, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), PatternData(2, 2, 5, 256));
}

}  // namespace
}  // namespace d88test

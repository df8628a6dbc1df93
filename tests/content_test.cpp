// A disk's canonical content (VisitContent): exactly the bytes the form
// defines, the same for every way a tool writes one disk, another for any
// change to what the disk holds.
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

class ContentTest : public d88test::ReaderFixture {
protected:
    // The selected disk's content, every piece joined.
    Bytes Content() {
        Bytes content;
        const bool whole = reader.VisitContent(
            [](void* context, const std::uint8_t* bytes, std::size_t size) {
                auto& into = *static_cast<Bytes*>(context);
                into.insert(into.end(), bytes, bytes + size);
                return true;
            },
            &content);
        EXPECT_TRUE(whole);
        return content;
    }

    Bytes ContentOf(const Bytes& image) {
        OpenAndSelect(image);
        return Content();
    }
};

// Two records on two tracks: track 1 holds R=1 of 2 bytes, track 4 R=7
// (deleted data, single density, a data CRC error) of 3 bytes.
Disk TwoRecords() {
    Disk disk;
    disk.mediaType = 0x10;
    disk.tracks[1].sectors.push_back(MakeSector(0, 1, 1, 0, Bytes{0xAA, 0xBB}));
    auto sector = MakeSector(2, 0, 7, 1, Bytes{1, 2, 3});
    sector.density = 0x40;
    sector.deletedMark = 0x10;
    sector.status = 0xB0;
    disk.tracks[4].sectors.push_back(sector);
    return disk;
}

void PutLe32(Bytes& image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

TEST_F(ContentTest, TheFormIsExactlyAsDefined) {
    const Bytes expected = {
        0x10,                                      // the media byte
        0x01, 0x00, 0x01, 0x00,                    // track 1, 1 record
        0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00,  // C H R N density mark status
        0x02, 0x00, 0xAA, 0xBB,                    // 2 bytes stored, the data
        0x04, 0x00, 0x01, 0x00,                    // track 4, 1 record
        0x02, 0x00, 0x07, 0x01, 0x40, 0x10, 0xB0,  //
        0x03, 0x00, 0x01, 0x02, 0x03,              //
    };
    EXPECT_EQ(ContentOf(d88test::BuildDisk(TwoRecords())), expected);
}

TEST_F(ContentTest, WhatAToolWritesAroundTheContentIsLeftOut) {
    const Bytes plain = ContentOf(d88test::BuildDisk(TwoRecords()));
    Disk named = TwoRecords();
    named.name = "ANOTHER NAME";
    named.byteAfterName = 0x5A;
    named.storageOrder = {4, 1};
    Bytes protectedImage = d88test::BuildDisk(named);
    protectedImage[0x1A] = 0x10;
    // Bytes after the last track, with the size field taking them in.
    Bytes trailing = d88test::BuildDisk(TwoRecords());
    trailing.insert(trailing.end(), 100, 0xEE);
    PutLe32(trailing, 0x1C, static_cast<std::uint32_t>(trailing.size()));
    for (const Bytes& image :
         {protectedImage, trailing, d88test::BuildDiskWithShortTable(TwoRecords())}) {
        EXPECT_EQ(ContentOf(image), plain);
    }
}

TEST_F(ContentTest, AnyChangeToWhatTheDiskHoldsChangesIt) {
    const Bytes plain = ContentOf(d88test::BuildDisk(TwoRecords()));
    void (*const changes[])(Disk&) = {
        [](Disk& d) { d.tracks[1].sectors[0].data[1] ^= 1; },
        [](Disk& d) { d.tracks[4].sectors[0].r = 8; },
        [](Disk& d) { d.tracks[4].sectors[0].status = 0; },
        [](Disk& d) { d.tracks[4].sectors[0].deletedMark = 0; },
        [](Disk& d) { d.mediaType = 0x00; },
        [](Disk& d) { d.tracks[5] = d.tracks[4]; },
        [](Disk& d) { d.tracks[1].sectors[0].data.push_back(0); },
    };
    for (const auto change : changes) {
        Disk disk = TwoRecords();
        change(disk);
        EXPECT_NE(ContentOf(d88test::BuildDisk(disk)), plain);
    }
}

TEST_F(ContentTest, AVisitEndsWhereItCannotGoOn) {
    quendarix::D88Reader closed;
    EXPECT_FALSE(
        closed.VisitContent([](void*, const std::uint8_t*, std::size_t) { return true; }, nullptr));
    EXPECT_EQ(closed.GetReadStop(), quendarix::ReadStop::NoDisk);
    OpenAndSelect(d88test::BuildDisk(TwoRecords()));
    EXPECT_FALSE(reader.VisitContent(nullptr, nullptr));
    EXPECT_EQ(reader.GetReadStop(), quendarix::ReadStop::BadArgument);
    int pieces = 0;
    EXPECT_FALSE(reader.VisitContent([](void* context, const std::uint8_t*,
                                        std::size_t) { return ++*static_cast<int*>(context) < 3; },
                                     &pieces));
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(reader.GetReadStop(), quendarix::ReadStop::Complete);
    // A record cut by the end of the file gives the bytes that are there.
    Bytes cut = d88test::BuildDisk(TwoRecords());
    cut.resize(cut.size() - 1);
    const Bytes content = ContentOf(cut);
    EXPECT_EQ(content.size(), 32u - 1);
    EXPECT_EQ(content[27], 0x02);  // two of the three bytes stored
}

}  // namespace

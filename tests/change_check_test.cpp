// The check quendarix-edit makes before it writes: a new image against the
// one it was made from.
#include <gtest/gtest.h>

#include <quendarix/d88_reader.h>
#include <quendarix/d88_write_check.h>

#include <memory>
#include <string>

#include "d88_image_builder.h"
#include "sample_image.h"

namespace {

using d88test::Bytes;
using quendarix::D88Reader;
using quendarix::d88write::DiskExpectation;
using quendarix::d88write::TouchedRecord;

// EXPECT_TRUE does not end the test, so when ExpectUnchanged fails the caller still gets whatever
// the expectation then holds and the failure is recorded.
DiskExpectation Unchanged(D88Reader& before, int disk) {
    DiskExpectation expected;
    EXPECT_TRUE(quendarix::d88write::ExpectUnchanged(before, disk, &expected));
    return expected;
}

// "" when the disk holds the expectation, else the words of the difference.
std::string CheckDisk(const DiskExpectation& expected, D88Reader& after, int disk) {
    char why[quendarix::d88write::MaxCheckWords];
    // The returned std::string is built from the buffer before the local array goes away, so the
    // words outlive this call.
    return quendarix::d88write::CheckSavedDisk(expected, after, disk, why) ? "" : why;
}

std::unique_ptr<D88Reader> Open(const Bytes& bytes) {
    auto reader = std::make_unique<D88Reader>();
    EXPECT_TRUE(reader->OpenMemory(bytes.data(), bytes.size()));
    return reader;
}

// The offset of record `index` of track `track`'s data in a standard disk.
std::size_t DataAt(const Bytes& image, int track, int index) {
    // Table entries are 4 bytes from 0x20, so track 5's is at 0x34. Only its low three bytes are
    // read, which is enough for offsets below 16 MB. Each record takes 272 bytes, a 16-byte header
    // and 256 of data: index 3 gives start + 816 + 16.
    const std::size_t entry = 0x20 + 4 * static_cast<std::size_t>(track);
    const std::size_t start = image[entry] | (image[entry + 1] << 8) | (image[entry + 2] << 16);
    return start + static_cast<std::size_t>(index) * 272 + 16;
}

TEST(ChangeCheck, FindsEveryDifferenceTheCommandDidNotAskFor) {
    const Bytes before = d88test::SampleImage();
    auto original = Open(before);
    struct Case {
        const char* what;
        std::size_t offset;
    };
    const Case cases[] = {
        {"a data byte", DataAt(before, 5, 3) + 7},
        {"a status byte", DataAt(before, 5, 3) - 16 + 8},
        {"a reserved record byte", DataAt(before, 5, 3) - 16 + 10},
        {"a reserved header byte", 0x12},
        {"the write-protect byte", 0x1A},
        {"the name", 0x02},
    };
    // Identical bytes must pass first, or a check that always complains would satisfy the loop
    // below.
    EXPECT_EQ(CheckDisk(Unchanged(*original, 0), *Open(before), 0), "");
    for (const Case& each : cases) {
        Bytes after = before;
        // Flipping one bit changes the byte whatever it held, and each case starts from a new
        // copy, so a single difference is tested at a time.
        after[each.offset] ^= 0x01;
        EXPECT_NE(CheckDisk(Unchanged(*original, 0), *Open(after), 0), "") << each.what;
    }
}

TEST(ChangeCheck, NoExpectationOfADiskThatIsNotThere) {
    const Bytes before = d88test::SampleImage();
    auto original = Open(before);
    DiskExpectation expected;
    // Disks count from 0, so this asks for a second disk, which the sample is expected not to
    // have.
    EXPECT_FALSE(quendarix::d88write::ExpectUnchanged(*original, 1, &expected));
}

TEST(ChangeCheck, ATouchedRecordMustHoldWhatWasAsked) {
    const Bytes before = d88test::SampleImage();
    auto original = Open(before);
    Bytes after = before;
    const std::size_t at = DataAt(before, 5, 3);
    for (std::size_t i = 0; i < 256; ++i) {
        after[at + i] = 0x77;
    }
    // The status is byte 8 of the 16-byte header that ends where the data starts.
    after[at - 16 + 8] = 0xB0;
    DiskExpectation expected = Unchanged(*original, 0);
    TouchedRecord touched;
    touched.track = 5;
    touched.record = 3;
    touched.data = Bytes(256, 0x77);
    touched.status = 0xB0;
    expected.touched.push_back(touched);
    EXPECT_EQ(CheckDisk(expected, *Open(after), 0), "");
    expected.touched[0].status = 0xA0;
    EXPECT_NE(CheckDisk(expected, *Open(after), 0), "");
    // The right status goes back in, so that data byte 100 alone causes the next mismatch.
    expected.touched[0].status = 0xB0;
    expected.touched[0].data[100] = 0;
    EXPECT_NE(CheckDisk(expected, *Open(after), 0), "");
    // Untouched, the changed record is a difference.
    EXPECT_NE(CheckDisk(Unchanged(*original, 0), *Open(after), 0), "");
}

}  // namespace

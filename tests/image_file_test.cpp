// ImageFile used directly, as the reader uses it: positional reads that take
// what the file gives in as many parts as it gives it, refusals that leave
// the error as it was, and a descriptor that goes with the object. Static
// builds only: a shared build does not export ImageFile.
#include "image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "d88_image_builder.h"
#include "reader_fixture.h"

namespace {

using d88test::Bytes;
using quendarix::detail::ImageFile;

constexpr std::uint8_t Canary = 0xA5;

TEST(ImageFileTest, ClosedFileAndBadArgumentsReadNothingAndKeepTheError) {
    ImageFile file;
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(file.ReadAt(0, buffer, 16), -1);
    EXPECT_EQ(file.Error(), 0);

    d88test::TempDir temp;
    EXPECT_FALSE(file.Open((temp.path() / "missing").string().c_str()));
    EXPECT_EQ(file.Error(), ENOENT);
    EXPECT_EQ(file.ReadAt(0, buffer, 16), -1);
    EXPECT_EQ(file.Error(), ENOENT);  // the failure of the open, not a later one
    EXPECT_FALSE(file.Open(static_cast<const char*>(nullptr)));
    EXPECT_EQ(file.Error(), EINVAL);

    d88test::WriteFile(temp.path() / "file", Bytes(64, 7));
    ASSERT_TRUE(file.Open((temp.path() / "file").string().c_str()));
    EXPECT_EQ(file.ReadAt(-1, buffer, 16), -1);
    EXPECT_EQ(file.ReadAt(0, buffer, -1), -1);
    EXPECT_EQ(file.Error(), 0);
    EXPECT_EQ(file.ReadAt(60, buffer, 16), 4);  // short only at the end of the file
    EXPECT_EQ(file.ReadAt(64, buffer, 16), 0);
}

// A memory block reads as a file of its size: whole reads, short ones at its
// end, nothing at or past it, and nothing written past what was read.
TEST(ImageFileTest, MemoryBlockReadsAsAFileOfItsSize) {
    const Bytes block = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ImageFile file;
    d88test::TempDir temp;
    d88test::WriteFile(temp.path() / "file", Bytes(4, 1));
    ASSERT_TRUE(file.Open((temp.path() / "file").string().c_str()));
    ASSERT_TRUE(file.OpenMemory(block.data(), 8));
    EXPECT_EQ(file.Identity().volume, 0u) << "nothing of the file before is kept";
    EXPECT_FALSE(file.Open("/nonexistent/quendarix-missing"));
    ASSERT_TRUE(file.OpenMemory(block.data(), 8));
    EXPECT_EQ(file.Error(), 0) << "the failure of the earlier open is gone";
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 8);
    EXPECT_EQ(file.Identity().kind, quendarix::FileIdentity::Kind::Memory);
    std::uint8_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), Canary);
    EXPECT_EQ(file.ReadAt(5, buffer, 16), 3);
    EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes({6, 7, 8, Canary}));
    EXPECT_EQ(file.ReadAt(0, buffer, 8), 8);
    EXPECT_EQ(Bytes(buffer, buffer + 8), Bytes(block.begin(), block.begin() + 8));
    EXPECT_EQ(file.ReadAt(2, buffer, 1), 1);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(file.ReadAt(8, buffer, 4), 0);
    EXPECT_EQ(file.ReadAt(100, buffer, 4), 0);
    EXPECT_EQ(file.ReadAt(0, buffer, 0), 0);
    EXPECT_EQ(file.ReadAt(-1, buffer, 4), -1);

    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), -1);
    EXPECT_EQ(file.Identity().kind, quendarix::FileIdentity::Kind::Absent);
    EXPECT_EQ(file.ReadAt(0, buffer, 4), -1);

    EXPECT_FALSE(file.OpenMemory(nullptr, 5));
    EXPECT_EQ(file.Error(), EINVAL);
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.OpenMemory(nullptr, 0));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.ReadAt(0, buffer, 4), 0);
}

// A moved memory block goes with the object; the one moved from is closed,
// whether it was moved into a new object or over an open one.
TEST(ImageFileTest, MemoryBlockGoesWithTheObject) {
    const Bytes block(64, 9);
    ImageFile file;
    ASSERT_TRUE(file.OpenMemory(block.data(), block.size()));
    ImageFile moved(std::move(file));
    const ImageFile& source = file;
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(source.Size(), -1);
    EXPECT_EQ(source.Identity().kind, quendarix::FileIdentity::Kind::Absent);
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_EQ(moved.Size(), 64);

    const Bytes other(8, 3);
    ImageFile target;
    ASSERT_TRUE(target.OpenMemory(other.data(), other.size()));
    target = std::move(moved);
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_EQ(moved.Size(), -1);
    EXPECT_EQ(moved.Identity().kind, quendarix::FileIdentity::Kind::Absent);
    std::uint8_t buffer[64];
    EXPECT_EQ(moved.ReadAt(0, buffer, 64), -1);
    EXPECT_EQ(target.Size(), 64);
    EXPECT_EQ(target.ReadAt(0, buffer, 64), 64);
    EXPECT_EQ(buffer[63], 9);
    EXPECT_EQ(target.Identity().file, reinterpret_cast<std::uintptr_t>(block.data()));
}

#ifdef __linux__
using d88test::OpenDescriptors;

// A scoped ImageFile lets go of its descriptor, and a moved one passes it on.
TEST(ImageFileTest, DescriptorGoesWithTheObject) {
    d88test::TempDir temp;
    d88test::WriteFile(temp.path() / "file", Bytes(64, 7));
    const int before = OpenDescriptors();
    {
        ImageFile file;
        ASSERT_TRUE(file.Open((temp.path() / "file").string().c_str()));
        EXPECT_EQ(OpenDescriptors(), before + 1);
        ImageFile moved(std::move(file));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(moved.IsOpen());
        EXPECT_EQ(OpenDescriptors(), before + 1);
        // Moved over an open file, which is closed first.
        ImageFile target;
        ASSERT_TRUE(target.Open((temp.path() / "file").string().c_str()));
        EXPECT_EQ(OpenDescriptors(), before + 2);
        target = std::move(moved);
        EXPECT_EQ(OpenDescriptors(), before + 1);
        EXPECT_TRUE(target.IsOpen());
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// What cannot be read by position is refused at once, and the file is then
// closed; a file that opens is open. Reads of nothing, and reads whose end
// lies past the largest offset, fail or give nothing as they should.
TEST(ImageFileTest, RefusalsAndReadsAtTheEdges) {
    d88test::TempDir temp;
    const std::string fifo = (temp.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Refused {
        std::string path;
        int error;
    };
    const Refused refused[] = {
        {"/dev/ptmx", ESPIPE}, {temp.path().string(), EISDIR}, {fifo, ESPIPE}};
    ImageFile file;
    for (const Refused& item : refused) {
        SCOPED_TRACE(item.path);
        EXPECT_FALSE(file.Open(item.path.c_str()));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Error(), item.error);
    }
    d88test::WriteFile(temp.path() / "file", Bytes(64, 7));
    ASSERT_TRUE(file.Open((temp.path() / "file").string().c_str()));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 64);
    std::uint8_t buffer[16];
    EXPECT_EQ(file.ReadAt(0, buffer, 0), 0);
    EXPECT_EQ(file.ReadAt(INT64_MAX - 8, buffer, 16), -1);
    EXPECT_EQ(file.Error(), EINVAL);
}

// A read of less than the file gives at most what was asked for, and writes
// nothing after it.
TEST(ImageFileTest, ReadOfPartOfAFileStaysInItsBuffer) {
    const char* path = "/proc/crypto";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is not there";
    }
    ImageFile file;
    ASSERT_TRUE(file.Open(path));
    std::vector<std::uint8_t> buffer(5000 + 16, Canary);
    const int got = file.ReadAt(0, buffer.data(), 5000);
    EXPECT_GT(got, 0);
    EXPECT_LE(got, 5000);
    for (std::size_t i = static_cast<std::size_t>(got); i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], Canary) << "byte " << i;
    }
}

// A file that hands out its bytes in short parts (procfs does) is read whole,
// in place: nothing before or after the count is written.
TEST(ImageFileTest, ShortReadsAreReadWholeAndInPlace) {
    const char* path = "/proc/crypto";  // about 16 KB, given a page at a time
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is not there";
    }
    std::ifstream in(path, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    ASSERT_GT(expected.size(), 0u);
    ImageFile file;
    ASSERT_TRUE(file.Open(path));
    constexpr int Room = 1 << 20;
    std::vector<std::uint8_t> buffer(Room + 32, Canary);
    const int got = file.ReadAt(0, buffer.data() + 16, Room);
    ASSERT_GT(got, 4096) << "a file larger than one part";
    EXPECT_EQ(std::string(buffer.begin() + 16, buffer.begin() + 16 + got), expected);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(buffer[static_cast<std::size_t>(i)], Canary) << "byte " << i - 16;
    }
    EXPECT_EQ(buffer[static_cast<std::size_t>(16 + got)], Canary);
    EXPECT_EQ(file.Error(), 0);
}
#endif

}  // namespace

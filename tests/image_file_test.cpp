// ImageFile used directly, as the reader uses it: positional reads that take
// what the file gives in as many parts as it gives it, refusals that leave
// the error as it was, and a descriptor that goes with the object. Static
// builds only: a shared build does not export ImageFile.
#include <quendarix/image_file.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "d88_image_builder.h"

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

    d88test::WriteFile(temp.path() / "file", Bytes(64, 7));
    ASSERT_TRUE(file.Open((temp.path() / "file").string().c_str()));
    EXPECT_EQ(file.ReadAt(-1, buffer, 16), -1);
    EXPECT_EQ(file.ReadAt(0, buffer, -1), -1);
    EXPECT_EQ(file.Error(), 0);
    EXPECT_EQ(file.ReadAt(60, buffer, 16), 4);  // short only at the end of the file
    EXPECT_EQ(file.ReadAt(64, buffer, 16), 0);
}

#ifdef __linux__
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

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
    }
    EXPECT_EQ(OpenDescriptors(), before);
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

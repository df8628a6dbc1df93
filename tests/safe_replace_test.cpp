// POSIX: the outputs library called directly, as the programs call it:
// ReplaceOutput's outcomes over what a name may hold (nothing, a file, the
// image, a copy of it, a device node), an image that changes size, a
// temporary file's life, and streams named as outputs. Each test works in a
// fresh current folder, since outputs are put in place there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

#include "d88_image_builder.h"
#include "image_guard/image_identity.h"
#include "safe_output/output_file.h"
#include "safe_output/stream_output.h"
#include "safe_output/temporary_file.h"
#include "safe_output/temporary_name.h"
#include "tool_expectations.h"
#include "unix_socket.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using quendarix::OutputOutcome;

class SafeReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(work.path());
        imagePath = images.path() / "image.d88";
        d88test::WriteFile(imagePath, image);
        ASSERT_TRUE(reader.Open(imagePath.c_str()));
        identity = quendarix::IdentifyImage(imagePath.c_str(), reader);
    }
    void TearDown() override { fs::current_path(previous); }

    OutputOutcome Replace(const char* name, const Bytes& bytes) {
        return quendarix::ReplaceOutput(name, bytes.data(), bytes.size(), identity);
    }

    // Every name in the work folder, temporary ones included.
    std::vector<std::string> Names() const { return d88test::FilesIn(work.path()); }

    const Bytes image = d88test::BuildDisk(d88test::StandardDisk());
    const Bytes data = Bytes(3000, 'd');
    d88test::TempDir images;
    d88test::TempDir work;
    fs::path previous;
    fs::path imagePath;
    quendarix::D88Reader reader;
    quendarix::ImageIdentity identity{};
};

// A new name gets the data; an existing file is replaced by a new one (a
// new inode) that keeps its mode, and nothing else is left in the folder.
TEST_F(SafeReplaceTest, NewAndExistingNamesTakeTheData) {
    EXPECT_EQ(Replace("NEW", data).kind, OutputOutcome::Replaced);
    EXPECT_EQ(d88test::ReadFile(work.path() / "NEW"), data);

    d88test::WriteFile(work.path() / "OLD", Bytes(10, 'o'));
    ASSERT_EQ(::chmod("OLD", 0604), 0);
    struct stat before {};
    ASSERT_EQ(::stat("OLD", &before), 0);
    EXPECT_EQ(Replace("OLD", data).kind, OutputOutcome::Replaced);
    struct stat after {};
    ASSERT_EQ(::stat("OLD", &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(d88test::ReadFile(work.path() / "OLD"), data);
    EXPECT_EQ(Names(), (std::vector<std::string>{"NEW", "OLD"}));
}

// What a name holds decides the outcome, and the name is left as it was
// wherever it is not Replaced: the image itself, a link to it, a copy of
// its bytes, a folder.
TEST_F(SafeReplaceTest, NamesThatAreOrHoldTheImageAreLeftAsTheyWere) {
    fs::create_symlink(imagePath, work.path() / "LINK");
    d88test::WriteFile(work.path() / "COPY", image);
    fs::create_directory(work.path() / "FOLDER");
    EXPECT_EQ(Replace("LINK", data).kind, OutputOutcome::IsImage);
    EXPECT_EQ(Replace("COPY", data).kind, OutputOutcome::HoldsImageBytes);
    const OutputOutcome folder = Replace("FOLDER", data);
    EXPECT_EQ(folder.kind, OutputOutcome::Failed);
    EXPECT_EQ(folder.error, EISDIR);
    EXPECT_TRUE(fs::is_symlink(work.path() / "LINK"));
    EXPECT_EQ(d88test::ReadFile(imagePath), image);
    EXPECT_EQ(d88test::ReadFile(work.path() / "COPY"), image);
    EXPECT_EQ(Names(), (std::vector<std::string>{"COPY", "FOLDER", "LINK"}));
}

// An image that grew since the open is being written by someone else:
// nothing is put in place, and CheckImageSize says so until it shrinks back.
TEST_F(SafeReplaceTest, ImageThatChangedSizeStopsEveryReplace) {
    EXPECT_EQ(quendarix::CheckImageSize(identity).kind, OutputOutcome::Replaced);
    fs::resize_file(imagePath, image.size() + 1);
    EXPECT_EQ(quendarix::CheckImageSize(identity).kind, OutputOutcome::ImageResized);
    d88test::WriteFile(work.path() / "OLD", Bytes(10, 'o'));
    EXPECT_EQ(Replace("OLD", data).kind, OutputOutcome::ImageResized);
    EXPECT_EQ(Replace("NEW", data).kind, OutputOutcome::ImageResized);
    EXPECT_EQ(d88test::ReadFile(work.path() / "OLD"), Bytes(10, 'o'));
    EXPECT_EQ(Names(), std::vector<std::string>{"OLD"});
    fs::resize_file(imagePath, image.size());
    EXPECT_EQ(Replace("NEW", data).kind, OutputOutcome::Replaced);
}

// A device node at the name is never replaced.
TEST_F(SafeReplaceTest, DeviceNodeIsLeftAlone) {
    if (::mknod("NODE", S_IFCHR | 0600, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device node can be made here (mknod needs root)";
    }
    EXPECT_EQ(Replace("NODE", data).kind, OutputOutcome::DeviceNode);
    struct stat node {};
    ASSERT_EQ(::lstat("NODE", &node), 0);
    EXPECT_TRUE(S_ISCHR(node.st_mode));
}

// A temporary file that is not put in place leaves nothing: neither when
// it is discarded after its name was given, nor when it goes out of scope.
TEST_F(SafeReplaceTest, TemporaryFileNotPutInPlaceLeavesNothing) {
    const quendarix::ExistingOutput none;
    {
        quendarix::TemporaryFile temporary;
        ASSERT_EQ(temporary.Create("OUT", none), 0);
        ASSERT_EQ(temporary.Write(data.data(), data.size()), 0);
        ASSERT_EQ(temporary.Finish(), 0);
        // Linked straight to the output's name: a new output is in place.
        EXPECT_EQ(Names(), std::vector<std::string>{"OUT"});
    }
    d88test::WriteFile(work.path() / "OLD", Bytes(10, 'o'));
    quendarix::ExistingOutput old;
    ASSERT_EQ(quendarix::CheckReplaceable("OLD", &old), 0);
    EXPECT_TRUE(old.exists && old.regularFile);
    {
        quendarix::TemporaryFile temporary;
        ASSERT_EQ(temporary.Create("OLD", old), 0);
        ASSERT_EQ(temporary.Write(data.data(), data.size()), 0);
        ASSERT_EQ(temporary.Finish(), 0);
        EXPECT_EQ(Names().size(), 3u) << "the finished file has a temporary name";
        quendarix::PathChar leftover[quendarix::MaxTemporaryName] = {};
        EXPECT_EQ(temporary.Discard(leftover), 0);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"OLD", "OUT"}));
    EXPECT_EQ(d88test::ReadFile(work.path() / "OLD"), Bytes(10, 'o'));
}

// Streams named as outputs: a FIFO no one reads and a socket are told at
// once; a file or nothing is no stream; /dev/null's like opens.
TEST_F(SafeReplaceTest, StreamsAreToldFromFiles) {
    ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
    ::close(d88test::BindSocket(work.path() / "SOCKET"));
    d88test::WriteFile(work.path() / "FILE", Bytes(1, 'f'));
    EXPECT_EQ(quendarix::OpenStreamOutput("FIFO", identity).kind,
              quendarix::StreamOutput::NoReader);
    EXPECT_EQ(quendarix::OpenStreamOutput("SOCKET", identity).kind,
              quendarix::StreamOutput::Socket);
    EXPECT_EQ(quendarix::OpenStreamOutput("FILE", identity).kind,
              quendarix::StreamOutput::NotAStream);
    EXPECT_EQ(quendarix::OpenStreamOutput("MISSING", identity).kind,
              quendarix::StreamOutput::NotAStream);
    const int reading = ::open("FIFO", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reading, 0);
    quendarix::StreamOutput fifo = quendarix::OpenStreamOutput("FIFO", identity);
    ASSERT_EQ(fifo.kind, quendarix::StreamOutput::Opened);
    EXPECT_EQ(quendarix::WriteStreamOutput(fifo, data.data(), 100), 0);
    std::uint8_t got[200];
    EXPECT_EQ(::read(reading, got, sizeof got), 100);
    ::close(reading);
}

// The part of temporary names that stands for an output: the name itself
// up to 230 bytes; past that its first bytes, whole characters only, then
// "~" and a hash of the whole name, the same each time and another for
// another name.
TEST(TemporaryStemTest, LongNamesStandAsAPrefixAndAHash) {
    const auto stem = [](const std::string& name) {
        char text[quendarix::MaxStemBytes + 1];
        quendarix::TemporaryStem(name.c_str(), text);
        return std::string(text);
    };
    EXPECT_EQ(stem("GAME"), "GAME");
    EXPECT_EQ(stem(std::string(230, 'a')), std::string(230, 'a'));
    const std::string longName(255, 'a');
    const std::string other = std::string(254, 'a') + "b";
    EXPECT_EQ(stem(longName).size(), 230u);
    EXPECT_EQ(stem(longName).substr(0, 221), longName.substr(0, 221));
    EXPECT_EQ(stem(longName)[221], '~');
    EXPECT_EQ(stem(longName), stem(longName));
    EXPECT_NE(stem(longName), stem(other));
    // 85 characters of three bytes: cut after the 73rd, never inside one.
    std::string kana;
    for (int i = 0; i < 85; ++i) {
        kana += "\xEF\xBD\xB1";
    }
    const std::string cut = stem(kana);
    EXPECT_EQ(cut.substr(0, 219), kana.substr(0, 219));
    EXPECT_EQ(cut[219], '~');
    EXPECT_EQ(cut.size(), 228u);
}

}  // namespace

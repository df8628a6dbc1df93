// What a run must never lose, on POSIX systems: the image behind a standard
// stream or a loop device, an output's permissions, an output whose folder
// refuses new files, and outputs that files left by others would block.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "d88_image_builder.h"
#include "process_runner.h"
#include "tool_expectations.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::ProcessOptions;
using d88test::ProcessResult;
using d88test::StandardDisk;
using d88test::StandardRun;

using d88test::AllProgress;
using d88test::ExpectCompleteOutputsIn;
using d88test::FilesIn;
using d88test::OutputNames;
using d88test::Text;

constexpr unsigned Nobody = 65534;

class OutputSafetyTest : public ::testing::Test {
protected:
    OutputSafetyTest() { d88test::WriteFile(imagePath, image); }

    ProcessResult Run(const ProcessOptions& options = {}) {
        return d88test::RunProcess(QUENDARIX_EXE, {imagePath.string()}, work.path(), options);
    }

    const Bytes image = d88test::BuildDisk(StandardDisk());
    d88test::TempDir images;
    d88test::TempDir work;
    const fs::path imagePath = images.path() / "image.d88";
};

// Standard output or standard error opened on the image itself: nothing is
// written anywhere, and the image stays as it was.
TEST_F(OutputSafetyTest, StandardStreamThatIsTheImageRefusesTheRun) {
    using Redirect = ProcessOptions::Redirect;
    const std::string refusal =
        Text("quendarix: standard output is the image; refusing to write to it\n");
    struct Case {
        const char* what;
        Redirect stdoutMode;
        Redirect stderrMode;
        std::string err;
    };
    const Case cases[] = {
        {">> image", Redirect::Append, Redirect::Capture, refusal},
        {"1<> image", Redirect::ReadWrite, Redirect::Capture, refusal},
        {"2<> image", Redirect::Capture, Redirect::ReadWrite, ""},
        {"2>> image", Redirect::Capture, Redirect::Append, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessOptions options;
        options.stdoutMode = c.stdoutMode;
        options.stdoutPath = imagePath;
        options.stderrMode = c.stderrMode;
        options.stderrPath = imagePath;
        const ProcessResult result = Run(options);
        EXPECT_EQ(result.exitStatus, 1);
        if (c.stdoutMode == Redirect::Capture) {
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_EQ(result.err, c.err);
        }
        EXPECT_EQ(d88test::ReadFile(imagePath), image);
        EXPECT_TRUE(FilesIn(work.path()).empty());
    }
}

// A regular file of an output's name hands its permission bits to the new
// file: a private output stays private.
TEST_F(OutputSafetyTest, ReplacedOutputKeepsItsPermissions) {
    struct Case {
        const char* name;
        fs::perms mode;
    };
    const Case cases[] = {
        {"GAME", fs::perms::owner_read | fs::perms::owner_write},
        {"OP", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec},
    };
    for (const Case& c : cases) {
        d88test::WriteFile(work.path() / c.name, Bytes(10, 'x'));
        fs::permissions(work.path() / c.name, c.mode);
    }
    const ProcessResult result = Run();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ExpectCompleteOutputsIn(work.path());
    for (const Case& c : cases) {
        EXPECT_EQ(fs::status(work.path() / c.name).permissions(), c.mode) << c.name;
    }
    // A new output and one that replaces a link get the default mode.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(work.path() / "ED1").permissions()), 0666 & ~mask);
}

// Files of temporary names, left by a crash of an older release or made by
// another user in a shared folder, never block an output.
TEST_F(OutputSafetyTest, FilesNamedLikeTemporaryFilesDoNotBlockAnOutput) {
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        for (const char* output : {"OP", "GAME"}) {
            names.push_back(".quendarix-" + std::string(output) + "-" + std::to_string(i));
            d88test::WriteFile(work.path() / names.back(), Bytes(3, 'f'));
        }
    }
    const ProcessResult result = Run();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ExpectCompleteOutputsIn(work.path());
    EXPECT_EQ(FilesIn(work.path()).size(), names.size() + OutputNames.size());
    for (const std::string& name : names) {
        EXPECT_EQ(d88test::ReadFile(work.path() / name), Bytes(3, 'f')) << name;
    }
}

// A folder the user may not write, with outputs the user may: they are
// written in place, as opening them for writing would. An output with a
// second name is not: writing it would change the other name too.
TEST_F(OutputSafetyTest, WritableOutputsInAFolderThatIsNotAreWrittenInPlace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    const d88test::ReachableProgram program(QUENDARIX_EXE, Nobody);
    fs::permissions(images.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(work.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    for (const char* name : {"OP", "GAME", "ED1", "ED2"}) {
        d88test::WriteFile(work.path() / name, Bytes(30000, 'o'));
        ASSERT_EQ(chown((work.path() / name).c_str(), Nobody, Nobody), 0);
    }
    const d88test::TempDir elsewhere;
    fs::create_hard_link(work.path() / "ED2", elsewhere.path() / "other-name");
    ProcessOptions options;
    options.runAs = Nobody;
    const ProcessResult result =
        d88test::RunProcess(program.path(), {imagePath.string()}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(result.err, Text("ED2: cannot create a temporary file here: Permission denied\n"));
    EXPECT_EQ(d88test::ReadFile(work.path() / "OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), StandardRun(0, 12, 19968));
    EXPECT_EQ(d88test::ReadFile(work.path() / "ED1"), StandardRun(0, 30, 6656));
    EXPECT_EQ(d88test::ReadFile(work.path() / "ED2"), Bytes(30000, 'o'));
    EXPECT_EQ(FilesIn(work.path()), OutputNames);
}

#ifdef __linux__
// A loop device whose backing file is GAME, given as the image: GAME is the
// image, and nothing is written.
TEST_F(OutputSafetyTest, LoopDeviceOverAnOutputIsTheImage) {
    d88test::WriteFile(work.path() / "GAME", image);
    const std::string attach =
        "losetup -f --show " + (work.path() / "GAME").string() + " 2>/dev/null";
    std::FILE* pipe = popen(attach.c_str(), "r");
    char device[64] = {};
    const bool attached = pipe != nullptr && std::fgets(device, sizeof device, pipe) != nullptr;
    if (pipe != nullptr) {
        pclose(pipe);
    }
    if (!attached) {
        GTEST_SKIP() << "no loop device can be set up here (losetup needs root and /dev/loop*)";
    }
    std::string loop(device);
    loop.erase(loop.find_last_not_of("\n") + 1);
    const ProcessResult result = d88test::RunProcess(QUENDARIX_EXE, {loop}, work.path());
    const int detached = std::system(("losetup -d " + loop).c_str());
    EXPECT_EQ(detached, 0) << "losetup -d " << loop;
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, Text("GAME: the image is this output file; refusing to overwrite it\n"));
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), image);
    EXPECT_EQ(FilesIn(work.path()), std::vector<std::string>{"GAME"});
}
#endif

}  // namespace

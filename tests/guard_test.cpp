// Linux: the guard against overwriting the image goes by what files hold.
// Views whose identities and times lie (bindfs taking the change time from
// the modification time, a loop device over a view), an image path that is
// pointed elsewhere while the run holds the image, standard streams opened
// on a view; and what replacing an output keeps or says where folders and
// file systems differ (a default access list, FAT through FUSE, files left
// by stopped runs, flags that refuse). Mounts need root; a test that cannot
// have what it needs says why and is skipped.
#include <gtest/gtest.h>

#ifdef __linux__

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "d88_image_builder.h"
#include "extraction_fixture.h"
#include "loop_device.h"
#include "private_mounts.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::ProcessOptions;
using d88test::ProcessResult;
using d88test::Shell;
using d88test::StandardRun;
using d88test::Text;

constexpr unsigned Nobody = 65534;

const std::string RefusedGame = Text(
    "GAME: this output holds exactly the image's bytes (it may be the image seen through another "
    "path); refusing to overwrite it; if it is a copy, remove or rename it\n");

// What a command line prints, its last line end dropped.
std::string Capture(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        ::pclose(pipe);
    }
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

using d88test::BindfsView;

class GuardTest : public d88test::ExtractionTest {
protected:
    void SetUp() override { image = d88test::BuildDisk(d88test::StandardDisk()); }

    ProcessResult RunIn(const fs::path& folder, const std::string& imagePath,
                        const ProcessOptions& options = {}) {
        return d88test::RunProcess(QUENDARIX_EXE, {imagePath}, folder, options);
    }

    // Runs the program as nobody (the caller is root) in folder, on the
    // image, which nobody may read.
    ProcessResult RunAsNobodyIn(const fs::path& folder) {
        const fs::path imagePath = WriteImage(image);
        fs::permissions(images.path(),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        const d88test::ReachableProgram program(QUENDARIX_EXE, Nobody);
        ProcessOptions options;
        options.runAs = Nobody;
        options.environment = program.environment();
        return d88test::RunProcess(program.path(), {imagePath.string()}, folder, options);
    }

    Bytes image;
};

// GAME is the image, dated yesterday, seen through a view whose change time
// is its modification time: neither the device nor the times tell the two
// names apart, the bytes do, whichever side the run is on.
TEST_F(GuardTest, ViewWithRewrittenTimesIsRefused) {
    const fs::path real = work.path() / "R";
    const fs::path view = work.path() / "V";
    const BindfsView bound(real, view, "--ctime-from-mtime");
    if (!bound.mounted) {
        GTEST_SKIP() << bound.reason;
    }
    struct Case {
        const char* what;
        fs::path runIn;
        const char* path;
    };
    const Case cases[] = {{"run in the folder, the image through the view", real, "../V/GAME"},
                          {"run in the view, the image through the folder", view, "../R/GAME"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::WriteFile(real / "GAME", image);
        ASSERT_TRUE(Shell("touch -d yesterday " + (real / "GAME").string()));
        const ProcessResult result = RunIn(c.runIn, c.path);
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, RefusedGame);
        EXPECT_EQ(d88test::ReadFile(real / "GAME"), image);
    }
}

// A loop device over the view of GAME: a device has no times, and it shows
// the file cut to whole 512-byte sectors; its bytes are the image's.
TEST_F(GuardTest, LoopDeviceOverAViewIsRefused) {
    Bytes whole = image;
    whole.resize((image.size() + 511) / 512 * 512, 0);
    ASSERT_NE(image.size() % 512, 0u);
    for (const Bytes* game : {&image, &whole}) {
        SCOPED_TRACE(game->size());
        const d88test::TempDir folder;
        const fs::path real = folder.path() / "R";
        const fs::path view = folder.path() / "V";
        fs::create_directory(real);
        d88test::WriteFile(real / "GAME", *game);
        const BindfsView bound(real, view, "--ctime-from-mtime");
        if (!bound.mounted) {
            GTEST_SKIP() << bound.reason;
        }
        const d88test::LoopDevice loop(view / "GAME", true);
        if (loop.path.empty()) {
            GTEST_SKIP() << loop.reason;
        }
        const ProcessResult result = RunIn(real, loop.path);
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_EQ(result.err, RefusedGame);
        EXPECT_EQ(d88test::ReadFile(real / "GAME"), *game);
    }
}

// A loop device shows its file cut to whole sectors of 512 bytes, so a file
// up to 511 bytes longer than the device that begins with its bytes is
// taken for the image; one a whole sector longer is another file.
TEST_F(GuardTest, LongerFileOnALoopDeviceIsTheImageUpTo511Bytes) {
    Bytes whole = image;
    whole.resize((image.size() + 511) / 512 * 512, 0);
    const fs::path file = images.path() / "whole.d88";
    d88test::WriteFile(file, whole);
    const d88test::LoopDevice loop(file, true);
    if (loop.path.empty()) {
        GTEST_SKIP() << loop.reason;
    }
    const std::string& device = loop.path;
    struct Case {
        std::size_t extra;
        bool refused;
    };
    for (const Case& c : {Case{511, true}, Case{512, false}}) {
        SCOPED_TRACE(c.extra);
        const d88test::TempDir out;
        Bytes game = whole;
        game.resize(whole.size() + c.extra, 0);
        d88test::WriteFile(out.path() / "GAME", game);
        const ProcessResult result = RunIn(out.path(), device);
        EXPECT_EQ(result.exitStatus, c.refused ? 1 : 0) << result.err;
        EXPECT_EQ(result.err, c.refused ? RefusedGame : "");
        EXPECT_EQ(d88test::ReadFile(out.path() / "GAME"),
                  c.refused ? game : StandardRun(0, 12, 19968));
    }
}

// A disk whose size field reaches 4 KiB beyond the end of its file is
// implausible on a loop device over that file too: a block device's size is
// known, as a regular file's is.
TEST_F(GuardTest, BlockDeviceImageIsCheckedAgainstItsSize) {
    d88test::Disk disk = d88test::StandardDisk();
    Bytes bytes = d88test::BuildDisk(disk);
    bytes.resize((bytes.size() + 511) / 512 * 512, 0);
    disk.diskSize = static_cast<std::uint32_t>(bytes.size() + 4096);
    Bytes claimed = d88test::BuildDisk(disk);
    claimed.resize(bytes.size(), 0);
    const fs::path file = images.path() / "long.d88";
    d88test::WriteFile(file, claimed);
    const d88test::LoopDevice loop(file, true);
    if (loop.path.empty()) {
        GTEST_SKIP() << loop.reason;
    }
    const std::string& device = loop.path;
    const d88test::TempDir out;
    const ProcessResult onDevice = RunIn(out.path(), device);
    const ProcessResult onFile = RunIn(out.path(), file.string());
    const std::string implausible = Text(
        "quendarix: the image does not look like a D88 image: disk 0: its size field "
        "reaches beyond the end of the file\n");
    EXPECT_EQ(onFile.err, implausible);
    EXPECT_EQ(onDevice.err, implausible);
    EXPECT_EQ(onDevice.exitStatus, 0);
}

// Standard output or error opened by the shell on the image's other name in
// a view: appended to (write-only, read back through a new open), or opened
// for reading and writing. Standard error that may be the image takes no
// message either.
TEST_F(GuardTest, StreamOnAViewOfTheImageIsRefused) {
    const fs::path real = images.path() / "R";
    const fs::path view = images.path() / "V";
    const BindfsView bound(real, view, "--ctime-from-mtime");
    if (!bound.mounted) {
        GTEST_SKIP() << bound.reason;
    }
    using Redirect = ProcessOptions::Redirect;
    struct Case {
        const char* what;
        bool output;
        Redirect mode;
        std::string err;
    };
    const std::string refusedOutput = Text(
        "quendarix: standard output holds exactly the image's bytes (it may be the image seen "
        "through another path); refusing to write to it\n");
    const Case cases[] = {{">> on the view", true, Redirect::Append, refusedOutput},
                          {"1<> on the view", true, Redirect::ReadWrite, refusedOutput},
                          {"2>> on the view", false, Redirect::Append, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::WriteFile(real / "img.d88", image);
        ProcessOptions options;
        (c.output ? options.stdoutMode : options.stderrMode) = c.mode;
        (c.output ? options.stdoutPath : options.stderrPath) = view / "img.d88";
        const ProcessResult result = RunIn(work.path(), (real / "img.d88").string(), options);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(c.output ? result.err : result.out, c.output ? c.err : "");
        EXPECT_EQ(d88test::ReadFile(real / "img.d88"), image);
        EXPECT_TRUE(FilesInWork().empty());
    }
}

// Standard output opened for reading and writing on a file of the image's
// size with other bytes: compared through the stream itself, which stays
// open, and the progress lines go there as to any file.
TEST_F(GuardTest, StreamOfTheImagesSizeWithOtherBytesIsWrittenTo) {
    const fs::path other = images.path() / "other.txt";
    d88test::WriteFile(other, Bytes(image.size(), 'x'));
    ProcessOptions options;
    options.stdoutMode = ProcessOptions::Redirect::ReadWrite;
    options.stdoutPath = other;
    const ProcessResult result = RunIn(work.path(), WriteImage(image).string(), options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Bytes written = d88test::ReadFile(other);
    const std::string progress = d88test::AllProgress;
    ASSERT_GE(written.size(), progress.size());
    EXPECT_EQ(std::string(written.begin(), written.begin() + progress.size()), progress);
    ExpectCompleteOutputs();
}

// A view that has no extended attributes at all (bindfs --xattr-none): the
// outputs there carry none over and are replaced as anywhere.
TEST_F(GuardTest, ViewWithoutAttributesReplacesItsOutputs) {
    const fs::path real = work.path() / "R";
    const fs::path view = work.path() / "V";
    const BindfsView bound(real, view, "--xattr-none");
    if (!bound.mounted) {
        GTEST_SKIP() << bound.reason;
    }
    for (const d88test::Stretch& stretch : d88test::Stretches) {
        d88test::WriteFile(real / stretch.name, Bytes(50, 'o'));
    }
    const ProcessResult result = RunIn(view, WriteImage(image).string());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    d88test::ExpectCompleteOutputsIn(real);
}

// Five descriptors are enough for any run (the three streams, the image,
// one more at a time): a descriptor left open by an output, a comparison or
// a write in place would end a later output with "Too many open files".
TEST_F(GuardTest, NoDescriptorIsLeftOpenFromOutputToOutput) {
    struct Case {
        const char* what;
        std::size_t gameSize;
        bool immutableFolder;
    };
    const Case cases[] = {{"outputs replaced", 100, false},
                          {"a GAME of the image's size compared", image.size(), false},
                          {"outputs written in place", 100, true}};
    const fs::path imagePath = WriteImage(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir folder;
        for (const d88test::Stretch& stretch : d88test::Stretches) {
            d88test::WriteFile(folder.path() / stretch.name,
                               Bytes(stretch.name == std::string("GAME") ? c.gameSize : 100, 'o'));
        }
        if (c.immutableFolder &&
            (geteuid() != 0 || !Shell("chattr +i " + folder.path().string()))) {
            GTEST_SKIP() << "chattr +i needs root and a file system that has it";
        }
        const ProcessResult result = d88test::RunProcess(
            "/usr/bin/prlimit", {"--nofile=5:5", QUENDARIX_EXE, imagePath.string()}, folder.path());
        if (c.immutableFolder) {
            Shell("chattr -i " + folder.path().string());
        }
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        d88test::ExpectCompleteOutputsIn(folder.path());
    }
}

// With standard input closed the image itself is descriptor 0, read like
// any other: a byte copy is still refused, another file still replaced.
TEST_F(GuardTest, ImageOnDescriptorZeroIsComparedAsAnyOther) {
    const fs::path imagePath = WriteImage(image);
    ProcessOptions options;
    options.closeStdin = true;
    d88test::WriteFile(work.path() / "GAME", image);
    const ProcessResult copy = RunIn(work.path(), imagePath.string(), options);
    EXPECT_EQ(copy.exitStatus, 1);
    EXPECT_EQ(copy.err, RefusedGame);
    d88test::WriteFile(work.path() / "GAME", Bytes(image.size(), 'g'));
    const ProcessResult other = RunIn(work.path(), imagePath.string(), options);
    EXPECT_EQ(other.exitStatus, 0) << other.err;
    ExpectCompleteOutputs();
}

// Whether a process has a descriptor open on `path`.
bool SomeProcessHolds(const fs::path& path) {
    std::error_code ignored;
    for (const auto& process : fs::directory_iterator("/proc", ignored)) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", ignored)) {
            if (fs::read_symlink(fd.path(), ignored) == path) {
                return true;
            }
        }
    }
    return false;
}

// The image's path is a link to the view of GAME, pointed at another image
// once the run holds the image open and before it reads a byte (its first
// read is held back): the run judges the file it holds, never the path
// again, so GAME stays whole.
TEST_F(GuardTest, ImagePathPointedElsewhereAfterTheOpenIsRefused) {
    if (std::string(QUENDARIX_STRACE).empty()) {
        GTEST_SKIP() << "strace is not installed, or this is a sanitizer build";
    }
    const fs::path real = work.path() / "R";
    const fs::path view = work.path() / "V";
    const BindfsView bound(real, view, "");
    if (!bound.mounted) {
        GTEST_SKIP() << bound.reason;
    }
    d88test::WriteFile(real / "GAME", image);
    const fs::path other = WriteImage(d88test::BuildDisk(d88test::StandardDisk(1)), "other.d88");
    const fs::path link = images.path() / "link.d88";
    fs::create_symlink(view / "GAME", link);
    // Which pread64 of the run is its first read of the image, from a
    // baseline trace of the same run elsewhere.
    const d88test::TempDir scratch;
    const fs::path trace = scratch.path() / "trace.txt";
    const ProcessResult baseline = d88test::RunProcess(
        QUENDARIX_STRACE,
        {"-o", trace.string(), "-e", "trace=openat,pread64", "--", QUENDARIX_EXE, link.string()},
        scratch.path());
    ASSERT_EQ(baseline.exitStatus, 0) << baseline.err;
    int firstRead = 0;
    bool opened = false;
    const Bytes traced = d88test::ReadFile(trace);
    std::istringstream lines(std::string(traced.begin(), traced.end()));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("pread64(", 0) == 0) {
            ++firstRead;
            if (opened) {
                break;
            }
        } else if (line.find(link.string()) != std::string::npos) {
            opened = true;
        }
    }
    ASSERT_TRUE(opened) << "the image's open is not in the trace";
    bool held = false;
    std::thread repoint([&] {
        for (int wait = 0; wait < 2000 && !held; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            held = SomeProcessHolds(view / "GAME");
        }
        fs::create_symlink(other, images.path() / "link.new");
        fs::rename(images.path() / "link.new", link);
    });
    ProcessOptions options;
    options.timeoutSeconds = 40;
    const ProcessResult result =
        d88test::RunProcess(QUENDARIX_STRACE,
                            {"-o", "/dev/null", "-e", "trace=pread64", "-e",
                             "inject=pread64:delay_enter=3000000:when=" + std::to_string(firstRead),
                             "--", QUENDARIX_EXE, link.string()},
                            real, options);
    repoint.join();
    EXPECT_TRUE(held) << "the run was not seen holding the image";
    EXPECT_EQ(fs::read_symlink(link), other);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.err, RefusedGame);
    EXPECT_EQ(d88test::ReadFile(real / "GAME"), image);
}

Bytes AttributeOf(const fs::path& path, const char* name) {
    char value[4096];
    const ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? Bytes() : Bytes(value, value + length);
}

// A private GAME (0640, no access list) in a folder whose default access
// list would let nobody read new files: the new GAME is no wider than the
// old one.
TEST_F(GuardTest, DefaultAccessListDoesNotWidenAReplacedOutput) {
    const fs::path game = work.path() / "GAME";
    d88test::WriteFile(game, Bytes(10, 'g'));
    ASSERT_EQ(::chmod(game.c_str(), 0640), 0);
    if (!Shell("command -v setfacl") ||
        !Shell("setfacl -d -m u:nobody:rwx,g::r-x,o::--- " + work.path().string())) {
        GTEST_SKIP() << "default access lists are not available here";
    }
    const ProcessResult result = RunIn(work.path(), WriteImage(image).string());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(Output("GAME"), StandardRun(0, 12, 19968));
    EXPECT_EQ(AttributeOf(game, "system.posix_acl_access"), Bytes());
    struct stat after {};
    ASSERT_EQ(::stat(game.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(Capture("getfacl -p " + game.string()).find("user::rw-\ngroup::r--\nother::---"),
              std::string::npos)
        << Capture("getfacl -p " + game.string());
}

// A FAT file system through FUSE has neither owners nor modes: a second run
// over the first one's outputs replaces them all.
TEST_F(GuardTest, FatThroughFuseTakesASecondRun) {
    const fs::path fat = images.path() / "fat.img";
    const fs::path mounted = images.path() / "fat";
    fs::create_directory(mounted);
    if (geteuid() != 0 || !Shell("command -v fusefat && command -v mkfs.vfat")) {
        GTEST_SKIP() << "fusefat and mkfs.vfat (as root) are not available here";
    }
    ASSERT_TRUE(Shell("truncate -s 4M " + fat.string() + " && mkfs.vfat " + fat.string()));
    const d88test::FuseMount fuse({"fusefat", "-f", "-o", "rw+", fat.string(), mounted.string()},
                                  mounted);
    if (!fuse.mounted) {
        GTEST_SKIP() << fuse.reason;
    }
    const std::string imagePath = WriteImage(image).string();
    const ProcessResult first = RunIn(mounted, imagePath);
    const ProcessResult second = RunIn(mounted, imagePath);
    std::vector<std::string> files;
    for (const d88test::Stretch& stretch : d88test::Stretches) {
        if (d88test::ReadFile(mounted / stretch.name) ==
            StandardRun(0, stretch.track, stretch.length)) {
            files.push_back(stretch.name);
        }
    }
    const std::vector<std::string> left = d88test::FilesIn(mounted);
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(files, (std::vector<std::string>{"OP", "GAME", "ED1", "ED2"}));
    EXPECT_EQ(left, d88test::OutputNames);
}

// Files under GAME's temporary names (".quendarix-GAME-" and the six letters
// of mkstemp or the eight of the random names) are what stopped runs left:
// the first four in the order of their names are named and every one is
// left as it is; files that merely start alike are not named. The first
// four differ from each other in one letter by one, or in length only.
TEST_F(GuardTest, FilesLeftByAStoppedRunAreNamed) {
    // Twelve of GAME's, in no order; OP's one, which is OP's alone.
    std::vector<std::string> left = {".quendarix-OP-Ab3dEf9h"};
    for (const char* letters : {"zz9Ab3dE", "Ab3dEf", "Ab3dEf9h", "b0000000", "yyyyyyy", "Q1w2e3r4",
                                "Ab3dEd1", "mmmmmm", "Zzzzzzzz", "a1b2c3", "KKKKKKKK", "Ab3dEe0"}) {
        left.push_back(std::string(".quendarix-GAME-") + letters);
    }
    const std::vector<std::string> others = {
        ".quendarix-GAME-notes.txt", ".quendarix-GAME-ab.txt", ".quendarix-GAME-_abcde",
        ".quendarix-GAME-abcde", ".quendarix-GAME-abcdefghi", ".quendarix-OP-xyz",
        // Sorted before every leftover: only the
        // first four are named.
        ".quendarix-GAME-00000", ".quendarix-GAME-000000000", ".quendarix-GAME-000000-"};
    for (const std::string& name : left) {
        d88test::WriteFile(work.path() / name, Bytes(5, 'k'));
    }
    for (const std::string& name : others) {
        d88test::WriteFile(work.path() / name, Bytes(5, 'n'));
    }
    const ProcessResult result = RunIn(work.path(), WriteImage(image).string());
    EXPECT_EQ(result.exitStatus, 0);
    const auto line = [](const char* output, const std::string& name) {
        return std::string(output) + ": " + name +
               " was left by an earlier run that was stopped; it may hold the earlier or the new " +
               output + " and is left as it is\n";
    };
    std::string expected = line("OP", ".quendarix-OP-Ab3dEf9h");
    for (const char* letters : {"Ab3dEd1", "Ab3dEe0", "Ab3dEf", "Ab3dEf9h"}) {
        expected += line("GAME", std::string(".quendarix-GAME-") + letters);
    }
    EXPECT_EQ(result.err, Text(expected));
    for (const std::string& name : left) {
        EXPECT_EQ(Output(name.c_str()), Bytes(5, 'k')) << name;
    }
    ExpectCompleteOutputs();
}

// Thousands of names that start as the temporary names do, some of them of
// the very shape of another output's: they hide no real leftover, which is
// named whatever else the folder holds, and the run goes on as ever.
TEST_F(GuardTest, CrowdedFolderHidesNoLeftover) {
    for (int i = 0; i < 4000; ++i) {
        d88test::WriteFile(work.path() / (".quendarix-ZZ-" + std::to_string(1000000 + i)),
                           Bytes(1, 'z'));
    }
    const std::string leftover = ".quendarix-ED2-Ab3dEf9h";
    d88test::WriteFile(work.path() / leftover, Bytes(5, 'k'));
    const ProcessResult result = RunIn(work.path(), WriteImage(image).string());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, Text("ED2: " + leftover +
                               " was left by an earlier run that was stopped; it may hold the "
                               "earlier or the new ED2 and is left as it is\n"));
    ExpectCompleteOutputs();
    EXPECT_EQ(d88test::FilesIn(work.path()).size(), 4005u);
}

// A folder this user may write but not list: the leftovers cannot be
// looked for, which is said once, and the outputs are written.
TEST_F(GuardTest, FolderThatCannotBeListedIsSaidOnce) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    ASSERT_EQ(::chown(work.path().c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chmod(work.path().c_str(), 0300), 0);
    const ProcessResult result = RunAsNobodyIn(work.path());
    ASSERT_EQ(::chmod(work.path().c_str(), 0700), 0);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, Text("quendarix: cannot look for files that an earlier run left: "
                               "Permission denied\n"));
    ExpectCompleteOutputs();
}

// An empty image holds nothing to lose, and an empty GAME is no copy of it;
// a character device with no size (/dev/zero) is compared to the end of the
// file: a GAME of zeros is not the endless device.
TEST_F(GuardTest, EmptyAndEndlessImagesAreNotTheirOutputs) {
    d88test::WriteFile(work.path() / "GAME", Bytes());
    const ProcessResult empty = RunIn(work.path(), WriteImage(Bytes(), "empty.d88").string());
    EXPECT_EQ(empty.exitStatus, 2) << empty.err;
    EXPECT_EQ(empty.err.find("the image's bytes"), std::string::npos) << empty.err;
    EXPECT_EQ(Output("GAME"), Bytes(19968, 0));
    d88test::WriteFile(work.path() / "OP", Bytes(10240, 0));
    const ProcessResult zero = RunIn(work.path(), "/dev/zero");
    EXPECT_EQ(zero.exitStatus, 2) << zero.err;
    EXPECT_EQ(zero.err.find("the image's bytes"), std::string::npos) << zero.err;
}

// A GAME of the image's size that differs in its first or its last byte
// only is another file, however alike.
TEST_F(GuardTest, EveryByteIsCompared) {
    const fs::path imagePath = WriteImage(image);
    for (const std::size_t at : {std::size_t{0}, image.size() / 2, image.size() - 1}) {
        SCOPED_TRACE(at);
        Bytes other = image;
        other[at] ^= 0x80;
        d88test::WriteFile(work.path() / "GAME", other);
        const ProcessResult result = RunIn(work.path(), imagePath.string());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(Output("GAME"), StandardRun(0, 12, 19968));
    }
}

// A GAME of the image's size that this user may not read cannot be told
// from the image: it is refused, with the reason.
TEST_F(GuardTest, UnreadableOutputOfTheImagesSizeIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    const fs::path game = work.path() / "GAME";
    d88test::WriteFile(game, Bytes(image.size(), 'g'));
    ASSERT_EQ(::chown(work.path().c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chown(game.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chmod(game.c_str(), 0200), 0);
    const ProcessResult result = RunAsNobodyIn(work.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              Text("GAME: cannot tell whether this output is the image: Permission denied\n"));
    ASSERT_EQ(::chmod(game.c_str(), 0600), 0);
    EXPECT_EQ(Output("GAME"), Bytes(image.size(), 'g'));
}

// Where the system refuses to replace GAME (EPERM), the message names why:
// the file's flags, or a sticky folder whose GAME is another user's (and has
// another name, so that it is not written in place either).
TEST_F(GuardTest, RefusalNamesItsCause) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "chattr and another user need root";
    }
    struct Case {
        const char* what;
        const char* chattr;
        bool stickyAsNobody;
        const char* cause;
        // The flag is the folder's, and GAME a link, which is never written
        // in place.
        bool folder;
    };
    const Case cases[] = {
        {"immutable", "+i", false, "the file is immutable (chattr +i)", false},
        {"append-only", "+a", false, "the file is append-only (chattr +a)", false},
        {"sticky folder", nullptr, true,
         "the folder is sticky and the file belongs to another user", false},
        {"immutable folder", "+i", false, "the folder is immutable (chattr +i)", true},
        {"append-only folder", "+a", false, "the folder is append-only (chattr +a)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir folder;
        const fs::path game = folder.path() / "GAME";
        const fs::path flagged = c.folder ? folder.path() : game;
        if (c.folder) {
            d88test::WriteFile(folder.path() / "notes", Bytes(7, 'g'));
            fs::create_symlink("notes", game);
        } else {
            d88test::WriteFile(game, Bytes(7, 'g'));
            ASSERT_EQ(::chmod(game.c_str(), 0666), 0);
        }
        if (c.stickyAsNobody) {
            fs::create_hard_link(game, folder.path() / "other");
        }
        if (c.chattr != nullptr &&
            !Shell(std::string("chattr ") + c.chattr + " " + flagged.string())) {
            GTEST_SKIP() << "chattr is not available on this file system";
        }
        ProcessResult result;
        if (c.stickyAsNobody) {
            ASSERT_EQ(::chmod(folder.path().c_str(), 01777), 0);
            result = RunAsNobodyIn(folder.path());
        } else {
            result = RunIn(folder.path(), WriteImage(image).string());
        }
        if (c.chattr != nullptr) {
            Shell(std::string("chattr -") + (c.chattr + 1) + " " + flagged.string());
        }
        EXPECT_EQ(result.exitStatus, 2);
        const std::string line = std::string("GAME: ") + c.cause + "; left as it was\n";
        EXPECT_NE(result.err.find(Text(line)), std::string::npos) << result.err;
        EXPECT_EQ(d88test::ReadFile(game), Bytes(7, 'g'));
        EXPECT_EQ(fs::is_symlink(game), c.folder);
        if (!c.folder) {
            std::vector<std::string> names = d88test::OutputNames;
            if (c.stickyAsNobody) {
                names.push_back("other");
            }
            EXPECT_EQ(d88test::FilesIn(folder.path()), names);
        }
    }
}

// In a sticky folder only a file's owner may rename over it; a GAME of
// another's that this user may write (0666) is written in place there, as
// opening it would be: the same file, its owner kept.
TEST_F(GuardTest, StickyFolderWritesAnothersWritableFileInPlace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "another user needs root";
    }
    d88test::TempDir folder;
    const fs::path game = folder.path() / "GAME";
    d88test::WriteFile(game, Bytes(7, 'g'));
    ASSERT_EQ(::chmod(game.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 01777), 0);
    struct stat before {};
    ASSERT_EQ(::stat(game.c_str(), &before), 0);
    const ProcessResult result = RunAsNobodyIn(folder.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(d88test::ReadFile(game), StandardRun(0, 12, 19968));
    struct stat after {};
    ASSERT_EQ(::stat(game.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(d88test::FilesIn(folder.path()), d88test::OutputNames);
}

}  // namespace

#endif

// Linux, where identities lie and what a file carries beside its bytes:
// overlay and FUSE views of one file, copies that must not be refused,
// owners, access lists and extended attributes of replaced outputs, writes
// in place that must not half-fail, and folders that keep what they get.
// Mounts and FUSE need root and a kernel that allows them; a test that
// cannot have them says why and is skipped.
#include <gtest/gtest.h>

#ifdef __linux__

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "d88_image_builder.h"
#include "extraction_fixture.h"
#include "private_mounts.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::ProcessOptions;
using d88test::ProcessResult;
using d88test::Shell;
using d88test::StandardDisk;
using d88test::StandardRun;
using d88test::Text;

constexpr unsigned Nobody = 65534;

// An overlay mount of lower and upper at merged, in the test's own mount
// namespace, unmounted with the object.
class Overlay {
public:
    Overlay()
        : options(MakeFolders(dir.path())),
          mount("overlay", dir.path() / "merged", "overlay", 0, options.c_str()),
          mounted(mount.mounted),
          reason(mount.reason) {}

    fs::path operator/(const char* name) const { return dir.path() / name; }

private:
    // Makes the four folders; returns the mount's options.
    static std::string MakeFolders(const fs::path& at) {
        for (const char* name : {"lower", "upper", "work", "merged"}) {
            fs::create_directory(at / name);
        }
        return "lowerdir=" + (at / "lower").string() + ",upperdir=" + (at / "upper").string() +
               ",workdir=" + (at / "work").string();
    }

    d88test::TempDir dir;
    std::string options;
    d88test::KernelMount mount;

public:
    const bool& mounted;
    const std::string& reason;
};

class ViewsTest : public d88test::ExtractionTest {
protected:
    void SetUp() override { image = d88test::BuildDisk(StandardDisk()); }

    ProcessResult RunIn(const fs::path& folder, const std::string& imagePath,
                        const ProcessOptions& options = {}) {
        return d88test::RunProcess(QUENDARIX_EXE, {imagePath}, folder, options);
    }

    // Runs the program as nobody (the caller is root) in the work folder,
    // on the image, which nobody may read.
    ProcessResult RunAsNobody(ProcessOptions options = {}) {
        const d88test::ReachableProgram program(QUENDARIX_EXE, Nobody);
        fs::permissions(images.path(),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        options.runAs = Nobody;
        options.environment = program.environment();
        return d88test::RunProcess(program.path(), {WriteImage(image).string()}, work.path(),
                                   options);
    }

    Bytes image;
};

struct OverlayCase {
    const char* what;
    // Where the image is put, where the run is, and the path it is given.
    const char* imageIn;
    const char* runIn;
    const char* path;
};

// The image as GAME in one layer, reached through another name of the same
// file: refused as looking like the image, and left whole.
TEST_F(ViewsTest, OutputSeenThroughAnOverlayIsRefused) {
    const OverlayCase cases[] = {
        {"in upper, run in upper on merged", "upper", "upper", "../merged/GAME"},
        {"in upper, run in merged on upper", "upper", "merged", "../upper/GAME"},
        {"only in lower, run in lower on merged", "lower", "lower", "../merged/GAME"},
    };
    for (const OverlayCase& c : cases) {
        SCOPED_TRACE(c.what);
        Overlay overlay;
        if (!overlay.mounted) {
            GTEST_SKIP() << overlay.reason;
        }
        d88test::WriteFile(overlay / c.imageIn / "GAME", image);
        const ProcessResult result = RunIn(overlay / c.runIn, c.path);
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("GAME: this output holds exactly the image's bytes"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(d88test::ReadFile(overlay / c.imageIn / "GAME"), image);
    }
}

// Standard output opened on the image's other name in the overlay.
TEST_F(ViewsTest, StandardOutputThroughAnOverlayIsRefused) {
    Overlay overlay;
    if (!overlay.mounted) {
        GTEST_SKIP() << overlay.reason;
    }
    d88test::WriteFile(overlay / "upper" / "img.d88", image);
    ProcessOptions options;
    options.stdoutMode = ProcessOptions::Redirect::ReadWrite;
    options.stdoutPath = overlay / "upper" / "img.d88";
    const ProcessResult result = RunIn(work.path(), (overlay / "merged" / "img.d88"), options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              Text("quendarix: standard output holds exactly the image's bytes (it may be "
                   "the image seen through another path); refusing to write to it\n"));
    EXPECT_EQ(d88test::ReadFile(overlay / "upper" / "img.d88"), image);
    EXPECT_TRUE(FilesInWork().empty());
}

// A bindfs view of a folder: the image through the real folder, GAME
// through the view.
TEST_F(ViewsTest, OutputSeenThroughABindfsViewIsRefused) {
    d88test::TempDir dir;
    const d88test::BindfsView bound(dir.path() / "real", dir.path() / "view", "");
    if (!bound.mounted) {
        GTEST_SKIP() << bound.reason;
    }
    d88test::WriteFile(dir.path() / "real" / "GAME", image);
    const ProcessResult result = RunIn(dir.path() / "view", "../real/GAME");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("GAME: this output holds exactly the image's bytes"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(d88test::ReadFile(dir.path() / "real" / "GAME"), image);
}

// Same-size files that share the image's times but not its bytes (made by
// tar or unzip together with the image, or with touch -r, cp -p, rsync -t)
// are outputs like any other; only a byte-for-byte copy is refused, with a
// way out, and replaced once it is moved away.
TEST_F(ViewsTest, OnlyTheImagesBytesMakeAnOutputTheImage) {
    const fs::path imagePath = WriteImage(image);
    const fs::path game = work.path() / "GAME";
    Bytes other = image;
    other[other.size() / 2] ^= 0x01;
    struct Case {
        const char* what;
        Bytes bytes;
        int status;
    };
    const Case cases[] = {
        {"one bit differs, the same times", other, 0},
        {"every byte differs, the same times", Bytes(image.size(), 0xE5), 0},
        {"a byte-for-byte copy, the same times", image, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::WriteFile(game, c.bytes);
        ASSERT_TRUE(Shell("touch -r " + imagePath.string() + " " + game.string()));
        const ProcessResult result = RunIn(work.path(), imagePath.string());
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        if (c.status == 0) {
            EXPECT_EQ(result.err, "");
            ExpectCompleteOutputs();
        } else {
            EXPECT_EQ(result.err,
                      Text("GAME: this output holds exactly the image's bytes (it may be the image "
                           "seen through another path); refusing to overwrite it; if it is a "
                           "copy, remove or rename it\n"));
            EXPECT_EQ(Output("GAME"), image);
        }
    }
    fs::rename(game, work.path() / "GAME.copy");
    EXPECT_EQ(RunIn(work.path(), imagePath.string()).exitStatus, 0);
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME.copy"), image);
    ExpectCompleteOutputs();
}

// Two empty files made in one clock tick share their times to the
// nanosecond (the system keeps them to a tick): an empty image and an empty
// GAME so made are still two files, and GAME is written.
TEST_F(ViewsTest, EmptyFilesWithTheSameTimesAreNotTheImage) {
    const fs::path empty = images.path() / "empty.d88";
    const fs::path game = work.path() / "GAME";
    const struct timespec times[2] = {{1000000000, 5}, {1000000000, 5}};
    bool same = false;
    for (int attempt = 0; attempt < 20 && !same; ++attempt) {
        d88test::WriteFile(empty, Bytes());
        d88test::WriteFile(game, Bytes());
        ASSERT_EQ(::utimensat(AT_FDCWD, empty.c_str(), times, 0), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, game.c_str(), times, 0), 0);
        struct stat a {};
        struct stat b {};
        ASSERT_EQ(::stat(empty.c_str(), &a), 0);
        ASSERT_EQ(::stat(game.c_str(), &b), 0);
        same = a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }
    if (!same) {
        GTEST_SKIP() << "no two files got the same change time here";
    }
    const ProcessResult result = RunIn(work.path(), empty.string());
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_EQ(result.err.find("the image's bytes"), std::string::npos) << result.err;
    EXPECT_EQ(Output("GAME"), Bytes(19968, 0));
}

Bytes AttributeOf(const fs::path& path, const char* name) {
    char value[4096];
    const ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? Bytes() : Bytes(value, value + length);
}

// A replaced GAME keeps its access list (and so nobody keeps reading it,
// the owning group does not), its user attributes and its owner and group.
TEST_F(ViewsTest, ReplacedOutputKeepsItsOwnerAccessListAndAttributes) {
    const fs::path game = work.path() / "GAME";
    d88test::WriteFile(game, Bytes(100, 'g'));
    fs::permissions(game, fs::perms::owner_read | fs::perms::owner_write);
    if (!Shell("command -v setfacl") || !Shell("setfacl -m u:nobody:r " + game.string()) ||
        ::setxattr(game.c_str(), "user.note", "keep", 4, 0) != 0) {
        GTEST_SKIP() << "access lists or user attributes are not available here";
    }
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(game.c_str(), Nobody, Nobody), 0);
    }
    const Bytes accessList = AttributeOf(game, "system.posix_acl_access");
    ASSERT_FALSE(accessList.empty());
    struct stat before {};
    ASSERT_EQ(::stat(game.c_str(), &before), 0);

    // OP has user attributes alone, two of them.
    const fs::path op = work.path() / "OP";
    d88test::WriteFile(op, Bytes(3, 'o'));
    ASSERT_EQ(::setxattr(op.c_str(), "user.first", "1", 1, 0), 0);
    ASSERT_EQ(::setxattr(op.c_str(), "user.second", "22", 2, 0), 0);
    const ProcessResult result = RunIn(work.path(), WriteImage(image).string());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(Output("GAME"), StandardRun(0, 12, 19968));
    EXPECT_EQ(AttributeOf(op, "user.first"), Bytes({'1'}));
    EXPECT_EQ(AttributeOf(op, "user.second"), Bytes({'2', '2'}));
    struct stat after {};
    ASSERT_EQ(::stat(game.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "GAME was replaced, not written through";
    EXPECT_EQ(AttributeOf(game, "system.posix_acl_access"), accessList);
    EXPECT_EQ(AttributeOf(game, "user.note"), Bytes({'k', 'e', 'e', 'p'}));
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    if (asRoot) {
        EXPECT_EQ(after.st_uid, Nobody);
        EXPECT_EQ(after.st_gid, Nobody);
    }
}

// A view that reports other owners or modes than the files have shows the
// same of the old GAME and the new one, so nothing is set through it: the
// real file keeps its owner, its mode and its access list. Run in the view
// of a private GAME (0600 root, or 0640 with an access list that gives
// nobody read), the image elsewhere.
TEST_F(ViewsTest, ViewThatReportsOtherOwnersOrModesChangesNothingOnTheRealFile) {
    struct Case {
        const char* options;
        bool accessList;
    };
    const Case cases[] = {
        {"--force-user=nobody --force-group=nogroup", false},
        {"--perms=a+w", false},
        {"--perms=0777", true},
    };
    const fs::path imagePath = WriteImage(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const d88test::TempDir dir;
        const fs::path real = dir.path() / "real";
        const fs::path game = real / "GAME";
        fs::create_directory(real);
        d88test::WriteFile(game, Bytes(100, 'g'));
        ASSERT_EQ(::chmod(game.c_str(), c.accessList ? 0640 : 0600), 0);
        if (c.accessList && (!Shell("command -v setfacl") ||
                             !Shell("setfacl -m u:nobody:r,m::r " + game.string()))) {
            GTEST_SKIP() << "access lists are not available here";
        }
        const Bytes accessList = AttributeOf(game, "system.posix_acl_access");
        struct stat before {};
        ASSERT_EQ(::stat(game.c_str(), &before), 0);
        const d88test::BindfsView view(real, dir.path() / "view", c.options);
        if (!view.mounted) {
            GTEST_SKIP() << view.reason;
        }
        const ProcessResult result = RunIn(dir.path() / "view", imagePath.string());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        struct stat after {};
        ASSERT_EQ(::stat(game.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "GAME was replaced, not written through";
        EXPECT_EQ(d88test::ReadFile(game), StandardRun(0, 12, 19968));
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(AttributeOf(game, "system.posix_acl_access"), accessList);
    }
}

// Another user replaces a GAME of theirs whose group they are not in: the
// group cannot be kept, so the group's bits go with it, and the group the
// new file has gains nothing; the owner's and others' bits stay.
TEST_F(ViewsTest, GroupThatCannotBeKeptGainsNothing) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    ASSERT_EQ(::chown(work.path().c_str(), Nobody, Nobody), 0);
    const fs::path game = work.path() / "GAME";
    d88test::WriteFile(game, Bytes(5, 'g'));
    ASSERT_EQ(::chown(game.c_str(), Nobody, 0), 0);
    ASSERT_EQ(::chmod(game.c_str(), 0644), 0);
    const ProcessResult result = RunAsNobody();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(Output("GAME"), StandardRun(0, 12, 19968));
    struct stat after {};
    ASSERT_EQ(::stat(game.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, Nobody);
    EXPECT_NE(after.st_gid, 0u);
    EXPECT_EQ(after.st_mode & 0777, 0604u);
}

// As another user in the group of a GAME that user may write (another
// owner, mode 664): replaced, the group kept, the owner the user's own.
TEST_F(ViewsTest, GroupMemberReplacesAnotherOwnersOutput) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    ASSERT_EQ(::chown(work.path().c_str(), Nobody, Nobody), 0);
    const fs::path game = work.path() / "GAME";
    d88test::WriteFile(game, Bytes(5, 'g'));
    ASSERT_EQ(::chown(game.c_str(), 1000, Nobody), 0);
    ASSERT_EQ(::chmod(game.c_str(), 0664), 0);
    const ProcessResult result = RunAsNobody();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(Output("GAME"), StandardRun(0, 12, 19968));
    struct stat after {};
    ASSERT_EQ(::stat(game.c_str(), &after), 0);
    EXPECT_EQ(after.st_gid, Nobody);
    EXPECT_EQ(after.st_mode & 0777, 0664u);
}

// A folder named GAME that belongs to root, met by another user: named as
// the folder it is, not as a permission.
TEST_F(ViewsTest, AnothersFolderNamedLikeAnOutputIsAFolder) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    ASSERT_EQ(::chown(work.path().c_str(), Nobody, Nobody), 0);
    fs::create_directory(work.path() / "GAME");
    ASSERT_EQ(::chmod((work.path() / "GAME").c_str(), 0700), 0);
    const ProcessResult result = RunAsNobody();
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, Text("GAME: Is a directory\n"));
}

// In a folder the user may not write, GAME (19968 bytes) is written in place.
// A file-size limit of 16 KiB fails before its first byte changes: GAME
// stays as it was and is named; the smaller outputs are written.
TEST_F(ViewsTest, WriteInPlaceThatCannotFitChangesNothing) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    fs::permissions(work.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const Bytes old(4096, 'o');
    for (const char* name : {"OP", "GAME", "ED1", "ED2"}) {
        d88test::WriteFile(work.path() / name, old);
        ASSERT_EQ(::chown((work.path() / name).c_str(), Nobody, Nobody), 0);
    }
    ProcessOptions options;
    options.fileSizeLimit = 16384;
    const ProcessResult result = RunAsNobody(options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, Text("GAME: File too large\n"));
    EXPECT_EQ(Output("GAME"), old);
    EXPECT_EQ(Output("OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(Output("ED2"), StandardRun(0, 42, 2816));
}

// A folder that takes new files but allows no rename or removal
// (chattr +a): outputs that did not exist are linked straight to their
// names, existing ones are written in place. Two runs over older outputs
// refresh every one and leave nothing else behind.
TEST_F(ViewsTest, AppendOnlyFolderIsWrittenInPlace) {
    d88test::WriteFile(work.path() / "OP", Bytes(20000, 'o'));
    if (geteuid() != 0 || !Shell("chattr +a " + work.path().string())) {
        GTEST_SKIP() << "chattr +a needs root and a file system that has it";
    }
    const fs::path imagePath = WriteImage(image);
    const ProcessResult first = RunIn(work.path(), imagePath.string());
    const ProcessResult second = RunIn(work.path(), imagePath.string());
    Shell("chattr -a " + work.path().string());
    for (const ProcessResult* result : {&first, &second}) {
        EXPECT_EQ(result->exitStatus, 0) << result->err;
        EXPECT_EQ(result->err, "");
    }
    ExpectCompleteOutputs();
    EXPECT_EQ(FilesInWork(), d88test::OutputNames);
}

// A mount of its own for one test, in its own mount namespace, unmounted
// with the object: a tmpfs of the given size, or a file bound over another.
using Mount = d88test::KernelMount;

// What a replaced GAME's extended attributes carry over: every user.*
// attribute (an empty one, and one of 64 KiB, the most a value holds), and
// no attribute of another namespace (trusted.*, which only root sees). On
// a tmpfs, which keeps values of that size.
TEST_F(ViewsTest, OnlyUserAttributesGoOverWhateverTheirSize) {
    const Mount memory("tmpfs", work.path(), "tmpfs", 0, "size=4m");
    if (!memory.mounted) {
        GTEST_SKIP() << memory.reason;
    }
    const fs::path game = work.path() / "GAME";
    d88test::WriteFile(game, Bytes(9, 'g'));
    const std::string large(65536, 'v');
    if (::setxattr(game.c_str(), "user.tag", "", 0, 0) != 0 ||
        ::setxattr(game.c_str(), "user.large", large.data(), large.size(), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes of 64 KiB: "
                     << std::strerror(errno);
    }
    const bool trusted = geteuid() == 0 && ::setxattr(game.c_str(), "trusted.note", "t", 1, 0) == 0;
    const ProcessResult result = RunIn(work.path(), WriteImage(image).string());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(Output("GAME"), StandardRun(0, 12, 19968));
    EXPECT_EQ(::getxattr(game.c_str(), "user.tag", nullptr, 0), 0) << std::strerror(errno);
    std::string value(65536, '\0');
    EXPECT_EQ(::getxattr(game.c_str(), "user.large", &value[0], value.size()), 65536);
    EXPECT_EQ(value, large);
    if (trusted) {
        EXPECT_LT(::getxattr(game.c_str(), "trusted.note", nullptr, 0), 0);
    }
}

// A full disk: a tmpfs of 28 KiB takes OP, not GAME, and still ED1 and ED2
// after it. GAME is named, and nothing else is left there.
TEST_F(ViewsTest, FullDiskCostsOnlyTheOutputThatDoesNotFit) {
    const Mount small("tmpfs", work.path(), "tmpfs", 0, "size=28k");
    if (!small.mounted) {
        GTEST_SKIP() << small.reason;
    }
    const ProcessResult result = RunIn(work.path(), WriteImage(image).string());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, Text("GAME: No space left on device\n"));
    EXPECT_EQ(Output("OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(Output("ED1"), StandardRun(0, 30, 6656));
    EXPECT_EQ(Output("ED2"), StandardRun(0, 42, 2816));
    EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"ED1", "ED2", "OP"}));
}

// GAME is a file bound over by another (a mount point): it cannot be
// replaced, and it is named; what is mounted there is left as it was.
TEST_F(ViewsTest, OutputThatIsAMountPointIsNamed) {
    const fs::path other = images.path() / "other";
    d88test::WriteFile(other, Bytes(7, 'm'));
    d88test::WriteFile(work.path() / "GAME", Bytes(5, 'g'));
    const Mount bound(other.c_str(), work.path() / "GAME", nullptr, MS_BIND, nullptr);
    if (!bound.mounted) {
        GTEST_SKIP() << bound.reason;
    }
    const ProcessResult result = RunIn(work.path(), WriteImage(image).string());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err.rfind("GAME: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("Device or resource busy"), std::string::npos) << result.err;
    EXPECT_EQ(d88test::ReadFile(other), Bytes(7, 'm'));
    EXPECT_EQ(Output("OP"), StandardRun(0, 2, 10240));
}

// A folder that takes nothing new (chattr +i) with a FIFO named OP: no write
// in place opens it for ever; OP is named and the run ends.
TEST_F(ViewsTest, FifoInAnImmutableFolderDoesNotHang) {
    ASSERT_EQ(::mkfifo((work.path() / "OP").c_str(), 0600), 0);
    if (geteuid() != 0 || !Shell("chattr +i " + work.path().string())) {
        GTEST_SKIP() << "chattr +i needs root and a file system that has it";
    }
    ProcessOptions options;
    options.timeoutSeconds = 20;
    const ProcessResult result = RunIn(work.path(), WriteImage(image).string(), options);
    Shell("chattr -i " + work.path().string());
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("OP: the folder is immutable (chattr +i); left as it was"),
              std::string::npos)
        << result.err;
}

}  // namespace

#endif

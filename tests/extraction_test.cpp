// Runs the built quendarix in a fresh directory and checks its exit status,
// the exact bytes of its standard output and standard error, and its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <quendarix/version.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "d88_image_builder.h"
#include "process_runner.h"
#include "sample_image.h"
#include "tool_expectations.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::Disk;
using d88test::StandardDisk;
using d88test::StandardRun;

using d88test::AllProgress;
using d88test::Eol;
using d88test::ExpectCompleteOutputsIn;
using d88test::FilesIn;
using d88test::OpenFailure;
using d88test::OutputNames;
using d88test::Stretch;
using d88test::Stretches;
using d88test::Text;
using d88test::UsageLine;

Bytes Zeros(std::size_t size) {
    return Bytes(size, 0);
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

class ExtractionTest : public ::testing::Test {
protected:
    fs::path WriteImage(const Bytes& bytes, const std::string& name = "image.d88") {
        const fs::path path = images.path() / name;
        d88test::WriteFile(path, bytes);
        return path;
    }

    d88test::ProcessResult Run(const std::vector<std::string>& arguments) {
        return d88test::RunProcess(QUENDARIX_EXE, arguments, work.path());
    }

    d88test::ProcessResult RunOn(const fs::path& image) {
        return Run({fs::absolute(image).u8string()});
    }

    std::vector<std::string> FilesInWork() const { return FilesIn(work.path()); }

    Bytes Output(const char* name) const { return d88test::ReadFile(work.path() / name); }

    // The outputs of disk `disk` when all its stretches are there.
    void ExpectCompleteOutputs(int disk = 0) { ExpectCompleteOutputsIn(work.path(), disk); }

    d88test::TempDir images;
    d88test::TempDir work;
};

TEST_F(ExtractionTest, WrongArgumentCountPrintsUsage) {
    const std::vector<std::vector<std::string>> cases = {{}, {"a.d88", "b.d88"}, {"a", "b", "c"}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.size());
        const d88test::ProcessResult result = Run(arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, UsageLine);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(FilesInWork().empty());
    }
}

// Paths that are not an image the program can read: nothing there, a
// folder, and on POSIX what cannot be read by position, which must be
// refused at once rather than waited on (a FIFO without a writer would block
// an open for reading for ever).
TEST_F(ExtractionTest, ImageThatCannotBeOpenedIsReportedAtOnce) {
    fs::create_directory(images.path() / "folder.d88");
    std::vector<std::string> paths = {(images.path() / "missing.d88").u8string(),
                                      (images.path() / "folder.d88").u8string()};
#ifndef _WIN32
    const fs::path fifo = images.path() / "fifo.d88";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = images.path() / "socket.d88";
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    paths.insert(paths.end(), {fifo.string(), socketPath.string()});
#ifdef __linux__
    paths.push_back("/dev/ptmx");  // a terminal
#endif
#endif
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        d88test::ProcessOptions options;
        options.timeoutSeconds = 10;
        const d88test::ProcessResult result =
            d88test::RunProcess(QUENDARIX_EXE, {path}, work.path(), options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, OpenFailure);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(FilesInWork().empty());
    }
#ifndef _WIN32
    close(listening);
#endif
}

#ifndef _WIN32
// A regular file reached through /dev/stdin opens; its identity is the
// file's, so an output given as standard input is refused.
TEST_F(ExtractionTest, ImageGivenAsStandardInputOpens) {
    const Bytes image = d88test::BuildDisk(StandardDisk());
    d88test::ProcessOptions options;
    options.stdinPath = WriteImage(image);
    d88test::ProcessResult result =
        d88test::RunProcess(QUENDARIX_EXE, {"/dev/stdin"}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    ExpectCompleteOutputs();

    d88test::WriteFile(work.path() / "GAME", image);
    options.stdinPath = work.path() / "GAME";
    result = d88test::RunProcess(QUENDARIX_EXE, {"/dev/stdin"}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "GAME: the image is this output file; refusing to overwrite it\n");
    EXPECT_EQ(Output("GAME"), image);
}
#endif

// Images whose four stretches are all there, stored in various ways.
struct Layout {
    const char* what;
    std::function<Bytes()> build;
};

Disk ShuffledDisk(unsigned seed, bool shuffleTracks) {
    Disk disk = StandardDisk(0, 84);
    std::mt19937 random(seed);
    for (auto& [index, track] : disk.tracks) {
        std::shuffle(track.sectors.begin(), track.sectors.end(), random);
    }
    if (shuffleTracks) {
        for (const auto& [index, track] : disk.tracks) {
            disk.storageOrder.push_back(index);
        }
        std::shuffle(disk.storageOrder.begin(), disk.storageOrder.end(), random);
    }
    return disk;
}

// Track 2 holds `empty` records of data size 0 before its 16 sectors, and
// every header of it claims 65535 records.
Disk PaddedTrack2(int empty) {
    Disk disk = StandardDisk();
    d88test::Sector padding;
    padding.c = 0xEE;
    std::vector<d88test::Sector>& sectors = disk.tracks[2].sectors;
    sectors.insert(sectors.begin(), static_cast<std::size_t>(empty), padding);
    for (d88test::Sector& sector : sectors) {
        sector.sectorCount = 65535;
    }
    return disk;
}

const Layout Layouts[] = {
    {"standard", [] { return d88test::BuildDisk(StandardDisk(0, 84)); }},
    {"only the touched tracks",
     [] {
         Disk disk;
         for (int track : {2, 3, 4, 12, 13, 14, 15, 16, 30, 31, 42}) {
             disk.tracks[track] = d88test::StandardTrack(0, track);
         }
         return d88test::BuildDisk(disk);
     }},
    {"sectors in reverse order",
     [] {
         Disk disk = StandardDisk(0, 84);
         for (auto& [index, track] : disk.tracks) {
             std::reverse(track.sectors.begin(), track.sectors.end());
         }
         return d88test::BuildDisk(disk);
     }},
    {"tracks stored last to first",
     [] {
         Disk disk = StandardDisk(0, 84);
         for (int track = 83; track >= 0; --track) {
             disk.storageOrder.push_back(track);
         }
         return d88test::BuildDisk(disk);
     }},
    {"sectors and tracks shuffled", [] { return d88test::BuildDisk(ShuffledDisk(7, true)); }},
    {"foreign sectors between the wanted ones",
     [] {
         Disk disk = StandardDisk(0, 84);
         for (auto& [index, track] : disk.tracks) {
             d88test::Sector foreign = track.sectors[0];
             foreign.c = static_cast<std::uint8_t>(foreign.c + 1);  // a wrong cylinder
             foreign.data = Bytes(256, 0xEE);
             track.sectors.insert(track.sectors.begin() + 5, foreign);
             d88test::Sector wrongSize = track.sectors[9];
             wrongSize.n = 2;
             wrongSize.data = Bytes(512, 0xDD);
             track.sectors.insert(track.sectors.begin() + 2, wrongSize);
         }
         return d88test::BuildDisk(disk);
     }},
    {"a track of 65535 records, the wanted ones last",
     [] { return d88test::BuildDisk(PaddedTrack2(65535 - 16)); }},
    {"a second disk follows",
     [] {
         return d88test::BuildImage({StandardDisk(0, 84), StandardDisk(1, 84)});
     }},
};

TEST_F(ExtractionTest, CompleteImageGivesFourExactOutputs) {
    for (const Layout& layout : Layouts) {
        SCOPED_TRACE(layout.what);
        const d88test::ProcessResult result = RunOn(WriteImage(layout.build()));
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, AllProgress);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(FilesInWork(), OutputNames);
        ExpectCompleteOutputs();
    }
}

TEST_F(ExtractionTest, ExistingOutputsAreReplaced) {
    d88test::WriteFile(work.path() / "OP", Bytes(50000, 'x'));
    d88test::WriteFile(work.path() / "GAME", Bytes(5, 'y'));
    const d88test::ProcessResult result = RunOn(WriteImage(d88test::BuildDisk(StandardDisk())));
    EXPECT_EQ(result.exitStatus, 0);
    ExpectCompleteOutputs();
}

TEST_F(ExtractionTest, EmptyImageGivesZeroFilledOutputsAndReportsEach) {
    const d88test::ProcessResult result = RunOn(WriteImage(Bytes()));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(
        result.err,
        Text("OP: read 0 of 10240 bytes; sector C=1 H=0 R=1 N=1 of track 2 is missing or short; "
             "the rest is zeros\n"
             "GAME: read 0 of 19968 bytes; sector C=6 H=0 R=1 N=1 of track 12 is missing or "
             "short; the rest is zeros\n"
             "ED1: read 0 of 6656 bytes; sector C=15 H=0 R=1 N=1 of track 30 is missing or short; "
             "the rest is zeros\n"
             "ED2: read 0 of 2816 bytes; sector C=21 H=0 R=1 N=1 of track 42 is missing or "
             "short; the rest is zeros\n"));
    for (const Stretch& stretch : Stretches) {
        EXPECT_EQ(Output(stretch.name), Zeros(static_cast<std::size_t>(stretch.length)))
            << stretch.name;
    }
}

TEST_F(ExtractionTest, MissingSectorIsReportedAndTheRestIsZeros) {
    // R=11 of track 12 is missing: "GAME" holds its first 10 sectors, then
    // zeros, never bytes of "OP" that were read before it.
    Disk disk = StandardDisk();
    auto& sectors = disk.tracks[12].sectors;
    sectors.erase(std::find_if(sectors.begin(), sectors.end(),
                               [](const d88test::Sector& s) { return s.r == 11; }));
    const d88test::ProcessResult result = RunOn(WriteImage(d88test::BuildDisk(disk)));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(result.err,
              Text("GAME: read 2560 of 19968 bytes; sector C=6 H=0 R=11 N=1 of track 12 is missing "
                   "or short; the rest is zeros\n"));
    EXPECT_EQ(Output("GAME"), Concat(StandardRun(0, 12, 2560), Zeros(19968 - 2560)));
    EXPECT_EQ(Output("OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(Output("ED1"), StandardRun(0, 30, 6656));
    EXPECT_EQ(Output("ED2"), StandardRun(0, 42, 2816));
}

// A sector stored with fewer bytes than its 256 ends its stretch: the output
// holds the stretch up to it, then the bytes that sector holds, then zeros,
// and the report names it by its position on a second track.
TEST_F(ExtractionTest, ShortSectorEndsTheStretchAndItsBytesAreKept) {
    struct Case {
        const char* name;
        int track;
        int sectorIndex;
        int stretchTrack;
        int length;
        int before;
        const char* err;
    };
    const Case cases[] = {
        {"GAME", 13, 4, 12, 19968, 5120,
         "GAME: read 5120 of 19968 bytes; sector C=6 H=1 R=5 N=1 of track 13 holds only 100 "
         "bytes; they follow, then zeros\n"},
        {"ED1", 31, 2, 30, 6656, 4608,
         "ED1: read 4608 of 6656 bytes; sector C=15 H=1 R=3 N=1 of track 31 holds only 100 "
         "bytes; they follow, then zeros\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d88test::TempDir caseWork;
        Disk disk = StandardDisk();
        Bytes& data = disk.tracks[c.track].sectors[static_cast<std::size_t>(c.sectorIndex)].data;
        data.resize(100);
        const fs::path image = WriteImage(d88test::BuildDisk(disk));
        const d88test::ProcessResult result =
            d88test::RunProcess(QUENDARIX_EXE, {image.u8string()}, caseWork.path());
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, AllProgress);
        EXPECT_EQ(result.err, Text(c.err));
        const Bytes expected = Concat(Concat(StandardRun(0, c.stretchTrack, c.before), data),
                                      Zeros(static_cast<std::size_t>(c.length - c.before - 100)));
        EXPECT_EQ(d88test::ReadFile(caseWork.path() / c.name), expected);
        EXPECT_EQ(d88test::ReadFile(caseWork.path() / "ED2"), StandardRun(0, 42, 2816));
    }
}

// Sectors whose headers record that the drive did not read them cleanly: the
// output that used them is named once it is written, with the first of them;
// deleted data is not named; outputs, progress and status are as without.
TEST_F(ExtractionTest, SectorsRecordedAsDamagedAreNamed) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> gameFlags;  // track, index
        const char* err;
    };
    const Case cases[] = {
        {"one data CRC error",
         {{12, 2}},
         "GAME: sector C=6 H=0 R=3 N=1 of track 12 is recorded with a data CRC error "
         "(status 0xB0); its bytes may be wrong\n"},
        {"three of them",
         {{13, 15}, {12, 2}, {16, 13}},
         "GAME: sector C=6 H=0 R=3 N=1 of track 12 is recorded with a data CRC error "
         "(status 0xB0); its bytes may be wrong (and 2 more)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir caseWork;
        Disk disk = StandardDisk();
        d88test::Sector& deleted = disk.tracks[2].sectors[4];
        deleted.status = 0x10;
        deleted.deletedMark = 0x10;
        for (const auto& [track, index] : c.gameFlags) {
            disk.tracks[track].sectors[static_cast<std::size_t>(index)].status = 0xB0;
        }
        disk.tracks[17].sectors[0].status = 0xB0;  // beyond GAME's last sector
        const fs::path image = WriteImage(d88test::BuildDisk(disk));
        const d88test::ProcessResult result =
            d88test::RunProcess(QUENDARIX_EXE, {image.u8string()}, caseWork.path());
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, AllProgress);
        EXPECT_EQ(result.err, Text(c.err));
        ExpectCompleteOutputsIn(caseWork.path());
    }
}

// A folder named like an output is left alone and named, on every platform
// with the same reason.
TEST_F(ExtractionTest, OutputThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
    fs::create_directory(work.path() / "GAME");
    const d88test::ProcessResult result = RunOn(WriteImage(d88test::BuildDisk(StandardDisk())));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(result.err, Text("GAME: Is a directory\n"));
    EXPECT_TRUE(fs::is_directory(work.path() / "GAME"));
    EXPECT_EQ(FilesInWork(), OutputNames);
    EXPECT_EQ(d88test::ReadFile(images.path() / "image.d88"), d88test::BuildDisk(StandardDisk()));
    EXPECT_EQ(Output("OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(Output("ED1"), StandardRun(0, 30, 6656));
    EXPECT_EQ(Output("ED2"), StandardRun(0, 42, 2816));
}

#ifndef _WIN32
// A file-size limit makes the writes of the two longer outputs fail as a full
// disk would, after part of each was written: their earlier files stay as
// they were, and no temporary file is left.
TEST_F(ExtractionTest, FailedWriteLeavesTheEarlierOutputWhole) {
    const Bytes oldGame(30000, 'g');
    d88test::WriteFile(work.path() / "GAME", oldGame);
    const fs::path image = WriteImage(d88test::BuildDisk(StandardDisk()));
    d88test::ProcessOptions options;
    options.fileSizeLimit = 8192;
    const d88test::ProcessResult result =
        d88test::RunProcess(QUENDARIX_EXE, {image.string()}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(result.err, Text("OP: File too large\nGAME: File too large\n"));
    EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"ED1", "ED2", "GAME"}));
    EXPECT_EQ(Output("GAME"), oldGame);
    EXPECT_EQ(Output("ED1"), StandardRun(0, 30, 6656));
    EXPECT_EQ(Output("ED2"), StandardRun(0, 42, 2816));
}

// Names that already exist as links or special files: each is replaced by a
// regular file holding its stretch, and nothing is written through it.
struct ExistingName {
    const char* what;
    // Makes the names in `work`, and whatever they lead to in `elsewhere`.
    std::function<void(const fs::path& work, const fs::path& elsewhere)> setUp;
};

const Bytes Notes = {'n', 'o', 't', 'e', 's', '\n'};

void MakeSocket(const fs::path& path) {
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot bind " + path.string());
    }
    close(listening);
}

const ExistingName ExistingNames[] = {
    {"a symbolic link to a file elsewhere",
     [](const fs::path& w, const fs::path& e) {
         d88test::WriteFile(e / "notes.txt", Notes);
         fs::create_symlink(e / "notes.txt", w / "ED1");
     }},
    {"a dangling symbolic link",
     [](const fs::path& w, const fs::path& e) { fs::create_symlink(e / "x" / "y", w / "GAME"); }},
    {"a hard link of a file elsewhere",
     [](const fs::path& w, const fs::path& e) {
         d88test::WriteFile(e / "notes.txt", Notes);
         fs::create_hard_link(e / "notes.txt", w / "ED2");
     }},
    {"outputs that are hard links of each other",
     [](const fs::path& w, const fs::path&) {
         d88test::WriteFile(w / "OP", Notes);
         fs::create_hard_link(w / "OP", w / "GAME");
     }},
    {"an output that is a symbolic link to another",
     [](const fs::path& w, const fs::path&) {
         d88test::WriteFile(w / "ED2", Notes);
         fs::create_symlink("ED2", w / "OP");
     }},
    {"a FIFO", [](const fs::path& w, const fs::path&) { mkfifo((w / "ED2").c_str(), 0600); }},
    {"a socket", [](const fs::path& w, const fs::path&) { MakeSocket(w / "GAME"); }},
};

TEST_F(ExtractionTest, ExistingLinksAndSpecialFilesAreReplacedNotWrittenThrough) {
    const fs::path image = WriteImage(d88test::BuildDisk(StandardDisk()));
    for (const ExistingName& name : ExistingNames) {
        SCOPED_TRACE(name.what);
        d88test::TempDir caseWork;
        d88test::TempDir elsewhere;
        name.setUp(caseWork.path(), elsewhere.path());
        d88test::ProcessOptions options;
        options.timeoutSeconds = 10;
        const d88test::ProcessResult result =
            d88test::RunProcess(QUENDARIX_EXE, {image.string()}, caseWork.path(), options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(FilesIn(caseWork.path()), OutputNames);
        ExpectCompleteOutputsIn(caseWork.path());
        for (const Stretch& stretch : Stretches) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(caseWork.path() / stretch.name)))
                << stretch.name;
        }
        // What the names led to is as it was: no file made, none written.
        const std::vector<std::string> left = FilesIn(elsewhere.path());
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"notes.txt"});
        if (!left.empty()) {
            EXPECT_EQ(d88test::ReadFile(elsewhere.path() / "notes.txt"), Notes);
        }
    }
}

// With stdout or stderr sent into an output, that output is still replaced by
// its exact stretch; the stream keeps writing to the file it had opened.
TEST_F(ExtractionTest, StreamsRedirectedIntoOutputsLeaveThemExact) {
    using Redirect = d88test::ProcessOptions::Redirect;
    struct Case {
        const char* what;
        Redirect stdoutMode;
        const char* stdoutName;
        Redirect stderrMode;
        const char* stderrName;
    };
    const Case cases[] = {
        {"> GAME", Redirect::Truncate, "GAME", Redirect::Capture, ""},
        {">> OP", Redirect::Append, "OP", Redirect::Capture, ""},
        {"2> OP", Redirect::Capture, "", Redirect::Truncate, "OP"},
        {"> ED1 2> ED2", Redirect::Truncate, "ED1", Redirect::Truncate, "ED2"},
    };
    const fs::path image = WriteImage(d88test::BuildDisk(StandardDisk()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir caseWork;
        d88test::WriteFile(caseWork.path() / "OP", Notes);
        d88test::ProcessOptions options;
        options.stdoutMode = c.stdoutMode;
        options.stdoutPath = caseWork.path() / c.stdoutName;
        options.stderrMode = c.stderrMode;
        options.stderrPath = caseWork.path() / c.stderrName;
        const d88test::ProcessResult result =
            d88test::RunProcess(QUENDARIX_EXE, {image.string()}, caseWork.path(), options);
        EXPECT_EQ(result.exitStatus, 0);
        ExpectCompleteOutputsIn(caseWork.path());
    }
}

#endif

// An output file the user may not write is left alone and reported as
// opening it for writing would report it. Root may write any file on POSIX,
// so as root the program runs as the user nobody.
TEST_F(ExtractionTest, ReadOnlyOutputIsLeftAloneAndReported) {
    const Bytes oldOp(100, 'o');
    d88test::WriteFile(work.path() / "OP", oldOp);
    fs::permissions(work.path() / "OP", fs::perms::owner_read | fs::perms::group_read);
    d88test::ProcessOptions options;
    fs::path program = QUENDARIX_EXE;
#ifndef _WIN32
    constexpr unsigned Nobody = 65534;
    std::optional<d88test::ReachableProgram> reachable;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(work.path().c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(chown((work.path() / "OP").c_str(), Nobody, Nobody), 0);
        options.runAs = Nobody;
        reachable.emplace(QUENDARIX_EXE, Nobody);
        program = reachable->path();
    }
#endif
    const fs::path image = WriteImage(d88test::BuildDisk(StandardDisk()));
    const d88test::ProcessResult result =
        d88test::RunProcess(program, {image.u8string()}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(result.err, Text("OP: Permission denied\n"));
    EXPECT_EQ(Output("OP"), oldOp);
    EXPECT_EQ(Output("GAME"), StandardRun(0, 12, 19968));
    EXPECT_EQ(FilesInWork(), OutputNames);
    fs::permissions(work.path() / "OP", fs::perms::owner_write, fs::perm_options::add);
}

// A standard output that cannot be written (a full device, a file-size
// limit reached) does not stop the run: every output is still written, and
// the failure is reported once at the end.
TEST_F(ExtractionTest, FailingStandardOutputIsReportedAfterEveryOutput) {
#ifdef __linux__
    const fs::path image = WriteImage(d88test::BuildDisk(StandardDisk()));
    d88test::ProcessOptions options;
    options.stdoutMode = d88test::ProcessOptions::Redirect::Truncate;
    options.stdoutPath = "/dev/full";
    const d88test::ProcessResult result =
        d88test::RunProcess(QUENDARIX_EXE, {image.u8string()}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, Text("quendarix: standard output: No space left on device\n"));
    ExpectCompleteOutputs();
#else
    GTEST_SKIP() << "no device that is always full";
#endif
}

// A pipe whose reader has gone chose to read no more: the progress lines
// stop, nothing is reported, and the outputs alone decide the status.
TEST_F(ExtractionTest, StandardOutputPipeWhoseReaderHasGoneIsNoFailure) {
    const fs::path image = WriteImage(d88test::BuildDisk(StandardDisk()));
    d88test::ProcessOptions options;
    options.stdoutMode = d88test::ProcessOptions::Redirect::ClosedPipe;
    const d88test::ProcessResult result =
        d88test::RunProcess(QUENDARIX_EXE, {image.u8string()}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    ExpectCompleteOutputs();

    // With an output incomplete, the status still says so.
    const fs::path empty = WriteImage(Bytes(), "empty.d88");
    const d88test::ProcessResult incomplete =
        d88test::RunProcess(QUENDARIX_EXE, {empty.u8string()}, work.path(), options);
    EXPECT_EQ(incomplete.exitStatus, 2);
    EXPECT_EQ(incomplete.err.find("standard output"), std::string::npos) << incomplete.err;
}

#ifndef _WIN32
// `quendarix IMAGE | head -n1`: head leaves after the first line, at any
// point of the run. Whenever it leaves, the run ends with status 0 and says
// nothing.
TEST_F(ExtractionTest, PipeIntoHeadEndsWithStatusZeroWhateverTheTiming) {
    const fs::path image = WriteImage(d88test::BuildDisk(StandardDisk()));
    const std::string script = "\"$0\" \"$1\" | head -n1 >/dev/null; exit ${PIPESTATUS[0]}";
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        d88test::TempDir caseWork;
        const d88test::ProcessResult result = d88test::RunProcess(
            "/bin/bash", {"-c", script, fs::absolute(QUENDARIX_EXE).string(), image.string()},
            caseWork.path());
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        ExpectCompleteOutputsIn(caseWork.path());
    }
}

// The open-failure message where a person reads it: in UTF-8 on a terminal
// whose locale uses UTF-8; the fixed Shift-JIS bytes on any other terminal
// and wherever no person is known to read it, as in a file.
TEST_F(ExtractionTest, OpenFailureMessageIsReadableOnAUtf8Terminal) {
    using Redirect = d88test::ProcessOptions::Redirect;
    const std::string utf8 =
        "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
        "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"
        ".\n";
    struct Case {
        const char* what;
        Redirect mode;
        const char* locale;
        std::string err;
    };
    const Case cases[] = {
        {"a terminal, UTF-8", Redirect::Terminal, "C.UTF-8", utf8},
        {"a terminal, the C locale", Redirect::Terminal, "C", OpenFailure},
        {"a file, UTF-8", Redirect::Capture, "C.UTF-8", OpenFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::ProcessOptions options;
        options.stderrMode = c.mode;
        options.environment = {std::string("LC_ALL=") + c.locale};
        const d88test::ProcessResult result = d88test::RunProcess(
            QUENDARIX_EXE, {(images.path() / "missing.d88").string()}, work.path(), options);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, c.err);
    }
    // The usage line is ASCII and the same everywhere.
    d88test::ProcessOptions terminal;
    terminal.stderrMode = Redirect::Terminal;
    terminal.environment = {"LC_ALL=C.UTF-8"};
    EXPECT_EQ(d88test::RunProcess(QUENDARIX_EXE, {}, work.path(), terminal).err, UsageLine);
}

// /dev/null reads as an empty file: no disk, four zero-filled outputs, each
// reported.
TEST_F(ExtractionTest, NullDeviceAsTheImageReadsAsAnEmptyFile) {
    const d88test::ProcessResult result = Run({"/dev/null"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_NE(result.err.find("OP: read 0 of 10240 bytes; sector C=1 H=0 R=1 N=1 of track 2 is "
                              "missing or short; the rest is zeros"),
              std::string::npos)
        << result.err;
    for (const Stretch& stretch : Stretches) {
        EXPECT_EQ(Output(stretch.name), Zeros(static_cast<std::size_t>(stretch.length)))
            << stretch.name;
    }
}
#endif

// Damaged images: the run ends, every output has its full length, every
// incomplete one is reported, and the image is left as it was.
const Layout HostileLayouts[] = {
    {"64 disks of size 0",
     [] {
         Disk disk = StandardDisk();
         disk.diskSize = 0;
         return d88test::BuildDisk(disk);
     }},
    {"disk size with the top bit set",
     [] {
         Disk disk = StandardDisk();
         disk.diskSize = 0x80000000u;
         return d88test::BuildDisk(disk);
     }},
    {"track entries with the top bit set",
     [] {
         Disk disk = StandardDisk();
         for (int track : {2, 12, 30, 42}) {
             disk.trackEntries[track] = 0xFFFFFF00u;
         }
         return d88test::BuildDisk(disk);
     }},
    {"track entries into the header",
     [] {
         Disk disk = StandardDisk();
         for (int track : {3, 13, 31, 42}) {
             disk.trackEntries[track] = static_cast<std::uint32_t>(track);
         }
         return d88test::BuildDisk(disk);
     }},
    {"65535 empty records before the sectors of track 2",
     [] { return d88test::BuildDisk(PaddedTrack2(65535)); }},
    {"sector counts that disagree",
     [] {
         Disk disk = StandardDisk();
         for (auto& [index, track] : disk.tracks) {
             for (d88test::Sector& sector : track.sectors) {
                 sector.sectorCount = static_cast<std::uint16_t>(1 + (sector.r * 7 + index) % 20);
             }
         }
         return d88test::BuildDisk(disk);
     }},
    {"file cut in the middle of GAME",
     [] {
         Bytes image = d88test::BuildDisk(StandardDisk(0, 14));
         image.resize(image.size() - 2000);
         return image;
     }},
    {"data sizes that run past the end of the file",
     [] {
         Disk disk = StandardDisk(0, 43);
         disk.tracks[42].sectors.back().dataSize = 0xFFFF;
         disk.tracks[42].sectors[4].dataSize = 0xFFFF;
         return d88test::BuildDisk(disk);
     }},
};

TEST_F(ExtractionTest, HostileImagesEndWithFullSizedOutputsAndIntactImage) {
    const std::regex reportLine(
        "(OP|GAME|ED1|ED2): read [0-9]+ of [0-9]+ bytes; sector C=[0-9]+ H=[01] R=[0-9]+ N=1 of "
        "track [0-9]+ (is missing or short; the rest is zeros|holds only [0-9]+ bytes; they "
        "follow, then zeros)");
    for (const Layout& layout : HostileLayouts) {
        SCOPED_TRACE(layout.what);
        const Bytes image = layout.build();
        const fs::path path = WriteImage(image);
        const d88test::ProcessResult result = RunOn(path);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, AllProgress);
        ASSERT_FALSE(result.err.empty());
        std::size_t start = 0;
        while (start < result.err.size()) {
            const std::size_t end = result.err.find(Eol, start);
            ASSERT_NE(end, std::string::npos) << result.err;
            EXPECT_TRUE(std::regex_match(result.err.substr(start, end - start), reportLine))
                << result.err.substr(start, end - start);
            start = end + Eol.size();
        }
        for (const Stretch& stretch : Stretches) {
            EXPECT_EQ(fs::file_size(work.path() / stretch.name),
                      static_cast<std::uintmax_t>(stretch.length))
                << stretch.name;
        }
        EXPECT_EQ(d88test::ReadFile(path), image);
    }
}

#ifdef _WIN32
// The path of a folder through Z:, wine's drive for the Unix root, while the
// tests work on C:: another drive letter for the same folder. Empty when not
// run under wine, which has no such function.
std::string ThroughAnotherDriveLetter(const fs::path& folder) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr) {
        return "";
    }
    char* name = unixFileName(fs::absolute(folder).wstring().c_str());
    if (name == nullptr) {
        return "";
    }
    std::string path = std::string("Z:") + name;
    HeapFree(GetProcessHeap(), 0, name);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}
#endif

// Ways to name, as the image, a file that is also one of the outputs.
struct SameFileCase {
    const char* what;
    const char* output;
    // Puts the image in place and returns the argument that names it.
    std::function<std::string(const fs::path& work, const fs::path& images, const Bytes&)> setUp;
};

std::string PlaceInWork(const fs::path& work, const char* name, const Bytes& image) {
    d88test::WriteFile(work / name, image);
    return name;
}

const SameFileCase SameFileCases[] = {
    {"the same name", "GAME",
     [](const fs::path& w, const fs::path&, const Bytes& b) { return PlaceInWork(w, "GAME", b); }},
    {"a dotted name", "OP",
     [](const fs::path& w, const fs::path&, const Bytes& b) {
         return "./" + PlaceInWork(w, "OP", b);
     }},
    {"an absolute path", "ED1",
     [](const fs::path& w, const fs::path&, const Bytes& b) {
         PlaceInWork(w, "ED1", b);
         return (w / "ED1").string();
     }},
    {"a roundabout path", "ED2",
     [](const fs::path& w, const fs::path&, const Bytes& b) {
         PlaceInWork(w, "ED2", b);
         return "../" + w.filename().string() + "/./ED2";
     }},
    {"a hard link", "ED1",
     [](const fs::path& w, const fs::path& i, const Bytes& b) {
         d88test::WriteFile(i / "image.d88", b);
         fs::create_hard_link(i / "image.d88", w / "ED1");
         return (i / "image.d88").string();
     }},
#ifdef _WIN32
    // File names differ only in letter case on Windows: "game" is "GAME".
    {"another letter case", "GAME",
     [](const fs::path& w, const fs::path&, const Bytes& b) { return PlaceInWork(w, "game", b); }},
    {"another letter case of a stored name", "ED1",
     [](const fs::path& w, const fs::path&, const Bytes& b) {
         PlaceInWork(w, "eD1", b);
         return (w / "Ed1").string();
     }},
    {"another drive letter for the same folder", "GAME",
     [](const fs::path& w, const fs::path&, const Bytes& b) {
         PlaceInWork(w, "GAME", b);
         const std::string folder = ThroughAnotherDriveLetter(w);
         return folder.empty() ? folder : folder + "\\GAME";
     }},
#else
    // Links need privileges on Windows.
    {"an output that links to the image", "OP",
     [](const fs::path& w, const fs::path& i, const Bytes& b) {
         d88test::WriteFile(i / "image.d88", b);
         fs::create_symlink(i / "image.d88", w / "OP");
         return (i / "image.d88").string();
     }},
    {"an image path that links to an output", "GAME",
     [](const fs::path& w, const fs::path& i, const Bytes& b) {
         PlaceInWork(w, "GAME", b);
         fs::create_symlink(w / "GAME", i / "link.d88");
         return (i / "link.d88").string();
     }},
#endif
};

TEST_F(ExtractionTest, ImageThatIsAnOutputIsRefusedAndLeftIntact) {
    const Bytes image = d88test::BuildDisk(StandardDisk());
    for (const SameFileCase& c : SameFileCases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir caseWork;
        d88test::TempDir caseImages;
        const std::string argument = c.setUp(caseWork.path(), caseImages.path(), image);
        if (argument.empty()) {
            std::printf("skipped: %s cannot be set up here\n", c.what);
            continue;
        }
        const std::vector<std::string> before = FilesIn(caseWork.path());
        const d88test::ProcessResult result =
            d88test::RunProcess(QUENDARIX_EXE, {argument}, caseWork.path());
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, Text(std::string(c.output) +
                                   ": the image is this output file; refusing to overwrite it\n"));
        const fs::path stored = FilesIn(caseWork.path()).front();
        EXPECT_EQ(d88test::ReadFile(caseWork.path() / stored), image);
        EXPECT_EQ(FilesIn(caseWork.path()), before);
    }
}

#ifndef _WIN32
TEST_F(ExtractionTest, OutputNamesAreCaseSensitiveWhereFileNamesAre) {
    // "game" is a file of its own here, so the image may be called that.
    const Bytes image = d88test::BuildDisk(StandardDisk());
    d88test::WriteFile(work.path() / "game", image);
    const d88test::ProcessResult result = Run({"game"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    ExpectCompleteOutputs();
    EXPECT_EQ(d88test::ReadFile(work.path() / "game"), image);
}
#endif

TEST_F(ExtractionTest, ImagePathWithJapaneseCharactersOpens) {
    const fs::path image = images.path() / fs::u8path(u8"ゲーム ディスク.d88");
    d88test::WriteFile(image, d88test::BuildDisk(StandardDisk()));
    const d88test::ProcessResult result = RunOn(image);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(result.err, "");
    ExpectCompleteOutputs();
}

TEST_F(ExtractionTest, LineEndAndEndOfFileBytesPassThroughUntouched) {
    // Bytes a text stream would translate: LF, CR, CR LF and Ctrl-Z.
    const Bytes controls = {0x0A, 0x0D, 0x0D, 0x0A, 0x1A, 0x00, 0x1A, 0x0A, 0x0D, 0xFF};
    Disk disk = StandardDisk();
    Bytes expected;
    for (int track : {2, 3, 4}) {
        for (d88test::Sector& sector : disk.tracks[track].sectors) {
            for (std::size_t i = 0; i < sector.data.size(); ++i) {
                sector.data[i] = controls[(i + sector.r) % controls.size()];
            }
        }
    }
    for (int k = 0; k < 40; ++k) {
        const Bytes& data = disk.tracks[2 + k / 16].sectors[static_cast<std::size_t>(k % 16)].data;
        expected.insert(expected.end(), data.begin(), data.end());
    }
    const d88test::ProcessResult result = RunOn(WriteImage(d88test::BuildDisk(disk)));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(Output("OP"), expected);
}

TEST_F(ExtractionTest, ShippedSampleIsTheBuilderSampleAndExtractsCompletely) {
    const fs::path sample = QUENDARIX_SAMPLE;
    ASSERT_EQ(d88test::ReadFile(sample), d88test::SampleImage())
        << "samples/sample.d88 differs from what make_sample writes";
    const d88test::ProcessResult result = RunOn(sample);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(result.err, "");
    const Bytes op = Output("OP");
    ASSERT_EQ(op.size(), 10240u);
    EXPECT_EQ(Bytes(op.begin(), op.begin() + 256), d88test::SampleSectorData(2, 1));
    EXPECT_EQ(Bytes(op.end() - 256, op.end()), d88test::SampleSectorData(4, 8));
}

#ifdef _WIN32
// A GAME that another program holds open without sharing writes is left as
// it was, and the user is told why.
TEST_F(ExtractionTest, OutputHeldOpenByAnotherProgramIsLeftAlone) {
    const Bytes oldGame(100, 'g');
    d88test::WriteFile(work.path() / "GAME", oldGame);
    const HANDLE held = CreateFileW((work.path() / "GAME").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const d88test::ProcessResult result = RunOn(WriteImage(d88test::BuildDisk(StandardDisk())));
    CloseHandle(held);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, Text("GAME: in use by another program; left as it was\n"));
    EXPECT_EQ(Output("GAME"), oldGame);
    EXPECT_EQ(Output("OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(FilesInWork(), OutputNames);
}

// Standard output appended to the image (cmd's >>): nothing is written and
// the image stays as it was.
TEST_F(ExtractionTest, StandardOutputThatIsTheImageRefusesTheRun) {
    const Bytes image = d88test::BuildDisk(StandardDisk());
    const fs::path path = WriteImage(image);
    d88test::ProcessOptions options;
    options.stdoutMode = d88test::ProcessOptions::Redirect::Append;
    options.stdoutPath = path;
    const d88test::ProcessResult result =
        d88test::RunProcess(QUENDARIX_EXE, {path.u8string()}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              Text("quendarix: standard output is the image; refusing to write to it\n"));
    EXPECT_EQ(d88test::ReadFile(path), image);
    EXPECT_TRUE(FilesInWork().empty());
}

// The version and description in the program's Properties, and its manifest.
TEST(WindowsProgram, CarriesTheProjectVersionAndAManifest) {
    const std::wstring program = fs::absolute(QUENDARIX_EXE).wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), QUENDARIX_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), QUENDARIX_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), QUENDARIX_VERSION_PATCH);
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), QUENDARIX_VERSION_MAJOR);
    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars)) {
            return std::wstring();
        }
        return std::wstring(value);
    };
    const std::string version = QUENDARIX_VERSION_STRING;
    EXPECT_EQ(text(L"ProductVersion"), std::wstring(version.begin(), version.end()));
    EXPECT_EQ(text(L"FileVersion"), std::wstring(version.begin(), version.end()));
    EXPECT_EQ(text(L"ProductName"), L"quendarix");
    EXPECT_EQ(text(L"OriginalFilename"), L"quendarix.exe");
    EXPECT_NE(text(L"LegalCopyright").find(L"quendarix authors"), std::wstring::npos);
    EXPECT_FALSE(text(L"FileDescription").empty());

    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr);
    const char* manifest = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    const std::string text8(manifest, SizeofResource(module, resource));
    EXPECT_NE(text8.find("name=\"quendarix\" version=\"" + version + ".0\""), std::string::npos);
    EXPECT_NE(text8.find("asInvoker"), std::string::npos);
    EXPECT_NE(text8.find("<longPathAware"), std::string::npos);
    EXPECT_NE(text8.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
    FreeLibrary(module);
}

TEST_F(ExtractionTest, ImageWithAPathLongerThan260CharactersOpens) {
    fs::path folder = images.path();
    while (folder.wstring().size() < 280) {
        folder /= std::string(40, 'd');
    }
    fs::create_directories(folder);
    const fs::path image = folder / "image.d88";
    d88test::WriteFile(image, d88test::BuildDisk(StandardDisk()));
    ASSERT_GT(image.wstring().size(), 260u);
    const d88test::ProcessResult result = RunOn(image);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    ExpectCompleteOutputs();
}
#endif

}  // namespace

// Runs the built quendarix in a fresh directory and checks what it makes of
// an image: the exact bytes of its outputs, of its standard output and
// standard error, and its exit status, for whole, damaged and hostile
// images and for standard streams that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "extraction_fixture.h"
#include "sample_image.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::Concat;
using d88test::Disk;
using d88test::ExtractionTest;
using d88test::StandardDisk;
using d88test::StandardRun;
using d88test::Zeros;

using d88test::AllProgress;
using d88test::Eol;
using d88test::ExpectCompleteOutputsIn;
using d88test::OpenFailure;
using d88test::OutputNames;
using d88test::Stretch;
using d88test::Stretches;
using d88test::Text;
using d88test::UsageLine;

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
        Text("quendarix: the image does not look like a D88 image: it is too short for a disk "
             "header\n"
             "OP: read 0 of 10240 bytes; sector C=1 H=0 R=1 N=1 of track 2 is missing: the image "
             "holds no disk 0; the rest is zeros\n"
             "GAME: read 0 of 19968 bytes; sector C=6 H=0 R=1 N=1 of track 12 is missing: the "
             "image holds no disk 0; the rest is zeros\n"
             "ED1: read 0 of 6656 bytes; sector C=15 H=0 R=1 N=1 of track 30 is missing: the image "
             "holds no disk 0; the rest is zeros\n"
             "ED2: read 0 of 2816 bytes; sector C=21 H=0 R=1 N=1 of track 42 is missing: the "
             "image holds no disk 0; the rest is zeros\n"));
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
    EXPECT_EQ(
        result.err,
        Text("GAME: read 2560 of 19968 bytes; sector C=6 H=0 R=11 N=1 of track 12 is missing; "
             "the rest is zeros\n"));
    EXPECT_EQ(Output("GAME"), Concat(StandardRun(0, 12, 2560), Zeros(19968 - 2560)));
    EXPECT_EQ(Output("OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(Output("ED1"), StandardRun(0, 30, 6656));
    EXPECT_EQ(Output("ED2"), StandardRun(0, 42, 2816));
}

// A sector stored with fewer bytes than its 256 ends its stretch: the output
// holds the stretch up to it, then the bytes that sector holds, then zeros,
// and the report names it by its position on a second track.
// Track 3's table entry is track 2's: OP stops after track 2 and names the
// first sector of track 3, which the records there do not carry.
TEST_F(ExtractionTest, TrackEntriesThatShareAnOffsetStopTheStretch) {
    Disk disk = StandardDisk();
    const Bytes built = d88test::BuildDisk(disk);
    const std::size_t at = 0x20 + 4 * 2;
    disk.trackEntries[3] = static_cast<std::uint32_t>(
        built[at] | (built[at + 1] << 8) | (built[at + 2] << 16) | (built[at + 3] << 24));
    const d88test::ProcessResult result = RunOn(WriteImage(d88test::BuildDisk(disk)));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, Text("OP: read 4096 of 10240 bytes; sector C=1 H=1 R=1 N=1 of track 3 is "
                               "missing; the rest is zeros\n"));
    EXPECT_EQ(Output("OP"), Concat(StandardRun(0, 2, 4096), Zeros(10240 - 4096)));
    EXPECT_EQ(Output("GAME"), StandardRun(0, 12, 19968));
}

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
        std::uint8_t status;
        const char* err;
    };
    const Case cases[] = {
        {"one data CRC error",
         {{12, 2}},
         0xB0,
         "GAME: sector C=6 H=0 R=3 N=1 of track 12 is recorded with a data CRC error "
         "(status 0xB0); its bytes may be wrong\n"},
        {"three of them",
         {{13, 15}, {12, 2}, {16, 13}},
         0xB0,
         "GAME: sector C=6 H=0 R=3 N=1 of track 12 is recorded with a data CRC error "
         "(status 0xB0); its bytes may be wrong (and 2 more)\n"},
        {"an ID CRC error",
         {{12, 2}},
         0xA0,
         "GAME: sector C=6 H=0 R=3 N=1 of track 12 is recorded with an ID CRC error "
         "(status 0xA0); its bytes may be wrong\n"},
        {"no address mark",
         {{12, 2}},
         0xE0,
         "GAME: sector C=6 H=0 R=3 N=1 of track 12 is recorded with no address mark "
         "(status 0xE0); its bytes may be wrong\n"},
        {"no data mark",
         {{12, 2}},
         0xF0,
         "GAME: sector C=6 H=0 R=3 N=1 of track 12 is recorded with no data mark "
         "(status 0xF0); its bytes may be wrong\n"},
        {"a status without a name",
         {{12, 2}},
         0x77,
         "GAME: sector C=6 H=0 R=3 N=1 of track 12 is recorded with an unknown status "
         "(status 0x77); its bytes may be wrong\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir caseWork;
        Disk disk = StandardDisk();
        d88test::Sector& deleted = disk.tracks[2].sectors[4];
        deleted.status = 0x10;
        deleted.deletedMark = 0x10;
        for (const auto& [track, index] : c.gameFlags) {
            disk.tracks[track].sectors[static_cast<std::size_t>(index)].status = c.status;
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

// A flagged sector in an output that is not written is not named: the
// output's own line says what happened to it.
TEST_F(ExtractionTest, FlaggedSectorOfAnOutputNotWrittenIsNotNamed) {
    Disk disk = StandardDisk();
    disk.tracks[2].sectors[3].status = 0xB0;
    fs::create_directory(work.path() / "OP");
    const d88test::ProcessResult result = RunOn(WriteImage(d88test::BuildDisk(disk)));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, Text("OP: Is a directory\n"));
}

// A header that does not look like a D88 disk's gets one line that says why,
// before the stretches it lacks are reported; the outputs are written.
TEST_F(ExtractionTest, ImplausibleHeaderIsSaidSo) {
    struct Case {
        const char* what;
        std::function<void(Disk&)> change;
        const char* line;
    };
    const Case cases[] = {
        {"size 0", [](Disk& d) { d.diskSize = 0; },
         "quendarix: the image does not look like a D88 image: disk 0: its size field is 0\n"},
        {"track 5 beyond the disk", [](Disk& d) { d.trackEntries[5] = 0x7FFFFFF0u; },
         "quendarix: the image does not look like a D88 image: disk 0: a track table entry points "
         "outside the disk (track 5)\n"},
        {"track 0 inside the header", [](Disk& d) { d.trackEntries[0] = 0x10; },
         "quendarix: the image does not look like a D88 image: disk 0: a track table entry points "
         "into the disk header (track 0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir caseWork;
        Disk disk = StandardDisk();
        c.change(disk);
        const d88test::ProcessResult result = d88test::RunProcess(
            QUENDARIX_EXE, {WriteImage(d88test::BuildDisk(disk)).u8string()}, caseWork.path());
        EXPECT_EQ(result.err.substr(0, Text(c.line).size()), Text(c.line)) << result.err;
        EXPECT_EQ(result.out, AllProgress);
        for (const Stretch& stretch : Stretches) {
            EXPECT_EQ(d88test::ReadFile(caseWork.path() / stretch.name).size(),
                      static_cast<std::size_t>(stretch.length));
        }
    }
}

// A stretch sector that holds no data is said to hold none.
TEST_F(ExtractionTest, SectorWithNoDataIsSaidToHoldNone) {
    Disk disk = StandardDisk();
    disk.tracks[12].sectors[10].data.clear();
    const d88test::ProcessResult result = RunOn(WriteImage(d88test::BuildDisk(disk)));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, Text("GAME: read 2560 of 19968 bytes; sector C=6 H=0 R=11 N=1 of track "
                               "12 holds no data; the rest is zeros\n"));
}

// A folder named like an output is left alone and named, on every platform
// with the same reason.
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
    EXPECT_EQ(incomplete.exitStatus, 2) << incomplete.err;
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
        // Named but not installed: the name decides.
        {"a terminal, a UTF-8 locale not installed", Redirect::Terminal, "xx_XX.UTF-8", utf8},
        {"a terminal, utf8 spelled small", Redirect::Terminal, "xx_XX.utf8@euro", utf8},
        {"a terminal, a Latin-1 locale not installed", Redirect::Terminal, "xx_XX.ISO-8859-1",
         OpenFailure},
        {"a terminal, a locale name with no code set", Redirect::Terminal, "xx_XX", OpenFailure},
        // A long code set's name is cut to what the check holds: no UTF-8.
        {"a terminal, a code set of many letters", Redirect::Terminal,
         "xx_XX.UTF-8-and-more-letters-than-any-name-has", OpenFailure},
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
    // An empty LC_ALL stands for none: LANG names the locale.
    d88test::ProcessOptions byLang;
    byLang.stderrMode = Redirect::Terminal;
    byLang.environment = {"LC_ALL=", "LC_CTYPE=", "LANG=xx_XX.UTF-8"};
    EXPECT_EQ(d88test::RunProcess(QUENDARIX_EXE, {(images.path() / "missing.d88").string()},
                                  work.path(), byLang)
                  .err,
              utf8);
    // The usage line is ASCII and the same everywhere.
    d88test::ProcessOptions terminal;
    terminal.stderrMode = Redirect::Terminal;
    terminal.environment = {"LC_ALL=C.UTF-8"};
    EXPECT_EQ(d88test::RunProcess(QUENDARIX_EXE, {}, work.path(), terminal).err, UsageLine);
}

// Standard input closed (quendarix IMAGE <&-): the image is opened as
// descriptor 0, and the run is a normal one.
TEST_F(ExtractionTest, ClosedStandardInputIsANormalRun) {
    d88test::ProcessOptions options;
    options.closeStdin = true;
    const d88test::ProcessResult result = d88test::RunProcess(
        QUENDARIX_EXE, {WriteImage(d88test::BuildDisk(StandardDisk())).string()}, work.path(),
        options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(result.err, "");
    ExpectCompleteOutputs();
}

// A stack limit of 40 KiB (ulimit -s 40) does not hurt the run.
TEST_F(ExtractionTest, SmallStackLimitRunsInFull) {
    d88test::ProcessOptions options;
    options.stackLimit = 40 * 1024;
    const d88test::ProcessResult result = d88test::RunProcess(
        QUENDARIX_EXE, {WriteImage(d88test::BuildDisk(StandardDisk())).string()}, work.path(),
        options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ExpectCompleteOutputs();
}

// /dev/null reads as an empty file: no disk, four zero-filled outputs, each
// reported.
TEST_F(ExtractionTest, NullDeviceAsTheImageReadsAsAnEmptyFile) {
    const d88test::ProcessResult result = Run({"/dev/null"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_NE(result.err.find("OP: read 0 of 10240 bytes; sector C=1 H=0 R=1 N=1 of track 2 is "
                              "missing: the image holds no disk 0; the rest is zeros"),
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
    // A header that does not look like a D88 disk's is said so in a line of
    // its own; every other line reports a stretch.
    const std::regex reportLine(
        "quendarix: the image does not look like a D88 image: disk 0: [a-z0-9 ()]+|"
        "(OP|GAME|ED1|ED2): read [0-9]+ of [0-9]+ bytes; sector C=[0-9]+ H=[01] R=[0-9]+ N=1 of "
        "track [0-9]+ (is missing(: the track is absent|: the image holds no disk 0)?; the rest "
        "is zeros|holds no data; the rest is zeros|holds only [0-9]+ bytes; they follow, then "
        "zeros|is cut short by the end of the disk or the file; what it holds follows, then "
        "zeros|lies "
        "beyond the end of the disk or the file; the rest is zeros)");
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

}  // namespace

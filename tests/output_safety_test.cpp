// Runs the built quendarix where its names and the image are at risk: paths
// that are not images, links, special files and read-only files at the
// outputs, streams redirected into them, an image that is one of them, and
// writes that fail. Nothing the user holds may be lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "extraction_fixture.h"
#include "reader_fixture.h"
#ifdef __linux__
#include "loop_device.h"
#include "private_mounts.h"
#endif

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::ExtractionTest;
using d88test::StandardDisk;
using d88test::StandardRun;

using d88test::AllProgress;
using d88test::ExpectCompleteOutputsIn;
using d88test::FilesIn;
using d88test::OpenFailure;
using d88test::OutputNames;
using d88test::Stretch;
using d88test::Stretches;
using d88test::Text;

TEST_F(ExtractionTest, ImageThatCannotBeOpenedIsReportedAtOnce) {
    fs::create_directory(images.path() / "folder.d88");
    std::vector<std::string> paths = {(images.path() / "missing.d88").u8string(),
                                      (images.path() / "folder.d88").u8string()};
#ifndef _WIN32
    const fs::path fifo = images.path() / "fifo.d88";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = images.path() / "socket.d88";
    const int listening = d88test::BindSocket(socketPath);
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
    close(d88test::BindSocket(path));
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

// A device node at an output's name is no file to replace: it is left as it
// was and named, and the other outputs are written.
TEST_F(ExtractionTest, DeviceNodeAtAnOutputsNameIsLeftAsItWas) {
    const fs::path image = WriteImage(d88test::BuildDisk(StandardDisk()));
    if (mknod((work.path() / "GAME").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod((work.path() / "ED1").c_str(), S_IFBLK | 0600, makedev(7, 250)) != 0) {
        GTEST_SKIP() << "no device node can be made here (mknod needs root)";
    }
    const d88test::ProcessResult result = RunOn(image);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, d88test::AllProgress);
    EXPECT_EQ(result.err, Text("GAME: it is a device, which an output never replaces; left as it "
                               "was\nED1: it is a device, which an output never replaces; left as "
                               "it was\n"));
    struct stat node;
    ASSERT_EQ(lstat((work.path() / "GAME").c_str(), &node), 0);
    EXPECT_TRUE(S_ISCHR(node.st_mode));
    ASSERT_EQ(lstat((work.path() / "ED1").c_str(), &node), 0);
    EXPECT_TRUE(S_ISBLK(node.st_mode));
    EXPECT_EQ(Output("OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(Output("ED2"), StandardRun(0, 42, 2816));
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
        options.environment = reachable->environment();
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

// --- POSIX: the image behind a stream or a loop device, modes, folders ---

#ifndef _WIN32
using d88test::ProcessOptions;
using d88test::ProcessResult;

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

// Closed standard streams are no image: the run goes on. Progress lines into
// a closed standard output fail and are reported; with standard error closed
// nothing can be said and nothing needs to be.
TEST_F(OutputSafetyTest, ClosedStandardStreamsAreNoImage) {
    ProcessOptions closedOutput;
    closedOutput.closeStdout = true;
    const ProcessResult output = Run(closedOutput);
    EXPECT_EQ(output.exitStatus, 2);
    EXPECT_EQ(output.err, Text("quendarix: standard output: Bad file descriptor\n"));
    ExpectCompleteOutputsIn(work.path());

    const d88test::TempDir other;
    ProcessOptions closedError;
    closedError.closeStderr = true;
    const ProcessResult error =
        d88test::RunProcess(QUENDARIX_EXE, {imagePath.string()}, other.path(), closedError);
    EXPECT_EQ(error.exitStatus, 0);
    EXPECT_EQ(error.out, AllProgress);
    ExpectCompleteOutputsIn(other.path());

    // Both closed: the outputs are written, and the failed progress lines
    // make the status 2.
    const d88test::TempDir both;
    ProcessOptions closedBoth;
    closedBoth.closeStdout = true;
    closedBoth.closeStderr = true;
    const ProcessResult neither =
        d88test::RunProcess(QUENDARIX_EXE, {imagePath.string()}, both.path(), closedBoth);
    EXPECT_EQ(neither.exitStatus, 2);
    ExpectCompleteOutputsIn(both.path());

    // Standard input and output closed: the image takes descriptor 0, a
    // read-only one, which is no output, and nothing doubts it.
    const d88test::TempDir inputToo;
    ProcessOptions closedInput;
    closedInput.closeStdin = true;
    closedInput.closeStdout = true;
    const ProcessResult input =
        d88test::RunProcess(QUENDARIX_EXE, {imagePath.string()}, inputToo.path(), closedInput);
    EXPECT_EQ(input.exitStatus, 2);
    EXPECT_EQ(input.err, Text("quendarix: standard output: Bad file descriptor\n"));
    ExpectCompleteOutputsIn(inputToo.path());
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
// second name is not: writing it would change the other name too. With
// standard input closed, descriptor 0 is the image's, and all goes as ever.
TEST_F(OutputSafetyTest, WritableOutputsInAFolderThatIsNotAreWrittenInPlace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    const d88test::ReachableProgram program(QUENDARIX_EXE, Nobody);
    fs::permissions(images.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(work.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const d88test::TempDir elsewhere;
    for (const bool closeStdin : {false, true}) {
        SCOPED_TRACE(closeStdin ? "standard input closed" : "standard input open");
        for (const char* name : {"OP", "GAME", "ED1", "ED2"}) {
            fs::remove(work.path() / name);
            d88test::WriteFile(work.path() / name, Bytes(30000, 'o'));
            ASSERT_EQ(chown((work.path() / name).c_str(), Nobody, Nobody), 0);
        }
        fs::remove(elsewhere.path() / "other-name");
        fs::create_hard_link(work.path() / "ED2", elsewhere.path() / "other-name");
        ProcessOptions options;
        options.runAs = Nobody;
        options.environment = program.environment();
        options.closeStdin = closeStdin;
        const ProcessResult result =
            d88test::RunProcess(program.path(), {imagePath.string()}, work.path(), options);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, AllProgress);
        EXPECT_EQ(result.err,
                  Text("ED2: cannot create a temporary file here: Permission denied\n"));
        EXPECT_EQ(d88test::ReadFile(work.path() / "OP"), StandardRun(0, 2, 10240));
        EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), StandardRun(0, 12, 19968));
        EXPECT_EQ(d88test::ReadFile(work.path() / "ED1"), StandardRun(0, 30, 6656));
        EXPECT_EQ(d88test::ReadFile(work.path() / "ED2"), Bytes(30000, 'o'));
        EXPECT_EQ(FilesIn(work.path()), OutputNames);
    }
}

#ifdef __linux__
using d88test::LoopDevice;

// A loop device whose backing file is GAME, given as the image: GAME is the
// image, and nothing is written.
TEST_F(OutputSafetyTest, LoopDeviceOverAnOutputIsTheImage) {
    d88test::WriteFile(work.path() / "GAME", image);
    const LoopDevice loop(work.path() / "GAME");
    if (loop.path.empty()) {
        GTEST_SKIP() << loop.reason;
    }
    const ProcessResult result = d88test::RunProcess(QUENDARIX_EXE, {loop.path}, work.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, Text("GAME: the image is this output file; refusing to overwrite it\n"));
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), image);
    EXPECT_EQ(FilesIn(work.path()), std::vector<std::string>{"GAME"});
}

// Standard output that is the image's loop device writes to the image: it is
// refused as the file itself would be.
TEST_F(OutputSafetyTest, StandardOutputOnTheImagesLoopDeviceIsRefused) {
    const LoopDevice loop(imagePath);
    if (loop.path.empty()) {
        GTEST_SKIP() << loop.reason;
    }
    ProcessOptions options;
    options.stdoutMode = ProcessOptions::Redirect::ReadWrite;
    options.stdoutPath = loop.path;
    const ProcessResult result =
        d88test::RunProcess(QUENDARIX_EXE, {loop.path}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              Text("quendarix: standard output is the image; refusing to write to it\n"));
    EXPECT_EQ(d88test::ReadFile(imagePath), image);
    EXPECT_TRUE(FilesIn(work.path()).empty());
}

// A standard stream on a block device is judged by what the device is or
// shows, not by its device number alone: a loop device over the image, one
// over the image opened as another loop device, and one over a copy of the
// image's bytes are refused (standard error too, silently, on a damaged
// image that has words for it); one over another file is written to.
TEST_F(OutputSafetyTest, StreamOnABlockDeviceIsJudgedByWhatItShows) {
    const Bytes damaged(image.begin(), image.begin() + 2000);
    const fs::path damagedPath = images.path() / "damaged.d88";
    const fs::path copyPath = images.path() / "copy.d88";
    const fs::path otherPath = images.path() / "other.d88";
    d88test::WriteFile(damagedPath, damaged);
    d88test::WriteFile(copyPath, image);
    const Bytes other(8192, 0x55);
    d88test::WriteFile(otherPath, other);
    const LoopDevice imageLoop(imagePath);
    const LoopDevice secondLoop(imagePath);
    const LoopDevice damagedLoop(damagedPath);
    const LoopDevice copyLoop(copyPath);
    const LoopDevice otherLoop(otherPath);
    if (imageLoop.path.empty() || secondLoop.path.empty() || damagedLoop.path.empty() ||
        copyLoop.path.empty() || otherLoop.path.empty()) {
        GTEST_SKIP() << imageLoop.reason;
    }
    const std::string isImage =
        Text("quendarix: standard output is the image; refusing to write to it\n");
    struct Case {
        const char* what;
        std::string imageArgument;
        const LoopDevice& stream;
        bool onError;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"> loop of the image", imagePath.string(), imageLoop, false, 1, isImage},
        {"image as a loop device, > another loop of it", imageLoop.path, secondLoop, false, 1,
         isImage},
        {"2> loop of a damaged image", damagedPath.string(), damagedLoop, true, 1, ""},
        {"> loop of a copy", imagePath.string(), copyLoop, false, 1,
         Text("quendarix: standard output holds exactly the image's bytes (it may be the image "
              "seen through another path); refusing to write to it\n")},
        {"> loop of another file", imagePath.string(), otherLoop, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const d88test::TempDir out;
        ProcessOptions options;
        (c.onError ? options.stderrMode : options.stdoutMode) = ProcessOptions::Redirect::Truncate;
        (c.onError ? options.stderrPath : options.stdoutPath) = c.stream.path;
        const ProcessResult result =
            d88test::RunProcess(QUENDARIX_EXE, {c.imageArgument}, out.path(), options);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(c.onError ? result.out : result.err, c.err);
        EXPECT_EQ(FilesIn(out.path()).size(), c.status == 0 ? 4u : 0u);
    }
    EXPECT_EQ(d88test::ReadFile(imagePath), image);
    EXPECT_EQ(d88test::ReadFile(damagedPath), damaged);
    EXPECT_EQ(d88test::ReadFile(copyPath), image);
    const std::string lines = "OP\nGAME\nED1\nED2\n";
    Bytes written = other;
    std::copy(lines.begin(), lines.end(), written.begin());
    // Read through the device: its cache reaches the file only when it is
    // last closed.
    EXPECT_EQ(d88test::ReadFile(otherLoop.path), written);
}

// Standard output on the block device whose file system stores the image
// would write over that file system: refused, and the file system (and the
// image in it) stays as it was.
TEST_F(OutputSafetyTest, StandardOutputOnTheDeviceThatStoresTheImageIsRefused) {
    const fs::path volume = images.path() / "volume.ext2";
    d88test::WriteFile(volume, Bytes(4 << 20, 0));
    if (!d88test::Shell("command -v mkfs.ext2") ||
        !d88test::Shell("mkfs.ext2 -q -F " + volume.string())) {
        GTEST_SKIP() << "mkfs.ext2 is not available here";
    }
    const LoopDevice loop(volume);
    if (loop.path.empty()) {
        GTEST_SKIP() << loop.reason;
    }
    const fs::path mounted = images.path() / "mounted";
    fs::create_directory(mounted);
    const d88test::KernelMount mount(loop.path.c_str(), mounted, "ext2", 0, nullptr);
    if (!mount.mounted) {
        GTEST_SKIP() << mount.reason;
    }
    const fs::path stored = mounted / "image.d88";
    d88test::WriteFile(stored, image);
    ProcessOptions options;
    options.stdoutMode = ProcessOptions::Redirect::Truncate;
    options.stdoutPath = loop.path;
    const ProcessResult result =
        d88test::RunProcess(QUENDARIX_EXE, {stored.string()}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, Text("quendarix: standard output is the device that stores the image; "
                               "refusing to write to it\n"));
    // The progress lines would have gone to the device's first bytes, which
    // ext2 leaves unused, as zeros.
    Bytes start = d88test::ReadFile(loop.path);
    start.resize(1024);
    EXPECT_EQ(start, Bytes(1024, 0));
    EXPECT_EQ(d88test::ReadFile(stored), image);
    EXPECT_TRUE(FilesIn(work.path()).empty());
}

// A block device node named GAME that is the image's own loop device is the
// image: a device node is named by the device it opens.
TEST_F(OutputSafetyTest, DeviceNodeOfTheImagesLoopDeviceIsTheImage) {
    const LoopDevice loop(imagePath);
    if (loop.path.empty()) {
        GTEST_SKIP() << loop.reason;
    }
    struct stat device;
    ASSERT_EQ(stat(loop.path.c_str(), &device), 0);
    if (mknod((work.path() / "GAME").c_str(), S_IFBLK | 0600, device.st_rdev) != 0) {
        GTEST_SKIP() << "no device node can be made here (mknod needs root)";
    }
    const ProcessResult result = d88test::RunProcess(QUENDARIX_EXE, {loop.path}, work.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, Text("GAME: the image is this output file; refusing to overwrite it\n"));
    struct stat node;
    ASSERT_EQ(lstat((work.path() / "GAME").c_str(), &node), 0);
    EXPECT_TRUE(S_ISBLK(node.st_mode));
    EXPECT_EQ(d88test::ReadFile(imagePath), image);
}
#endif
#endif

}  // namespace

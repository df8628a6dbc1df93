// Faults injected into the system calls of a normal run with strace, one
// fault per run, at every call from the image's open on. The calls come from
// a baseline trace of the same run, so the suite follows the code. Every run
// must keep the rules a trustworthy tool keeps: it ends by itself with status
// 0, 1 or 2, leaves the image as it was and no file but the four outputs,
// each output either its earlier file or its exact new one; status 0 only
// with four exact outputs and four progress lines, status 1 with no output
// touched, status 2 naming every output that is not exact; and standard error
// gives the fault's reason (an interrupted call is retried and must leave no
// trace at all; a fault that makes the image fail to open gives the fixed
// open-failure message).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "d88_image_builder.h"
#include "extraction_fixture.h"
#include "process_runner.h"
#include "tool_expectations.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::ProcessResult;
using d88test::StandardRun;

using d88test::AllProgress;
using d88test::FilesIn;
using d88test::OpenFailure;
using d88test::OutputNames;
using d88test::Stretch;
using d88test::Stretches;

// The earlier file of each output, there before every run.
Bytes OldOutput(const Stretch& stretch) {
    return Bytes(100, static_cast<std::uint8_t>(stretch.name[0] + stretch.length % 7));
}

// One system call of the baseline trace.
struct Call {
    std::string name;
    std::string line;
    // Which call of that name it is, counted from 1 over the whole run: what
    // strace's inject=...:when= counts.
    int occurrence;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The calls of a trace that strace writes without -f: "name(arguments) = result".
std::vector<Call> ParseTrace(const std::string& trace) {
    std::vector<Call> calls;
    std::vector<std::pair<std::string, int>> counts;
    for (const std::string& line : Lines(trace)) {
        const std::size_t paren = line.find('(');
        if (paren == std::string::npos || paren == 0 || line[0] == '+' || line[0] == '-') {
            continue;
        }
        const std::string name = line.substr(0, paren);
        int occurrence = 1;
        bool counted = false;
        for (auto& [known, count] : counts) {
            if (known == name) {
                occurrence = ++count;
                counted = true;
            }
        }
        if (!counted) {
            counts.emplace_back(name, 1);
        }
        calls.push_back({name, line, occurrence});
    }
    return calls;
}

bool IsRead(const std::string& name) {
    return name == "read" || name == "pread64" || name == "readv" || name == "preadv";
}
bool IsWrite(const std::string& name) {
    return name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev";
}
bool IsOpen(const std::string& name) {
    return name == "open" || name == "openat" || name == "openat2";
}

// The errors a call can really return, with EIO for every call but brk:
// the kernel's brk returns no error (a break that cannot move stays where it
// was), and the C library would take an injected one for the new break.
std::vector<int> ErrorsOf(const std::string& name) {
    if (name == "brk") {
        return {};
    }
    std::vector<int> errors = {EIO};
    if (IsRead(name) || IsWrite(name)) {
        errors.push_back(EINTR);
    }
    if (IsWrite(name)) {
        errors.insert(errors.end(), {ENOSPC, EFBIG});
    }
    if (IsOpen(name)) {
        errors.insert(errors.end(), {EACCES, EMFILE});
    }
    return errors;
}

// Calls whose failure the program gets round without losing anything, so
// that a run may end with status 0 and say nothing: a read (one past disk
// 0's end, or a read ahead that a narrower read made good), a probe of what
// the system offers (the folder's flags among them: where they cannot be
// read, a folder that refuses the exchange still says so), and the
// temporary file in a folder that refuses it when the output itself can be
// written; a look at what the new file already holds (fgetxattr: what it
// cannot tell is set, or removed, all the same); and the C library's own
// seed for its allocator (getrandom without blocking), which it does
// without.
bool CanDoWithout(const Call& call, int error) {
    return IsRead(call.name) || call.name == "access" || call.name == "statx" ||
           call.name == "fgetxattr" ||
           (call.name == "getrandom" && call.line.find("GRND_NONBLOCK") != std::string::npos) ||
           (IsOpen(call.name) && call.line.find("O_TMPFILE") != std::string::npos &&
            error == EACCES);
}

const char* ErrnoName(int error) {
    switch (error) {
        case EIO:
            return "EIO";
        case EINTR:
            return "EINTR";
        case ENOSPC:
            return "ENOSPC";
        case EFBIG:
            return "EFBIG";
        case EACCES:
            return "EACCES";
        case EMFILE:
            return "EMFILE";
    }
    return "?";
}

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(QUENDARIX_STRACE).empty()) {
            if (const char* required = std::getenv("QUENDARIX_REQUIRE_ALL");
                required != nullptr && std::string(required) == "1") {
                FAIL() << "the fault suite needs strace";
            }
            GTEST_SKIP() << "strace is not installed";
        }
        imagePath = images.path() / "image.d88";
        image = d88test::BuildDisk(d88test::StandardDisk());
        d88test::WriteFile(imagePath, image);
        baseline = ParseTrace(Trace());
        for (std::size_t i = 0; i < baseline.size(); ++i) {
            if (IsOpen(baseline[i].name) &&
                baseline[i].line.find("\"" + imagePath.string() + "\"") != std::string::npos) {
                imageOpen = i;
                break;
            }
        }
        ASSERT_LT(imageOpen, baseline.size()) << "the image's open is not in the trace";
    }

    // A fresh working directory holding the earlier file of every output.
    void Prepare(const fs::path& work) {
        for (const Stretch& stretch : Stretches) {
            d88test::WriteFile(work / stretch.name, OldOutput(stretch));
        }
    }

    ProcessResult RunTraced(const fs::path& work, const std::vector<std::string>& straceOptions) {
        std::vector<std::string> arguments = straceOptions;
        arguments.insert(arguments.end(), {"--", QUENDARIX_EXE, imagePath.string()});
        d88test::ProcessOptions options;
        options.timeoutSeconds = 30;
        return d88test::RunProcess(QUENDARIX_STRACE, arguments, work, options);
    }

    // The trace of a normal run.
    std::string Trace() {
        d88test::TempDir work;
        Prepare(work.path());
        const fs::path trace = images.path() / "trace.txt";
        const ProcessResult result = RunTraced(work.path(), {"-s", "4096", "-o", trace.string()});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const Bytes bytes = d88test::ReadFile(trace);
        return std::string(bytes.begin(), bytes.end());
    }

    // Runs with `what` (error=ERRNO or signal=SIG) injected into the call,
    // and into the `times` - 1 calls of its name that follow it.
    ProcessResult Inject(const fs::path& work, const Call& call, const std::string& what,
                         int times = 1) {
        std::string when = std::to_string(call.occurrence);
        if (times > 1) {
            when += ".." + std::to_string(call.occurrence + times - 1);
        }
        return RunTraced(work, {"-o", "/dev/null", "-e", "trace=" + call.name, "-e",
                                "inject=" + call.name + ":" + what + ":when=" + when});
    }

    // The index in the baseline of GAME's exchange of names, the one that
    // puts it in place after its progress line.
    std::size_t GamesExchange() const {
        return Find(FindLine(imageOpen, "write", "GAME\\n"), [](const Call& call) {
            return call.name == "renameat2" &&
                   call.line.find("RENAME_EXCHANGE") != std::string::npos;
        });
    }

    // The index in the baseline of the first call after `after` that
    // satisfies `match`.
    std::size_t Find(std::size_t after, const std::function<bool(const Call&)>& match) const {
        for (std::size_t i = after; i < baseline.size(); ++i) {
            if (match(baseline[i])) {
                return i;
            }
        }
        ADD_FAILURE() << "no such call in the baseline";
        return baseline.size() - 1;
    }
    std::size_t FindLine(std::size_t after, const std::string& name,
                         const std::string& text) const {
        return Find(after, [&](const Call& call) {
            return call.name == name && call.line.find(text) != std::string::npos;
        });
    }

    d88test::TempDir images;
    fs::path imagePath;
    Bytes image;
    std::vector<Call> baseline;
    std::size_t imageOpen = static_cast<std::size_t>(-1);
};

// Replacing outputs that already have the owner, mode and access list a new
// file gets sets none of them: no call that would change nothing is made.
TEST_F(FaultTest, ReplacingOnesOwnOutputsSetsNothingAlreadySet) {
    for (const Call& call : baseline) {
        for (const char* setter : {"fchown", "fchmod", "fremovexattr", "fsetxattr"}) {
            EXPECT_NE(call.name, setter) << call.line;
        }
    }
}

TEST_F(FaultTest, EveryInjectedFaultKeepsTheRules) {
    // Open ends where the outputs are first looked at.
    const std::size_t openEnd = FindLine(imageOpen, "newfstatat", "\"OP\"");
    // From the program's own set-up on: the signal handlers come first.
    const std::size_t setUp = Find(0, [](const Call& call) { return call.name == "rt_sigaction"; });
    int runs = 0;
    for (std::size_t i = setUp; i < baseline.size(); ++i) {
        const Call& call = baseline[i];
        if (call.name == "exit_group") {
            continue;
        }
        for (int error : ErrorsOf(call.name)) {
            SCOPED_TRACE(call.line.substr(0, 100) + " (call " + std::to_string(call.occurrence) +
                         " of its name) <- " + ErrnoName(error));
            ++runs;
            d88test::TempDir work;
            Prepare(work.path());
            const ProcessResult result =
                Inject(work.path(), call, std::string("error=") + ErrnoName(error));
            ASSERT_FALSE(result.timedOut);
            ASSERT_TRUE(result.exitStatus >= 0 && result.exitStatus <= 2)
                << "status " << result.exitStatus << "\n"
                << result.err;
            EXPECT_EQ(d88test::ReadFile(imagePath), image);
            // No other file, but an earlier output that could not be removed
            // and is named where it stays.
            for (const std::string& file : FilesIn(work.path())) {
                EXPECT_TRUE(std::find(OutputNames.begin(), OutputNames.end(), file) !=
                                OutputNames.end() ||
                            result.err.find("stays as " + file + ": ") != std::string::npos)
                    << file << " is left behind";
            }

            bool allExact = true;
            for (const Stretch& stretch : Stretches) {
                const Bytes output = d88test::ReadFile(work.path() / stretch.name);
                const bool exact = output == StandardRun(0, stretch.track, stretch.length);
                const bool named =
                    result.err.find(std::string(stretch.name) + ": ") != std::string::npos;
                // An output is its earlier file, its exact stretch, or a
                // stretch read short, written at full length and reported.
                EXPECT_TRUE(exact || output == OldOutput(stretch) ||
                            (named && output.size() == static_cast<std::size_t>(stretch.length)))
                    << stretch.name << " is not its earlier file, exact, or a reported stretch";
                allExact = allExact && exact;
                if (result.exitStatus == 1) {
                    EXPECT_EQ(output, OldOutput(stretch)) << stretch.name;
                }
                if (result.exitStatus == 2 && !exact) {
                    EXPECT_TRUE(named) << stretch.name << " is not exact and not named:\n"
                                       << result.err;
                }
            }
            if (result.exitStatus == 0) {
                EXPECT_TRUE(allExact);
                EXPECT_EQ(result.out, AllProgress);
            }
            if (error == EINTR) {
                EXPECT_EQ(result.exitStatus, 0) << "an interrupted call is retried\n" << result.err;
                EXPECT_EQ(result.err, "");
            } else if (call.line.rfind(call.name + "(2, ", 0) == 0) {
                // Standard error that cannot be told from the image gets no
                // message: it might be the image.
                EXPECT_EQ(result.exitStatus, 1);
                EXPECT_EQ(result.err, "");
            } else if (i < imageOpen) {
                // Before the image is opened: nothing is written, and why.
                EXPECT_EQ(result.exitStatus, 1);
                EXPECT_NE(result.err.find("quendarix: cannot handle interrupts: "),
                          std::string::npos)
                    << result.err;
            } else if (result.err == OpenFailure) {
                EXPECT_LT(i, openEnd) << "only a fault in the image's open may fail to open it";
                EXPECT_EQ(result.exitStatus, 1);
            } else if (CanDoWithout(call, error) && result.exitStatus == 0 && result.err.empty()) {
                EXPECT_TRUE(allExact);
            } else {
                EXPECT_NE(result.err.find(std::strerror(error)), std::string::npos)
                    << "the fault's reason is not given (status " << result.exitStatus << "):\n"
                    << result.err;
            }
        }
    }
    std::printf("%d fault runs over %zu calls\n", runs, baseline.size() - imageOpen);
    // The loop covered the whole run: the trace holds, after the image's
    // open, each output's progress line and the call that puts it in place.
    for (const Stretch& stretch : Stretches) {
        SCOPED_TRACE(stretch.name);
        const std::size_t progress =
            FindLine(imageOpen, "write", "\"" + std::string(stretch.name) + "\\n\"");
        FindLine(progress, "renameat2", "\"" + std::string(stretch.name) + "\"");
    }
}

// A read error names its cause and where it struck: while selecting the disk
// every stretch reports it; inside a run, the stretch of that run. A block
// that fails is read again for just the bytes needed, so a run fails only
// when that read fails too; once, it costs nothing.
TEST_F(FaultTest, ReadErrorsAreNamedWithTheSystemsReason) {
    const std::size_t selectRead = Find(FindLine(imageOpen, "newfstatat", "\"ED2\""),
                                        [](const Call& call) { return call.name == "pread64"; });
    const std::size_t gameRead = Find(FindLine(imageOpen, "renameat2", "\"OP\""),
                                      [](const Call& call) { return call.name == "pread64"; });
    struct Case {
        const char* what;
        std::size_t call;
        int times;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"selecting disk 0", selectRead, 1, 2,
         "OP: read 0 of 10240 bytes; reading sector C=1 H=0 R=1 N=1 of track 2 failed: "
         "Input/output error; what could be read of it follows, then zeros\n"
         "GAME: read 0 of 19968 bytes; reading sector C=6 H=0 R=1 N=1 of track 12 failed: "
         "Input/output error; what could be read of it follows, then zeros\n"
         "ED1: read 0 of 6656 bytes; reading sector C=15 H=0 R=1 N=1 of track 30 failed: "
         "Input/output error; what could be read of it follows, then zeros\n"
         "ED2: read 0 of 2816 bytes; reading sector C=21 H=0 R=1 N=1 of track 42 failed: "
         "Input/output error; what could be read of it follows, then zeros\n"},
        {"the run of GAME, its block and the bytes needed", gameRead, 2, 2,
         "GAME: read 0 of 19968 bytes; reading sector C=6 H=0 R=1 N=1 of track 12 failed: "
         "Input/output error; what could be read of it follows, then zeros\n"},
        {"the run of GAME, its block alone", gameRead, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir work;
        const ProcessResult result = Inject(work.path(), baseline[c.call], "error=EIO", c.times);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.out, AllProgress);
        EXPECT_EQ(result.err, c.err);
        if (c.status == 0) {
            d88test::ExpectCompleteOutputsIn(work.path());
        }
    }
}

// A read error on the image's first header fails the open: the open-failure
// message, status 1, every earlier output as it was.
TEST_F(FaultTest, ReadErrorOnTheFirstHeaderFailsTheOpen) {
    const std::size_t first =
        Find(imageOpen, [](const Call& call) { return call.name == "pread64"; });
    d88test::TempDir work;
    Prepare(work.path());
    const ProcessResult result = Inject(work.path(), baseline[first], "error=EIO");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, OpenFailure);
    EXPECT_EQ(result.out, "");
    for (const Stretch& stretch : Stretches) {
        EXPECT_EQ(d88test::ReadFile(work.path() / stretch.name), OldOutput(stretch))
            << stretch.name;
    }
}

// A file system that refuses unnamed files (O_TMPFILE) and the flags of
// renameat2: every output goes through a mkstemp file and a rename after a
// last look. The outputs are exact, a replaced file keeps its mode, a new
// one gets the default, and nothing is left.
TEST_F(FaultTest, FallbacksWhereTheFileSystemRefusesTheNewCalls) {
    const std::size_t unnamed = FindLine(imageOpen, "openat", "O_TMPFILE");
    d88test::TempDir work;
    d88test::WriteFile(work.path() / "GAME", Bytes(10, 'g'));
    fs::permissions(work.path() / "GAME", fs::perms::owner_read | fs::perms::owner_write);
    const ProcessResult result = RunTraced(
        work.path(),
        {"-o", "/dev/null", "-e", "trace=openat,renameat2", "-e",
         // Each output's O_TMPFILE open; mkstemp's opens lie between them.
         "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(baseline[unnamed].occurrence) +
             ".." + std::to_string(baseline[unnamed].occurrence + 6) + "+2",
         "-e", "inject=renameat2:error=EINVAL:when=1+"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(FilesIn(work.path()), OutputNames);
    d88test::ExpectCompleteOutputsIn(work.path());
    EXPECT_EQ(fs::status(work.path() / "GAME").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(work.path() / "OP").permissions()), 0666 & ~mask);
}

// The same fallback with standard input open on a file of the user's: the
// temporary files are made by mkstemp, and nothing touches descriptor 0.
TEST_F(FaultTest, FallbackLeavesWhatStandardInputHoldsAlone) {
    const std::size_t unnamed = FindLine(imageOpen, "openat", "O_TMPFILE");
    d88test::TempDir work;
    Prepare(work.path());
    const fs::path victim = images.path() / "victim.txt";
    d88test::WriteFile(victim, Bytes(12, 'v'));
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    d88test::ProcessOptions options;
    options.timeoutSeconds = 30;
    options.stdinPath = victim;
    const ProcessResult result = d88test::RunProcess(
        QUENDARIX_STRACE,
        {"-o", "/dev/null", "-e", "trace=openat", "-e",
         "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(baseline[unnamed].occurrence) +
             ".." + std::to_string(baseline[unnamed].occurrence + 6) + "+2",
         "--", QUENDARIX_EXE, imagePath.string()},
        work.path(), options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    d88test::ExpectCompleteOutputsIn(work.path());
    EXPECT_EQ(d88test::ReadFile(victim), Bytes(12, 'v'));
    EXPECT_EQ(fs::status(victim).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Outputs of the image's size that differ from it in their last byte only
// are read in full once each: the look after the exchange finds each one
// unchanged and does not read it again.
TEST_F(FaultTest, SameSizeOutputsAreComparedOnce) {
    d88test::TempDir work;
    Bytes nearCopy = image;
    nearCopy.back() ^= 0xFF;
    for (const Stretch& stretch : Stretches) {
        d88test::WriteFile(work.path() / stretch.name, nearCopy);
    }
    const fs::path trace = images.path() / "reads.txt";
    const ProcessResult result = RunTraced(
        work.path(), {"-o", trace.string(), "-e", "trace=openat,pread64", "-e", "signal=none"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    d88test::ExpectCompleteOutputsIn(work.path());
    const Bytes bytes = d88test::ReadFile(trace);
    std::string imageDescriptor;
    long long outputBytes = 0;
    for (const Call& call : ParseTrace(std::string(bytes.begin(), bytes.end()))) {
        const std::size_t equals = call.line.rfind("= ");
        if (equals == std::string::npos) {
            continue;
        }
        const std::string returned = call.line.substr(equals + 2);
        if (call.name == "openat" && call.line.find(imagePath.string()) != std::string::npos) {
            imageDescriptor = returned.substr(0, returned.find(' '));
        } else if (call.name == "pread64" && !imageDescriptor.empty() &&
                   call.line.rfind("pread64(" + imageDescriptor + ",", 0) != 0) {
            outputBytes += std::stoll(returned);
        }
    }
    EXPECT_FALSE(imageDescriptor.empty());
    EXPECT_EQ(outputBytes, 4 * static_cast<long long>(image.size()));
}

// Outputs that do not exist yet are linked straight to their names: no
// temporary name ever appears, so even SIGKILL can leave none, and nothing
// is renamed.
TEST_F(FaultTest, NewOutputsNeverHaveATemporaryName) {
    d88test::TempDir work;
    const fs::path trace = images.path() / "links.txt";
    const ProcessResult result = RunTraced(
        work.path(), {"-s", "256", "-o", trace.string(), "-e", "trace=linkat,renameat2,rename"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    d88test::ExpectCompleteOutputsIn(work.path());
    const Bytes bytes = d88test::ReadFile(trace);
    const std::vector<Call> calls = ParseTrace(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> targets;
    for (const Call& call : calls) {
        EXPECT_EQ(call.name, "linkat") << call.line;
        const std::size_t end = call.line.rfind('"');
        const std::size_t start = call.line.rfind('"', end - 1);
        targets.push_back(call.line.substr(start + 1, end - start - 1));
    }
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, OutputNames);
}

// An interrupted write is tried again, up to 99 times in a row: GAME is
// written. A 100th interruption in a row is a failure: GAME is named and
// keeps its earlier file.
TEST_F(FaultTest, InterruptedWritesAreRetriedABoundedNumberOfTimes) {
    const Call& game = baseline[FindLine(imageOpen, "write", "19968) = 19968")];
    for (int times : {99, 100}) {
        SCOPED_TRACE(times);
        d88test::TempDir work;
        Prepare(work.path());
        const ProcessResult result = Inject(work.path(), game, "error=EINTR", times);
        if (times == 99) {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.err, "");
            d88test::ExpectCompleteOutputsIn(work.path());
        } else {
            EXPECT_EQ(result.exitStatus, 2);
            EXPECT_EQ(result.err, "GAME: Interrupted system call\n");
            EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), OldOutput(Stretches[1]));
        }
    }
}

// The earlier OP cannot be removed after the exchange (EBUSY): the new OP is
// in place, the earlier one stays under the named temporary name, whole.
TEST_F(FaultTest, EarlierFileThatCannotBeRemovedIsKeptAndNamed) {
    const Call& unlink = baseline[FindLine(imageOpen, "unlink", ".quendarix-OP-")];
    d88test::TempDir work;
    Prepare(work.path());
    const ProcessResult result = Inject(work.path(), unlink, "error=EBUSY");
    EXPECT_EQ(result.exitStatus, 2);
    const std::string prefix = "OP: the earlier file could not be removed and stays as ";
    ASSERT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
    const std::size_t end = result.err.find(": Device or resource busy\n");
    ASSERT_NE(end, std::string::npos) << result.err;
    const std::string kept = result.err.substr(prefix.size(), end - prefix.size());
    EXPECT_EQ(d88test::ReadFile(work.path() / kept), OldOutput(Stretches[0]));
    EXPECT_EQ(d88test::ReadFile(work.path() / "OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one message";
}

// In a folder that takes nothing new (chattr +i) the outputs are written in
// place. A failure after GAME's bytes went out (its ftruncate) says that its
// earlier contents are lost; SIGTERM during its write waits for the write,
// so that GAME is whole when the run ends by the signal.
TEST_F(FaultTest, WriteInPlaceUnderFaults) {
    const Call& gameWrite = baseline[FindLine(imageOpen, "write", "19968) = 19968")];
    for (const char* fault : {"ftruncate", "signal"}) {
        SCOPED_TRACE(fault);
        d88test::TempDir work;
        Prepare(work.path());
        if (geteuid() != 0 || std::system(("chattr +i " + work.path().string()).c_str()) != 0) {
            GTEST_SKIP() << "chattr +i needs root and a file system that has it";
        }
        const bool truncate = std::string(fault) == "ftruncate";
        const ProcessResult result =
            truncate ? RunTraced(work.path(), {"-o", "/dev/null", "-e", "trace=ftruncate", "-e",
                                               "inject=ftruncate:error=EIO:when=2"})
                     : Inject(work.path(), gameWrite, "signal=SIGTERM");
        ASSERT_EQ(std::system(("chattr -i " + work.path().string()).c_str()), 0);
        if (truncate) {
            EXPECT_EQ(result.exitStatus, 2);
            EXPECT_EQ(result.err,
                      "GAME: written in place and left incomplete: Input/output error; its "
                      "earlier contents are lost\n");
            EXPECT_EQ(d88test::ReadFile(work.path() / "ED2"), StandardRun(0, 42, 2816));
        } else {
            EXPECT_EQ(result.signal, 15) << result.err;
            EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), StandardRun(0, 12, 19968));
            EXPECT_EQ(d88test::ReadFile(work.path() / "ED1"), OldOutput(Stretches[2]));
        }
        EXPECT_EQ(d88test::ReadFile(work.path() / "OP"), StandardRun(0, 2, 10240));
        EXPECT_EQ(FilesIn(work.path()), OutputNames);
    }
}

// A signal that another process sends while OP's temporary name is being
// made waits for it, and then removes it: SIGFPE and SIGSYS too, which a
// fault of the program itself would raise, and a real-time signal.
TEST_F(FaultTest, SignalsWhileANameIsMadeLeaveNothing) {
    const Call& link = baseline[FindLine(imageOpen, "linkat", ".quendarix-OP-")];
    for (const char* signal : {"SIGFPE", "SIGSYS", "SIGRTMAX"}) {
        SCOPED_TRACE(signal);
        d88test::TempDir work;
        Prepare(work.path());
        const ProcessResult result = Inject(work.path(), link, std::string("signal=") + signal);
        EXPECT_NE(result.exitStatus, 0);
        EXPECT_EQ(FilesIn(work.path()), OutputNames);
        EXPECT_EQ(d88test::ReadFile(work.path() / "OP"), OldOutput(Stretches[0]));
        if (std::string(signal) == "SIGFPE") {
            EXPECT_EQ(result.signal, SIGFPE);
        }
    }
}

// SIGTERM during GAME's write, and the system refuses to raise it again
// (tgkill EPERM): the run still ends with the signal's status, 143, and
// leaves no temporary file.
TEST_F(FaultTest, SignalThatCannotBeRaisedAgainStillEndsTheRun) {
    const Call& gameWrite = baseline[FindLine(imageOpen, "write", "19968) = 19968")];
    d88test::TempDir work;
    Prepare(work.path());
    const ProcessResult result = RunTraced(
        work.path(), {"-o", "/dev/null", "-e", "trace=write,tgkill", "-e",
                      "inject=write:signal=SIGTERM:when=" + std::to_string(gameWrite.occurrence),
                      "-e", "inject=tgkill:error=EPERM"});
    EXPECT_TRUE(result.exitStatus == 143 || result.signal == SIGTERM)
        << "status " << result.exitStatus << ", signal " << result.signal;
    EXPECT_EQ(FilesIn(work.path()), OutputNames);
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), OldOutput(Stretches[1]));
}

// Started with SIGHUP ignored (nohup, trap "" HUP), the run keeps it
// ignored: a SIGHUP while GAME is written changes nothing.
TEST_F(FaultTest, IgnoredHangUpStaysIgnored) {
    const Call& gameWrite = baseline[FindLine(imageOpen, "write", "19968) = 19968")];
    d88test::TempDir work;
    Prepare(work.path());
    d88test::ProcessOptions options;
    options.timeoutSeconds = 30;
    const std::string command = std::string("trap '' HUP; exec ") + QUENDARIX_STRACE +
                                " -o /dev/null -e trace=write -e inject=write:signal=SIGHUP:when=" +
                                std::to_string(gameWrite.occurrence) + " -- " + QUENDARIX_EXE +
                                " " + imagePath.string();
    const ProcessResult result =
        d88test::RunProcess("/bin/sh", {"-c", command}, work.path(), options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    d88test::ExpectCompleteOutputsIn(work.path());
}

// Every exchange refused with EEXIST: each output is named with that reason,
// keeps its earlier file, and leaves no temporary file.
TEST_F(FaultTest, RefusedExchangesKeepEveryEarlierFile) {
    d88test::TempDir work;
    Prepare(work.path());
    const ProcessResult result =
        RunTraced(work.path(), {"-o", "/dev/null", "-e", "trace=renameat2", "-e",
                                "inject=renameat2:error=EEXIST:when=1+"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err,
              "OP: File exists\nGAME: File exists\nED1: File exists\nED2: File exists\n");
    EXPECT_EQ(FilesIn(work.path()), OutputNames);
    for (const Stretch& stretch : Stretches) {
        EXPECT_EQ(d88test::ReadFile(work.path() / stretch.name), OldOutput(stretch))
            << stretch.name;
    }
}

// GAME's user attribute cannot be given to the new file (fsetxattr EIO):
// GAME is left as it was, with the reason; the other outputs are written.
TEST_F(FaultTest, AttributeThatCannotBeCarriedKeepsTheOutput) {
    d88test::TempDir work;
    Prepare(work.path());
    if (::setxattr((work.path() / "GAME").c_str(), "user.note", "keep", 4, 0) != 0) {
        GTEST_SKIP() << "user attributes are not available here";
    }
    const ProcessResult result = RunTraced(
        work.path(),
        {"-o", "/dev/null", "-e", "trace=fsetxattr", "-e", "inject=fsetxattr:error=EIO:when=1"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err,
              "GAME: its owner, access list or extended attributes cannot be carried over: "
              "Input/output error; left as it was\n");
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), OldOutput(Stretches[1]));
    EXPECT_EQ(d88test::ReadFile(work.path() / "ED2"), StandardRun(0, 42, 2816));
    EXPECT_EQ(FilesIn(work.path()), OutputNames);
}

// Outputs that exist get a temporary name first: ".quendarix-", the
// output's name, "-" and eight random letters or digits.
TEST_F(FaultTest, TemporaryNamesAreEightRandomLetters) {
    d88test::TempDir work;
    Prepare(work.path());
    const fs::path trace = images.path() / "names.txt";
    const ProcessResult result =
        RunTraced(work.path(), {"-s", "256", "-o", trace.string(), "-e", "trace=linkat"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const Bytes bytes = d88test::ReadFile(trace);
    const std::vector<Call> calls = ParseTrace(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(calls.size(), OutputNames.size());
    const std::regex name("\\.quendarix-(OP|GAME|ED1|ED2)-[A-Za-z0-9]{8}");
    std::vector<std::string> seen;
    for (const Call& call : calls) {
        const std::size_t end = call.line.rfind('"');
        const std::size_t start = call.line.rfind('"', end - 1);
        const std::string target = call.line.substr(start + 1, end - start - 1);
        EXPECT_TRUE(std::regex_match(target, name)) << target;
        seen.push_back(target);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

// A file system without modes (FAT through FUSE) gives ENOSYS for fchmod:
// the outputs are written all the same.
TEST_F(FaultTest, FileSystemWithoutModesTakesTheOutputs) {
    d88test::TempDir work;
    Prepare(work.path());
    const ProcessResult result = RunTraced(
        work.path(),
        {"-o", "/dev/null", "-e", "trace=fchmod", "-e", "inject=fchmod:error=ENOSYS:when=1+"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    d88test::ExpectCompleteOutputsIn(work.path());
}

// The system reports an error on closing the image, after every byte was
// read: the outputs are complete, and the user learns of it.
TEST_F(FaultTest, ImageCloseErrorIsReported) {
    const std::string& open = baseline[imageOpen].line;
    const std::string descriptor = open.substr(open.rfind('=') + 2);
    const std::size_t close =
        FindLine(FindLine(imageOpen, "renameat2", "\"ED2\""), "close", "close(" + descriptor + ")");
    d88test::TempDir work;
    Prepare(work.path());
    const ProcessResult result = Inject(work.path(), baseline[close], "error=EIO");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(result.err, "quendarix: closing the image failed: Input/output error\n");
    d88test::ExpectCompleteOutputsIn(work.path());
}

// An output whose identity cannot be read might be the image: before anything
// is written that refuses the run; when the output's name was exchanged with
// the new file's, what it held is put back.
TEST_F(FaultTest, OutputWhoseIdentityCannotBeReadIsRefused) {
    const std::size_t check = FindLine(imageOpen, "newfstatat", "\"GAME\", ");
    const std::size_t displaced =
        Find(FindLine(imageOpen, "renameat2", "RENAME_EXCHANGE"), [](const Call& call) {
            return call.name == "newfstatat" &&
                   call.line.find("\".quendarix-GAME-") != std::string::npos;
        });
    const std::string line =
        "GAME: cannot tell whether this output is the image: Input/output error\n";
    struct Case {
        const char* what;
        std::size_t call;
        int status;
        bool othersWritten;
    };
    const Case cases[] = {{"before anything is written", check, 1, false},
                          {"what the exchange displaced", displaced, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir work;
        Prepare(work.path());
        const ProcessResult result = Inject(work.path(), baseline[c.call], "error=EIO");
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.err, line);
        EXPECT_EQ(FilesIn(work.path()), OutputNames);
        EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), OldOutput(Stretches[1]));
        EXPECT_EQ(d88test::ReadFile(work.path() / "OP"),
                  c.othersWritten ? StandardRun(0, 2, 10240) : OldOutput(Stretches[0]));
    }
}

// A signal whose default action ends the process, while GAME is being
// written: its temporary file is gone, the earlier GAME stays whole, and the
// process ends by the signal. SIGKILL cannot be caught: the unnamed file
// vanishes with the process. Where the file system refuses unnamed files, the
// named one is removed by the handler.
TEST_F(FaultTest, SignalWhileWritingLeavesNoTemporaryFile) {
    const std::size_t gameWrite = Find(FindLine(imageOpen, "write", "GAME\\n") + 1,
                                       [](const Call& call) { return call.name == "write"; });
    const std::size_t gameCreate = FindLine(imageOpen, "openat", "O_TMPFILE");
    const std::size_t unnamed = FindLine(gameCreate + 1, "openat", "O_TMPFILE");
    const struct {
        const char* name;
        int number;
    } signals[] = {{"SIGINT", 2},   {"SIGTERM", 15}, {"SIGHUP", 1},   {"SIGQUIT", 3},
                   {"SIGUSR1", 10}, {"SIGUSR2", 12}, {"SIGALRM", 14}, {"SIGVTALRM", 26},
                   {"SIGPROF", 27}, {"SIGXCPU", 24}, {"SIGKILL", 9}};
    for (const bool named : {false, true}) {
        for (const auto& signal : signals) {
            if (named && signal.number == 9) {
                continue;  // nothing can remove a named file after SIGKILL
            }
            SCOPED_TRACE(std::string(signal.name) + (named ? ", named file" : ", unnamed file"));
            d88test::TempDir work;
            Prepare(work.path());
            std::vector<std::string> options = {
                "-o",
                "/dev/null",
                "-e",
                "trace=write,openat",
                "-e",
                "inject=write:signal=" + std::string(signal.name) +
                    ":when=" + std::to_string(baseline[gameWrite].occurrence)};
            if (named) {
                options.insert(options.end(),
                               {"-e", "inject=openat:error=EOPNOTSUPP:when=" +
                                          std::to_string(baseline[unnamed].occurrence)});
            }
            const ProcessResult result = RunTraced(work.path(), options);
            EXPECT_EQ(result.signal, signal.number) << result.err;
            EXPECT_EQ(FilesIn(work.path()), OutputNames);
            EXPECT_EQ(d88test::ReadFile(work.path() / "OP"), StandardRun(0, 2, 10240));
            EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), OldOutput(Stretches[1]));
            EXPECT_EQ(d88test::ReadFile(work.path() / "ED1"), OldOutput(Stretches[2]));
        }
    }
}

// A signal where the program acts on names: at the first output's look
// before anything is written, nothing is printed or made; at OP's rename the
// rename is completed first (interrupts are held there), so OP is new and
// the rest as they were; either way the process ends by its signal.
TEST_F(FaultTest, SignalWhereNamesAreLookedAtOrMoved) {
    const std::size_t firstCheck = FindLine(imageOpen, "newfstatat", "\"OP\", ");
    const std::size_t opRename = FindLine(imageOpen, "renameat2", "\"OP\"");
    struct Case {
        const char* what;
        std::size_t call;
        bool opWritten;
        const char* out;
    };
    const Case cases[] = {{"the first look at OP", firstCheck, false, ""},
                          {"OP's rename", opRename, true, "OP\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir work;
        Prepare(work.path());
        const ProcessResult result = Inject(work.path(), baseline[c.call], "signal=SIGTERM");
        EXPECT_EQ(result.signal, 15);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(FilesIn(work.path()), OutputNames);
        EXPECT_EQ(d88test::ReadFile(work.path() / "OP"),
                  c.opWritten ? StandardRun(0, 2, 10240) : OldOutput(Stretches[0]));
        for (std::size_t k = 1; k < 4; ++k) {
            EXPECT_EQ(d88test::ReadFile(work.path() / Stretches[k].name), OldOutput(Stretches[k]))
                << Stretches[k].name;
        }
    }
}

// The image is moved to GAME's name by another program just before GAME is
// put in place (`mv image.d88 GAME` while the call is held back): the image
// is never lost, and the run does not end with status 0.
TEST_F(FaultTest, ImageMovedToAnOutputsNameDuringTheRunIsNotLost) {
    const std::size_t exchange = GamesExchange();
    d88test::TempDir work;
    Prepare(work.path());
    std::thread mover([&] {
        // OP is in place once its rename is done; GAME's comes next.
        for (int wait = 0; wait < 1000; ++wait) {
            if (d88test::ReadFile(work.path() / "OP") == StandardRun(0, 2, 10240)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        fs::rename(imagePath, work.path() / "GAME");
    });
    const ProcessResult result =
        RunTraced(work.path(), {"-o", "/dev/null", "-e", "trace=renameat2", "-e",
                                "inject=renameat2:delay_enter=2000000:when=" +
                                    std::to_string(baseline[exchange].occurrence)});
    mover.join();
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "GAME: the image is this output file; refusing to overwrite it\n");
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), image);
    EXPECT_EQ(FilesIn(work.path()), OutputNames);
}

// GAME a byte-for-byte copy of the image: a read that fails while the two
// are compared (GAME's, the image's, or the image's look past its end)
// leaves it unknown whether GAME is the image, and so nothing is written,
// with the system's reason.
TEST_F(FaultTest, ComparisonThatCannotReadRefuses) {
    d88test::TempDir traced;
    d88test::WriteFile(traced.path() / "GAME", image);
    const fs::path trace = images.path() / "compare.txt";
    const ProcessResult baselineRun =
        RunTraced(traced.path(), {"-o", trace.string(), "-e", "trace=openat,pread64"});
    ASSERT_EQ(baselineRun.exitStatus, 1) << baselineRun.err;
    const Bytes text = d88test::ReadFile(trace);
    const std::vector<Call> calls = ParseTrace(std::string(text.begin(), text.end()));
    std::size_t gameOpen = calls.size();
    for (std::size_t i = 0; i < calls.size() && gameOpen == calls.size(); ++i) {
        if (IsOpen(calls[i].name) &&
            calls[i].line.find("\"GAME\", O_RDONLY") != std::string::npos) {
            gameOpen = i;
        }
    }
    ASSERT_LT(gameOpen + 2, calls.size()) << "the comparison's reads are not in the trace";
    struct Case {
        const char* what;
        const Call* call;
    };
    const Case cases[] = {{"GAME's first read", &calls[gameOpen + 1]},
                          {"the image's first read", &calls[gameOpen + 2]},
                          {"the look past the image's end", &calls.back()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.call->name, "pread64") << c.call->line;
        d88test::TempDir work;
        d88test::WriteFile(work.path() / "GAME", image);
        const ProcessResult result = Inject(work.path(), *c.call, "error=ENXIO");
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "GAME: cannot tell whether this output is the image: " +
                                  std::string(std::strerror(ENXIO)) + "\n");
        EXPECT_EQ(FilesIn(work.path()), std::vector<std::string>{"GAME"});
        EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), image);
    }
}

// Outputs written in place (the folder takes no new file: chattr +i) keep
// the promise: a failure before the first byte changes leaves the earlier
// file as it was and says only the system's reason; a failure after it
// says the earlier contents are lost; a file system that cannot reserve
// blocks is no failure; a file-size limit that the output just meets is
// none either.
TEST_F(FaultTest, WritesInPlaceFailBeforeTheFirstByteOrSaySo) {
    d88test::TempDir traced;
    Prepare(traced.path());
    if (!d88test::Shell("chattr +i " + traced.path().string())) {
        GTEST_SKIP() << "chattr +i needs root and a file system that has it";
    }
    const fs::path trace = images.path() / "in-place.txt";
    const ProcessResult baselineRun = RunTraced(traced.path(), {"-o", trace.string()});
    d88test::Shell("chattr -i " + traced.path().string());
    ASSERT_EQ(baselineRun.exitStatus, 0) << baselineRun.err;
    const Bytes text = d88test::ReadFile(trace);
    const std::vector<Call> calls = ParseTrace(std::string(text.begin(), text.end()));
    const auto find = [&calls](const std::string& name, const std::string& part) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].name == name && calls[i].line.find(part) != std::string::npos) {
                return i;
            }
        }
        return calls.size();
    };
    const std::size_t reserve = find("fallocate", "10240");
    const std::size_t write = find("write", ", 10240) = 10240");
    const std::size_t truncate = find("ftruncate", "10240");
    ASSERT_LT(truncate + 1, calls.size()) << "OP was not written in place";
    ASSERT_LT(reserve, calls.size());
    ASSERT_LT(write, calls.size());
    ASSERT_EQ(calls[truncate + 1].name, "close");
    struct Case {
        const char* what;
        const Call* call;
        const char* fault;
        int status;
        std::string err;
        bool opWritten;
    };
    const Case cases[] = {
        {"no room to reserve", &calls[reserve], "error=ENOSPC", 2,
         "OP: " + std::string(std::strerror(ENOSPC)) + "\n", false},
        {"no reserving on this file system", &calls[reserve], "error=EOPNOTSUPP", 0, "", true},
        {"the first write fails", &calls[write], "error=EIO", 2,
         "OP: " + std::string(std::strerror(EIO)) + "\n", false},
        {"closing fails after the write", &calls[truncate + 1], "error=EIO", 2,
         "OP: written in place and left incomplete: " + std::string(std::strerror(EIO)) +
             "; its earlier contents are lost\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir work;
        Prepare(work.path());
        ASSERT_TRUE(d88test::Shell("chattr +i " + work.path().string()));
        const ProcessResult result = Inject(work.path(), *c.call, c.fault);
        d88test::Shell("chattr -i " + work.path().string());
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(d88test::ReadFile(work.path() / "OP"),
                  c.opWritten ? StandardRun(0, 2, 10240) : OldOutput(Stretches[0]));
        EXPECT_EQ(d88test::ReadFile(work.path() / "ED2"), StandardRun(0, 42, 2816));
    }
    // A file-size limit of exactly OP's length: OP fits, GAME does not.
    d88test::TempDir work;
    Prepare(work.path());
    ASSERT_TRUE(d88test::Shell("chattr +i " + work.path().string()));
    d88test::ProcessOptions options;
    options.fileSizeLimit = 10240;
    const ProcessResult limited =
        d88test::RunProcess(QUENDARIX_EXE, {imagePath.string()}, work.path(), options);
    d88test::Shell("chattr -i " + work.path().string());
    EXPECT_EQ(limited.exitStatus, 2);
    EXPECT_EQ(limited.err, "GAME: " + std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_EQ(d88test::ReadFile(work.path() / "OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), OldOutput(Stretches[1]));
}

// An existing OP of the image's size is read back to be compared with the
// image: an interrupted read of it, or of the image, is read again, and OP
// is replaced as without the interrupt.
TEST_F(FaultTest, InterruptedReadBackIsReadAgain) {
    const auto prepare = [&](const fs::path& work) {
        Prepare(work);
        d88test::WriteFile(work / "OP", Bytes(image.size(), 0));
    };
    d88test::TempDir traced;
    prepare(traced.path());
    const fs::path trace = images.path() / "readback.txt";
    ASSERT_EQ(
        RunTraced(traced.path(), {"-o", trace.string(), "-e", "trace=openat,pread64"}).exitStatus,
        0);
    const Bytes text = d88test::ReadFile(trace);
    const std::vector<Call> calls = ParseTrace(std::string(text.begin(), text.end()));
    std::size_t opened = calls.size();
    for (std::size_t i = 0; i < calls.size() && opened == calls.size(); ++i) {
        if (calls[i].name == "openat" &&
            calls[i].line.find("\"OP\", O_RDONLY") != std::string::npos) {
            opened = i;
        }
    }
    ASSERT_LT(opened + 2, calls.size()) << "OP is not read back";
    for (std::size_t which = 1; which <= 2; ++which) {
        const Call& read = calls[opened + which];
        ASSERT_EQ(read.name, "pread64");
        SCOPED_TRACE(read.line);
        d88test::TempDir work;
        prepare(work.path());
        const ProcessResult result = Inject(work.path(), read, "error=EINTR");
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(d88test::ReadFile(work.path() / "OP"), StandardRun(0, 2, 10240));
    }
}

// A write that takes no byte ends the output with an I/O error, not a
// loop: the earlier OP stays; a short one is continued. And SIGHUP, ignored when the run starts
// (nohup), whose ignoring cannot be restored after the handler was set:
// the run cannot keep its word about that signal and stops at once.
TEST_F(FaultTest, WriteOfNothingAndAnUnrestorableIgnoreStopCleanly) {
    const std::size_t write = FindLine(imageOpen, "write", ", 10240) = 10240");
    d88test::TempDir work;
    Prepare(work.path());
    const ProcessResult nothing = Inject(work.path(), baseline[write], "retval=0");
    EXPECT_EQ(nothing.exitStatus, 2);
    EXPECT_EQ(nothing.err, "OP: " + std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(d88test::ReadFile(work.path() / "OP"), OldOutput(Stretches[0]));

    // A short count goes on from the byte after it: the injected call says
    // it took 100 bytes and wrote none, so OP holds the rest of the stretch.
    d88test::TempDir shortWork;
    Prepare(shortWork.path());
    const ProcessResult partial = Inject(shortWork.path(), baseline[write], "retval=100");
    EXPECT_EQ(partial.exitStatus, 0) << partial.err;
    const Bytes op = StandardRun(0, 2, 10240);
    EXPECT_EQ(d88test::ReadFile(shortWork.path() / "OP"), Bytes(op.begin() + 100, op.end()));

    const auto ignoringHup = [&](const std::string& straceOptions) {
        d88test::TempDir folder;
        Prepare(folder.path());
        return d88test::RunProcess(
            "/bin/sh",
            {"-c", "trap '' HUP; exec \"$0\" " + straceOptions + " -- \"$1\" \"$2\"",
             QUENDARIX_STRACE, QUENDARIX_EXE, imagePath.string()},
            folder.path());
    };
    const fs::path trace = images.path() / "hup.txt";
    ASSERT_EQ(ignoringHup("-o " + trace.string() + " -e trace=rt_sigaction").exitStatus, 0);
    const Bytes text = d88test::ReadFile(trace);
    int occurrence = 0;
    int restore = 0;
    for (const Call& call : ParseTrace(std::string(text.begin(), text.end()))) {
        ++occurrence;
        if (call.line.find("SIGHUP, {sa_handler=SIG_IGN") != std::string::npos) {
            restore = occurrence;
        }
    }
    ASSERT_GT(restore, 0) << "the ignoring of SIGHUP is not restored in the trace";
    const ProcessResult refused =
        ignoringHup("-o /dev/null -e trace=rt_sigaction -e inject=rt_sigaction:error=EIO:when=" +
                    std::to_string(restore));
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err,
              "quendarix: cannot handle interrupts: " + std::string(std::strerror(EIO)) + "\n");
}

// Random names that are all taken: the 100th try of OP's temporary name
// takes it, and after 100 taken ones OP is left as it was, with the
// system's reason.
TEST_F(FaultTest, TemporaryNamesAreTriedAHundredTimes) {
    const std::size_t link = FindLine(imageOpen, "linkat", "\".quendarix-OP-");
    ASSERT_LT(link, baseline.size()) << "OP's temporary name is not in the trace";
    struct Case {
        int taken;
        int status;
    };
    for (const Case c : {Case{99, 0}, Case{100, 2}}) {
        SCOPED_TRACE(c.taken);
        d88test::TempDir work;
        Prepare(work.path());
        const ProcessResult result = Inject(work.path(), baseline[link], "error=EEXIST", c.taken);
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        EXPECT_EQ(d88test::ReadFile(work.path() / "OP"),
                  c.status == 0 ? StandardRun(0, 2, 10240) : OldOutput(Stretches[0]));
        EXPECT_EQ(result.err, c.status == 0 ? std::string()
                                            : "OP: " + std::string(std::strerror(EEXIST)) + "\n");
        EXPECT_EQ(FilesIn(work.path()), OutputNames);
    }
}

// The earlier OP kept under its temporary name (its removal failed) is the
// user's: an interrupt later in the run (SIGTERM while GAME is written)
// removes GAME's temporary file, never the kept OP.
TEST_F(FaultTest, InterruptLeavesAnEarlierOutputThatWasKept) {
    const std::size_t unlink = FindLine(imageOpen, "unlink", "\".quendarix-OP-");
    const std::size_t gameWrite = FindLine(imageOpen, "write", ", 19968) = 19968");
    ASSERT_LT(unlink, baseline.size());
    ASSERT_LT(gameWrite, baseline.size());
    d88test::TempDir work;
    Prepare(work.path());
    const ProcessResult result = RunTraced(
        work.path(),
        {"-o", "/dev/null", "-e", "trace=unlink,write", "-e",
         "inject=unlink:error=EIO:when=" + std::to_string(baseline[unlink].occurrence), "-e",
         "inject=write:signal=SIGTERM:when=" + std::to_string(baseline[gameWrite].occurrence)});
    EXPECT_EQ(result.signal, 15) << result.err;
    std::vector<std::string> kept;
    for (const std::string& name : FilesIn(work.path())) {
        if (name.rfind(".quendarix-", 0) == 0) {
            kept.push_back(name);
        }
    }
    ASSERT_EQ(kept.size(), 1u) << "only the kept OP stays";
    EXPECT_EQ(kept[0].rfind(".quendarix-OP-", 0), 0u);
    EXPECT_EQ(d88test::ReadFile(work.path() / kept[0]), OldOutput(Stretches[0]));
    EXPECT_EQ(d88test::ReadFile(work.path() / "OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), OldOutput(Stretches[1]));
}

// Standard output appended to a file of the image's size: only a new open
// of the same file for reading can tell its bytes. Where that open fails,
// the run cannot tell whether it would write into the image, and writes
// nothing, with the system's reason.
TEST_F(FaultTest, StreamThatCannotBeReadBackRefuses) {
    const fs::path other = images.path() / "other.txt";
    const auto run = [&](const std::vector<std::string>& straceOptions) {
        d88test::WriteFile(other, Bytes(image.size(), 'x'));
        d88test::TempDir work;
        std::vector<std::string> arguments = straceOptions;
        arguments.insert(arguments.end(), {"--", QUENDARIX_EXE, imagePath.string()});
        d88test::ProcessOptions options;
        options.stdoutMode = d88test::ProcessOptions::Redirect::Append;
        options.stdoutPath = other;
        options.timeoutSeconds = 30;
        return d88test::RunProcess(QUENDARIX_STRACE, arguments, work.path(), options);
    };
    const fs::path trace = images.path() / "stream.txt";
    ASSERT_EQ(run({"-o", trace.string(), "-e", "trace=openat"}).exitStatus, 0);
    const Bytes text = d88test::ReadFile(trace);
    int reopen = 0;
    for (const Call& call : ParseTrace(std::string(text.begin(), text.end()))) {
        if (call.line.find("\"/proc/self/fd/1\"") != std::string::npos) {
            reopen = call.occurrence;
            break;
        }
    }
    ASSERT_GT(reopen, 0) << "standard output is not opened again for reading";
    const ProcessResult result = run({"-o", "/dev/null", "-e", "trace=openat", "-e",
                                      "inject=openat:error=EIO:when=" + std::to_string(reopen)});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "quendarix: cannot tell whether standard output is the image: " +
                              std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(d88test::ReadFile(other), Bytes(image.size(), 'x'));
}

// A signal whose handler the system will not set (valgrind keeps one of the
// real-time signals for itself and refuses it with EINVAL) is one the run
// need not hold: it runs as ever. Other failures still stop it at once.
TEST_F(FaultTest, SignalThatCannotBeHandledIsLeftAlone) {
    const std::size_t lastHandler = [&] {
        std::size_t last = baseline.size();
        for (std::size_t i = 0; i < baseline.size(); ++i) {
            if (baseline[i].name == "rt_sigaction" &&
                baseline[i].line.find("(SIGRT_") != std::string::npos) {
                last = i;
            }
        }
        return last;
    }();
    ASSERT_LT(lastHandler, baseline.size()) << "no handler for a real-time signal in the trace";
    d88test::TempDir work;
    Prepare(work.path());
    const ProcessResult refused = Inject(work.path(), baseline[lastHandler], "error=EINVAL");
    EXPECT_EQ(refused.exitStatus, 0) << refused.err;
    EXPECT_EQ(refused.err, "");
    EXPECT_EQ(refused.out, AllProgress);
    d88test::ExpectCompleteOutputsIn(work.path());
}

// Under valgrind, which keeps a real-time signal for itself, the program
// runs and writes its four outputs.
TEST_F(FaultTest, RunsUnderValgrind) {
    const std::string valgrind = QUENDARIX_VALGRIND;
    if (valgrind.empty()) {
        if (const char* required = std::getenv("QUENDARIX_REQUIRE_ALL");
            required != nullptr && std::string(required) == "1") {
            FAIL() << "this test needs valgrind";
        }
        GTEST_SKIP() << "valgrind is not installed";
    }
    d88test::TempDir work;
    d88test::ProcessOptions options;
    options.timeoutSeconds = 120;
    const ProcessResult result = d88test::RunProcess(
        valgrind, {"-q", "--error-exitcode=99", QUENDARIX_EXE, imagePath.string()}, work.path(),
        options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, AllProgress);
    d88test::ExpectCompleteOutputsIn(work.path());
}

// A run killed (SIGKILL, which no handler sees) while GAME's exchange waits
// leaves the new GAME under a temporary name beside the earlier one; the
// next run names it, leaves it, and replaces GAME.
TEST_F(FaultTest, FileLeftByAKilledRunIsNamedByTheNext) {
    const std::size_t exchange = GamesExchange();
    d88test::TempDir work;
    Prepare(work.path());
    const ProcessResult killed = Inject(work.path(), baseline[exchange], "signal=SIGKILL");
    EXPECT_EQ(killed.signal, 9);
    std::vector<std::string> left;
    for (const std::string& name : FilesIn(work.path())) {
        if (name.rfind(".quendarix-GAME-", 0) == 0) {
            left.push_back(name);
        }
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(d88test::ReadFile(work.path() / left[0]), StandardRun(0, 12, 19968));
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), OldOutput(Stretches[1]));
    const ProcessResult next = RunTraced(work.path(), {"-o", "/dev/null"});
    EXPECT_EQ(next.exitStatus, 0);
    EXPECT_EQ(next.err, "GAME: " + left[0] +
                            " was left by an earlier run that was stopped; it may hold the "
                            "earlier or the new GAME and is left as it is\n");
    EXPECT_EQ(d88test::ReadFile(work.path() / left[0]), StandardRun(0, 12, 19968));
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), StandardRun(0, 12, 19968));
}

// A bad spot on the disk under the image (a preloaded shim over pread, as
// Linux reads over a bad block): a read error costs only the bytes it makes
// unreadable, and a report names the first sector whose own bytes could not
// be read.
class BadRegionTest : public ::testing::Test {
protected:
    // The file offset of track `track`'s first record in disk `disk`.
    static std::int64_t TrackStart(const Bytes& image, std::int64_t disk, int track) {
        const std::size_t at = static_cast<std::size_t>(disk) + 0x20 + 4 * track;
        return disk + (image[at] | (image[at + 1] << 8) | (image[at + 2] << 16) |
                       (static_cast<std::int64_t>(image[at + 3]) << 24));
    }

    ProcessResult RunWithBadRegion(const Bytes& image, std::int64_t start, std::int64_t end,
                                   const char* program = QUENDARIX_EXE) {
        d88test::WriteFile(imagePath, image);
        d88test::ProcessOptions options;
        options.timeoutSeconds = 30;
        options.environment = {
            std::string("LD_PRELOAD=") + QUENDARIX_BAD_REGION_SHIM,
            "QUENDARIX_BAD_REGION=" + std::to_string(start) + "," + std::to_string(end)};
        return d88test::RunProcess(program, {imagePath.string()}, work.path(), options);
    }

    d88test::TempDir images;
    d88test::TempDir work;
    fs::path imagePath = images.path() / "image.d88";
};

// A caller of the reader that checks GetReadError after every call: a bad
// spot in a header of track 20 (R=2's), which the window's read ahead
// reaches while earlier tracks are listed, is named only at track 20.
TEST_F(BadRegionTest, ReadAheadThatFailsIsNoErrorOfTheCall) {
    const Bytes image = d88test::BuildDisk(d88test::StandardDisk());
    const std::int64_t start = TrackStart(image, 0, 20) + 16 + 256 + 4;
    const ProcessResult result = RunWithBadRegion(image, start, start + 10, QUENDARIX_LIST_IDS);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "list_ids: reading track 20 failed: Input/output error\n");
}

// A bad spot in the data of a record that a walk skips, between the
// window's end and the next header, costs nothing: the header alone is read
// again. Record 1's data lie from 704 to 2500, the spot at 2000 to 2100.
TEST_F(BadRegionTest, BadSpotInSkippedDataDoesNotEndTheWalk) {
    d88test::Disk disk;
    d88test::Sector first;
    first.n = 3;
    first.data = Bytes(1796, 0x11);
    d88test::Sector second;
    second.r = 2;
    second.data = Bytes(256, 0x22);
    disk.tracks[0].sectors = {first, second};
    const ProcessResult result =
        RunWithBadRegion(d88test::BuildDisk(disk), 2000, 2100, QUENDARIX_LIST_IDS);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("C=0 H=0 R=2 N=1, 256 bytes"), std::string::npos) << result.out;
}

// A bad spot anywhere in the data of a track of 130 records of 260 bytes,
// which the window reads in blocks of 1 KiB and more and slides over at
// 32 KiB, costs a listing nothing: it needs the headers alone.
TEST_F(BadRegionTest, BadSpotsInDataAtTheWindowsEdgesCostAListingNothing) {
    d88test::Disk disk;
    for (int r = 1; r <= 130; ++r) {
        d88test::Sector sector;
        sector.r = static_cast<std::uint8_t>(r);
        sector.data = Bytes(260, static_cast<std::uint8_t>(r));
        disk.tracks[0].sectors.push_back(sector);
    }
    const Bytes image = d88test::BuildDisk(disk);
    const ProcessResult clean = RunWithBadRegion(image, 0, 0, QUENDARIX_LIST_IDS);
    ASSERT_EQ(clean.exitStatus, 0) << clean.err;
    for (int record = 0; record < 130; record += 3) {
        for (int within : {0, 110, 220}) {
            const std::int64_t start = 688 + record * (16 + 260) + 16 + within;
            SCOPED_TRACE(start);
            const ProcessResult result =
                RunWithBadRegion(image, start, start + 40, QUENDARIX_LIST_IDS);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.out, clean.out);
        }
    }
}

// Where no stretch reads, a bad spot costs nothing: in a track no stretch
// uses (the window's read ahead reaches it), or in disk 1's header.
TEST_F(BadRegionTest, BadSpotOutsideTheStretchesCostsNothing) {
    const Bytes one = d88test::BuildDisk(d88test::StandardDisk());
    const Bytes two = d88test::BuildImage({d88test::StandardDisk(0), d88test::StandardDisk(1)});
    struct Case {
        const char* what;
        const Bytes& image;
        std::int64_t start;
    };
    const Case cases[] = {
        {"track 18", one, TrackStart(one, 0, 18) + 100},
        {"disk 1's header", two, static_cast<std::int64_t>(one.size()) + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult result = RunWithBadRegion(c.image, c.start, c.start + 100);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, AllProgress);
        EXPECT_EQ(result.err, "");
        d88test::ExpectCompleteOutputsIn(work.path());
    }
}

// A bad spot 100 bytes into the data of GAME's sector R=11: GAME holds its
// first 10 sectors, the 100 bytes of R=11 before the spot, then zeros; that
// sector is named, and the other outputs are exact.
TEST_F(BadRegionTest, BadSpotInsideASectorNamesThatSector) {
    const Bytes image = d88test::BuildDisk(d88test::StandardDisk());
    constexpr int SectorHeaderBytes = 16;
    const int sectorRecord = SectorHeaderBytes + 256;
    const std::int64_t data = TrackStart(image, 0, 12) + 10 * sectorRecord + SectorHeaderBytes;
    const ProcessResult result = RunWithBadRegion(image, data + 100, data + 101);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, AllProgress);
    EXPECT_EQ(result.err,
              "GAME: read 2560 of 19968 bytes; reading sector C=6 H=0 R=11 N=1 of track 12 "
              "failed: Input/output error; what could be read of it follows, then zeros\n");
    Bytes expected = StandardRun(0, 12, 2560 + 100);
    expected.resize(19968, 0);
    EXPECT_EQ(d88test::ReadFile(work.path() / "GAME"), expected);
    for (const Stretch& stretch : Stretches) {
        if (std::string(stretch.name) != "GAME") {
            EXPECT_EQ(d88test::ReadFile(work.path() / stretch.name),
                      StandardRun(0, stretch.track, stretch.length))
                << stretch.name;
        }
    }
}

// An image that grows by one byte at a chosen point of the run is being
// written by someone else: from there on nothing is put in place, and what
// an exchange already displaced takes its name back. Before any output (the
// first read), after OP is linked into a fresh folder, and right after the
// exchange that puts OP over an earlier OP.
TEST(ImageChangeTest, ImageThatChangesSizeWhileTheRunReadsItStopsTheOutputs) {
    const Bytes image = d88test::BuildDisk(d88test::StandardDisk());
    const std::string refused =
        "quendarix: the image changed size while this run read it; left every output as it was\n";
    struct Case {
        const char* grow;
        bool earlierOutputs;
        int status;
        std::string err;
        std::vector<std::string> replaced;
    };
    const Case cases[] = {
        {"pread,1", false, 1, refused, {}},
        {"pread,1", true, 1, refused, {}},
        {"linkat,1",
         false,
         2,
         "quendarix: the image changed size while this run read it; left GAME and every output "
         "after it as they were\n",
         {"OP"}},
        {"renameat2,1", true, 1, refused, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.grow) + (c.earlierOutputs ? " over earlier outputs" : ""));
        const d88test::TempDir images;
        const d88test::TempDir work;
        const fs::path imagePath = images.path() / "image.d88";
        d88test::WriteFile(imagePath, image);
        if (c.earlierOutputs) {
            for (const Stretch& stretch : Stretches) {
                d88test::WriteFile(work.path() / stretch.name, OldOutput(stretch));
            }
        }
        d88test::ProcessOptions options;
        options.timeoutSeconds = 30;
        options.environment = {std::string("LD_PRELOAD=") + QUENDARIX_IMAGE_CHANGE_SHIM,
                               "QUENDARIX_GROW=" + imagePath.string() + "," + c.grow};
        const ProcessResult result =
            d88test::RunProcess(QUENDARIX_EXE, {imagePath.string()}, work.path(), options);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.err, c.err);
        Bytes grown = image;
        grown.push_back('x');
        EXPECT_EQ(d88test::ReadFile(imagePath), grown);
        for (const Stretch& stretch : Stretches) {
            const bool replaced =
                std::find(c.replaced.begin(), c.replaced.end(), stretch.name) != c.replaced.end();
            const fs::path output = work.path() / stretch.name;
            if (replaced) {
                EXPECT_EQ(d88test::ReadFile(output), StandardRun(0, stretch.track, stretch.length));
            } else if (c.earlierOutputs) {
                EXPECT_EQ(d88test::ReadFile(output), OldOutput(stretch)) << stretch.name;
            } else {
                EXPECT_FALSE(fs::exists(output)) << stretch.name;
            }
        }
        EXPECT_EQ(FilesIn(work.path()).size(), c.earlierOutputs ? 4u : c.replaced.size());
    }
}

}  // namespace

#include <fcntl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "d88_image_builder.h"
#include "process_runner.h"

namespace d88test {

namespace {

using Redirect = ProcessOptions::Redirect;

// In the child: the file a stream goes to, or -1.
int OpenStream(Redirect mode, const std::string& target, const std::string& capture) {
    switch (mode) {
        case Redirect::Capture:
            return open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        case Redirect::Truncate:
            return open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        case Redirect::Append:
            return open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        case Redirect::ReadWrite:
            return open(target.c_str(), O_RDWR | O_CREAT, 0644);
        case Redirect::ClosedPipe: {
            int ends[2];
            if (pipe(ends) != 0) {
                return -1;
            }
            close(ends[0]);
            return ends[1];
        }
        case Redirect::Terminal:
            return -1;  // opened by the parent
    }
    return -1;
}

// A pseudo-terminal in raw mode, so that what the program writes arrives
// as it wrote it.
struct Terminal {
    int master = -1;
    int slave = -1;

    Terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            throw std::runtime_error("cannot open a pseudo-terminal");
        }
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        termios mode{};
        if (slave < 0 || tcgetattr(slave, &mode) != 0) {
            throw std::runtime_error("cannot open the pseudo-terminal's other end");
        }
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
    }
    ~Terminal() {
        close(master);
        if (slave >= 0) {
            close(slave);
        }
    }

    // What the program wrote, once it has ended and the other end is closed.
    std::string Read() {
        close(slave);
        slave = -1;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        std::string text;
        char block[4096];
        for (ssize_t got; (got = read(master, block, sizeof block)) > 0;) {
            text.append(block, static_cast<std::size_t>(got));
        }
        return text;
    }
};

// Closes every descriptor from `first` on: close_range where the kernel has
// it, else one by one up to the limit. Async-signal-safe.
void CloseFrom(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) {
        return;
    }
#endif
    const long most = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (most > 0 ? most : 1024); ++fd) {
        close(static_cast<int>(fd));
    }
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const ProcessOptions& options, const std::string& outPath,
                             const std::string& errPath, const std::string& outTarget,
                             const std::string& errTarget, const std::string& inPath,
                             const std::string& dir, const std::string& program, char* const* argv,
                             char* const* envp, int terminalSlave) {
    // A process group of its own, so that the runner can end the program
    // and everything it started at once.
    setpgid(0, 0);
    // The runner's own dispositions and mask are not the program's.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    const int out = OpenStream(options.stdoutMode, outTarget, outPath);
    const int err = options.stderrMode == Redirect::Terminal
                        ? terminalSlave
                        : OpenStream(options.stderrMode, errTarget, errPath);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(127);
    }
    // The program gets its three streams and nothing else of the runner's
    // (nor of whatever started the runner): descriptors from 3 on close,
    // the standard input below once it is in place.
    const int keepUpTo = 2;
    if (options.closeStdout) {
        close(1);
    }
    if (options.closeStderr) {
        close(2);
    }
    if (options.closeStdin) {
        close(0);
    } else if (!inPath.empty()) {
        const int in = open(inPath.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0) {
            _exit(127);
        }
    }
    CloseFrom(keepUpTo + 1);
    if (options.fileSizeLimit) {
        const rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit),
                           static_cast<rlim_t>(*options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(127);
        }
    }
    if (options.stackLimit) {
        const rlimit limit{static_cast<rlim_t>(*options.stackLimit),
                           static_cast<rlim_t>(*options.stackLimit)};
        if (setrlimit(RLIMIT_STACK, &limit) != 0) {
            _exit(127);
        }
    }
    if (options.runAs && (setgid(*options.runAs) != 0 || setuid(*options.runAs) != 0)) {
        _exit(127);
    }
    if (chdir(dir.c_str()) != 0) {
        _exit(127);
    }
#ifdef __linux__
    // A runner that is itself killed (a test harness's timeout) cannot end
    // the program at its deadline: the program then dies with it. Set after
    // the change of user, which would clear it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    execve(program.c_str(), argv, envp);
    _exit(127);
}

}  // namespace

// The folder is made under the system's temporary folder, which every user
// can enter, and opened to them; the copy belongs to the user.
ReachableProgram::ReachableProgram(const std::filesystem::path& program, unsigned uid) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendarix-program-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for the program");
    }
    dir = pattern;
    copy = dir / program.filename();
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                 std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                 std::filesystem::perms::others_exec);
    std::filesystem::copy_file(program, copy);
    if (chown(copy.c_str(), uid, uid) != 0) {
        throw std::runtime_error("cannot hand the program over");
    }
#ifdef QUENDARIX_SHARED_LIBRARY
    // The program's run path names the build tree, which the user may not
    // reach; the library search path is looked at first.
    const std::filesystem::path library = QUENDARIX_SHARED_LIBRARY;
    std::filesystem::copy_file(library, dir / library.filename());
    variables.push_back("LD_LIBRARY_PATH=" + dir.string());
#endif
}

ReachableProgram::~ReachableProgram() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

ProcessResult RunProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& workDir, const ProcessOptions& options) {
    // The captured streams go to files outside the working directory, so
    // that the program sees only what the test put there.
    TempDir capture;
    const std::string outPath = (capture.path() / "stdout").string();
    const std::string errPath = (capture.path() / "stderr").string();
    const std::string outTarget = options.stdoutPath.string();
    const std::string errTarget = options.stderrPath.string();
    const std::string inPath = options.stdinPath.string();
    const std::string programPath = std::filesystem::absolute(program).string();
    const std::string dir = workDir.string();

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(programPath.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // An entry of options.environment replaces the runner's of that name.
    const auto replaced = [&](const char* entry) {
        for (const std::string& extra : options.environment) {
            const std::size_t name = extra.find('=') + 1;
            if (std::string(entry).compare(0, name, extra, 0, name) == 0) {
                return true;
            }
        }
        return false;
    };
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!replaced(*entry)) {
            envp.push_back(*entry);
        }
    }
    for (const std::string& entry : options.environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    std::optional<Terminal> terminal;
    if (options.stderrMode == Redirect::Terminal) {
        terminal.emplace();
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        StartChild(options, outPath, errPath, outTarget, errTarget, inPath, dir, programPath,
                   argv.data(), envp.data(), terminal ? terminal->slave : -1);
    }
    setpgid(child, child);  // also here, so that it holds before the first kill
    ProcessResult result;
    int status = 0;
    const int pollsPerSecond = 1000;
    for (int poll = 0;; ++poll) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
        if (done < 0) {
            throw std::runtime_error("waitpid failed");
        }
        if (poll == options.timeoutSeconds * pollsPerSecond) {
            result.timedOut = true;
            kill(-child, SIGKILL);
        }
        const timespec pause{0, 1000000000L / pollsPerSecond};
        nanosleep(&pause, nullptr);
    }
    // Whatever the program left running in its group goes with it.
    kill(-child, SIGKILL);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadTextFile(outPath);
    result.err = terminal ? terminal->Read() : ReadTextFile(errPath);
    return result;
}

}  // namespace d88test

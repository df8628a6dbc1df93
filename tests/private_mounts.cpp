/*
 * Gives a test kernel and FUSE mounts that are undone when their objects go. Both mount
 * constructors first call EnterPrivateMounts, whose outcome is shared by the whole process; a
 * failure there or later leaves mounted false and the cause in reason, without throwing for it. A
 * FUSE mount forks its daemon, then polls the mount table until the mount point appears, the
 * daemon ends or the wait runs out.
 */
#include "private_mounts.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace d88test {

namespace {

namespace fs = std::filesystem;

// A FUSE daemon has this long to mount, and to end once unmounted.
constexpr auto MountWait = std::chrono::seconds(10);
constexpr auto StepWait = std::chrono::milliseconds(10);

// Whether `point` is a mount point of this namespace.
bool IsMountPoint(const fs::path& point) {
    std::ifstream table("/proc/self/mountinfo");
    // The table lists resolved paths, hence the canonical form. The space on either side makes the
    // whole field match, so /tmp/a is not found in /tmp/ab.
    const std::string wanted = " " + fs::weakly_canonical(point).string() + " ";
    for (std::string line; std::getline(table, line);) {
        // The fifth field is the mount point.
        std::size_t at = 0;
        // Four steps leave `at` on the space before the fifth field: in "36 35 98:0 /mnt1 /mnt2
        // rw" it goes 2, 5, 10, 16, and " /mnt2 " is compared from 16.
        for (int field = 0; field < 4 && at != std::string::npos; ++field) {
            at = line.find(' ', at + 1);
        }
        if (at != std::string::npos && line.compare(at, wanted.size(), wanted) == 0) {
            return true;
        }
    }
    return false;
}

// True once at most for a child: the call that sees the end also reaps it, and the pid may then be
// reused, so it must not be signalled afterwards.
bool Ended(pid_t child, int* status) {
    return ::waitpid(child, status, WNOHANG) == child;
}

// bindfs in the foreground, the folders made first.
std::vector<std::string> BindfsCommand(const fs::path& real, const fs::path& view,
                                       const std::string& options) {
    fs::create_directories(real);
    fs::create_directories(view);
    std::vector<std::string> command = {"bindfs", "-f"};
    std::size_t at = 0;
    // Splits at spaces, without quoting. For "-r  -x" the second space gives end == at and adds no
    // empty argument; the last word ends at size(), which puts `at` past the end.
    while (at < options.size()) {
        const std::size_t end = std::min(options.find(' ', at), options.size());
        if (end > at) {
            command.push_back(options.substr(at, end - at));
        }
        at = end + 1;
    }
    command.push_back(real.string());
    command.push_back(view.string());
    return command;
}

}  // namespace

bool EnterPrivateMounts(std::string* reason) {
    // Runs on the first call only; later calls get the same answer, a refusal included.
    static std::string refused = [] {
        if (::geteuid() != 0) {
            return std::string("mounting needs root");
        }
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("no mount namespace of its own for the test: ") +
                   std::strerror(errno);
        }
        // The new namespace starts with copies of the old mounts, which may still be shared with
        // it; without this step the test's mounts could spread back.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("the test's mounts cannot be made private: ") + std::strerror(errno);
        }
        return std::string();
    }();
    *reason = refused;
    return refused.empty();
}

KernelMount::KernelMount(const char* source, const fs::path& target, const char* type,
                         unsigned long flags, const char* options)
    : point(target) {
    if (!EnterPrivateMounts(&reason)) {
        return;
    }
    if (::mount(source, target.c_str(), type, flags, options) != 0) {
        reason = std::string("the mount was refused: ") + std::strerror(errno);
        return;
    }
    mounted = true;
}

KernelMount::~KernelMount() {
    if (mounted) {
        ::umount2(point.c_str(), MNT_DETACH);
    }
}

FuseMount::FuseMount(const std::vector<std::string>& command, const fs::path& at) : point(at) {
    if (!EnterPrivateMounts(&reason)) {
        return;
    }
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    const pid_t parent = ::getpid();
    daemon = ::fork();
    if (daemon == 0) {
        // Ends with the test, whatever ends the test.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl sends no signal any more; the changed parent pid shows
        // that case.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    if (daemon < 0) {
        reason = std::string("cannot start ") + command[0] + ": " + std::strerror(errno);
        return;
    }
    int status = 0;
    for (auto waited = std::chrono::milliseconds(0); waited < MountWait; waited += StepWait) {
        if (IsMountPoint(point)) {
            mounted = true;
            return;
        }
        if (Ended(daemon, &status)) {
            // Already reaped, so the destructor must not kill or wait for this pid.
            daemon = -1;
            reason = command[0] + " did not mount here (status " +
                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128) + ")";
            return;
        }
        std::this_thread::sleep_for(StepWait);
    }
    // The daemon stays set here, so the destructor still ends it.
    reason = command[0] + " did not mount within 10 seconds";
}

FuseMount::~FuseMount() {
    if (mounted) {
        ::umount2(point.c_str(), MNT_DETACH);
    }
    if (daemon <= 0) {
        return;
    }
    ::kill(daemon, SIGTERM);
    int status = 0;
    for (auto waited = std::chrono::milliseconds(0); waited < MountWait; waited += StepWait) {
        if (Ended(daemon, &status)) {
            return;
        }
        std::this_thread::sleep_for(StepWait);
    }
    ::kill(daemon, SIGKILL);
    ::waitpid(daemon, &status, 0);
}

BindfsView::BindfsView(const fs::path& real, const fs::path& view, const std::string& options)
    : FuseMount(BindfsCommand(real, view, options), view) {}

}  // namespace d88test

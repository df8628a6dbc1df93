// Linux: mounts that live no longer than the test that made them. The test
// process moves into a mount namespace of its own before its first mount,
// so its mounts are seen by it and its children only and go with the
// namespace when the process ends, however it ends; a FUSE daemon runs in
// the foreground as the test's child and is killed when the test dies
// (PR_SET_PDEATHSIG), so that no daemon keeps the namespace alive.
#ifndef QUENDARIX_TESTS_PRIVATE_MOUNTS_H
#define QUENDARIX_TESTS_PRIVATE_MOUNTS_H

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace d88test {

// Moves this process into a private mount namespace, once. Returns false,
// with the reason, where the system refuses (not root, no namespaces).
bool EnterPrivateMounts(std::string* reason);

// A kernel mount (mount(2)) in the private namespace, detached with the
// object.
class KernelMount {
public:
    KernelMount(const char* source, const std::filesystem::path& target, const char* type,
                unsigned long flags, const char* options);
    ~KernelMount();
    KernelMount(const KernelMount&) = delete;
    KernelMount& operator=(const KernelMount&) = delete;

    bool mounted = false;
    std::string reason;

private:
    std::filesystem::path point;
};

// A FUSE file system served by `command` (a program and its arguments,
// which must keep it in the foreground: bindfs -f, fusefat -f) at `point`,
// in the private namespace; unmounted, and its daemon ended, with the
// object.
class FuseMount {
public:
    FuseMount(const std::vector<std::string>& command, const std::filesystem::path& point);
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    bool mounted = false;
    std::string reason;

private:
    std::filesystem::path point;
    pid_t daemon = -1;
};

// A bindfs view of the folder `real` at `view` (both made where missing),
// with bindfs's options (space-separated; empty for none).
class BindfsView : public FuseMount {
public:
    BindfsView(const std::filesystem::path& real, const std::filesystem::path& view,
               const std::string& options);
};

}  // namespace d88test

#endif  // QUENDARIX_TESTS_PRIVATE_MOUNTS_H

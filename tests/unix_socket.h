// POSIX: a Unix socket bound at a path, for the tests that put one where a
// file is expected.
#ifndef QUENDARIX_TESTS_UNIX_SOCKET_H
#define QUENDARIX_TESTS_UNIX_SOCKET_H

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace d88test {

// A Unix socket bound at path; the caller closes the descriptor returned.
inline int BindSocket(const std::filesystem::path& path) {
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (listening < 0 ||
        bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot bind a socket at " + path.string());
    }
    return listening;
}

}  // namespace d88test

#endif
#endif  // QUENDARIX_TESTS_UNIX_SOCKET_H

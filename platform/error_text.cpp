/*
 * Finds the message text for an errno value: on Windows a short table is searched first and
 * strerror answers for the rest; elsewhere strerror answers alone.
 */
#include "platform/error_text.h"

#include <cerrno>
#include <cstring>

namespace quendarix {

#ifdef _WIN32

namespace {

struct ErrorWords {
    int error;
    const char* text;
};

// The values mingw-w64 defines beyond msvcrt's table, as glibc words them.
constexpr ErrorWords Words[] = {
    {ELOOP, "Too many levels of symbolic links"},
    {EOVERFLOW, "Value too large for defined data type"},
    {ENOTSUP, "Operation not supported"},
    {EOPNOTSUPP, "Operation not supported"},
    {ETIMEDOUT, "Connection timed out"},
    {EWOULDBLOCK, "Resource temporarily unavailable"},
    {ECANCELED, "Operation canceled"},
    {ETXTBSY, "Text file busy"},
};

}  // namespace

const char* ErrorText(int error) noexcept {
    for (const ErrorWords& words : Words) {
        if (words.error == error) {
            return words.text;
        }
    }
    // strerror may reuse its buffer, so the text is to be printed or copied before the next call.
    return std::strerror(error);
}

#else

const char* ErrorText(int error) noexcept {
    return std::strerror(error);
}

#endif

}  // namespace quendarix

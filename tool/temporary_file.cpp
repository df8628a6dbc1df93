#include "temporary_file.h"

#include <cerrno>

namespace quendarix {

namespace {

// Temporary names are tried in turn until one is free.
constexpr int MaxTemporaryTries = 100;

}  // namespace

// Interrupts are held until the new file is marked, so that an interrupt
// never leaves it behind and never removes a file of the same name that
// someone else made.
int CreateTemporary(const char* name, TemporaryFile* temporary) noexcept {
    HoldInterrupts();
    int error = EEXIST;
    for (int attempt = 0; attempt < MaxTemporaryTries && error == EEXIST; ++attempt) {
        error = platform::CreateExclusive(name, attempt, temporary);
    }
    if (error == 0) {
        MarkTemporary(temporary->name);
    }
    ReleaseInterrupts();
    return error;
}

int PutInPlace(TemporaryFile* temporary, const char* name) noexcept {
    HoldInterrupts();
    const int error = platform::RenameOver(temporary->name, name);
    if (error == 0) {
        MarkTemporary(nullptr);
    }
    ReleaseInterrupts();
    return error;
}

void RemoveTemporary(TemporaryFile* temporary) noexcept {
    HoldInterrupts();
    platform::RemoveFile(temporary->name);
    MarkTemporary(nullptr);
    ReleaseInterrupts();
}

}  // namespace quendarix

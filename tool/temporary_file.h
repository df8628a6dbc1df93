// The temporary file an output is written to before it replaces the output's
// name: creating it, putting it in place and removing it, each step held
// apart from the interrupt handler, which removes a marked file.
#ifndef QUENDARIX_TOOL_TEMPORARY_FILE_H
#define QUENDARIX_TOOL_TEMPORARY_FILE_H

#include "interrupts.h"
#include "write_all.h"

namespace quendarix {

struct TemporaryFile {
    NativeFile file;
    PathChar name[MaxTemporaryName];
};

// 0 when the file of that name, if any, may be replaced: an existing file
// the user may not write is not, as opening it for writing would fail.
// Otherwise the errno value that such an open would give.
int CheckReplaceable(const char* name) noexcept;

// Creates a new temporary file in the current directory for the output of
// that name, exclusively: never through a link, never an existing file. It is
// marked for removal on an interrupt. Returns 0, or the errno value.
int CreateTemporary(const char* name, TemporaryFile* temporary) noexcept;

// Closes the temporary file. Returns 0, or the errno value.
int CloseTemporary(TemporaryFile* temporary) noexcept;

// Renames the closed temporary file to name in one step, replacing what was
// there (a link is replaced, not followed). Returns 0, or the errno value.
int PutInPlace(TemporaryFile* temporary, const char* name) noexcept;

// Removes the closed temporary file after a failure.
void RemoveTemporary(TemporaryFile* temporary) noexcept;

// The platform's part of the steps above.
namespace platform {

// Names the temporary file for an output (attempt counts the names tried)
// and creates it exclusively. Returns 0, EEXIST when that name is taken, or
// another errno value.
int CreateExclusive(const char* name, int attempt, TemporaryFile* temporary) noexcept;
// Renames from over to in one step. Returns 0, or the errno value.
int RenameOver(const PathChar* from, const char* to) noexcept;
void RemoveFile(const PathChar* name) noexcept;

}  // namespace platform

}  // namespace quendarix

#endif  // QUENDARIX_TOOL_TEMPORARY_FILE_H

// What some systems offer the temporary file beyond POSIX: a file made
// without a name and linked once it is complete, renames that refuse to
// replace or that exchange two names, and blocks reserved before a write.
// Linux's half lies in linux/; elsewhere (no_unnamed_files.cpp) none of it
// exists and the temporary file takes the portable way.
#ifndef QUENDARIX_SAFE_OUTPUT_UNNAMED_FILES_H
#define QUENDARIX_SAFE_OUTPUT_UNNAMED_FILES_H

#include <sys/stat.h>

#include <cstddef>

#include "safe_output/temporary_file.h"

namespace quendarix {

// The identity of a stored file as its stat shows it.
FileIdentity StoredIdentity(const struct stat& status) noexcept;

// Opens an unnamed file for writing in the current folder, made with the
// mode the output it replaces shows. Returns 0 with *file open, 0 with
// *file NoNativeFile() where the system or file system has none, or the
// errno value.
int OpenUnnamed(const ExistingOutput& existing, int* file) noexcept;

// Links the unnamed file: under the output's own name when the output did
// not exist (*placed), else under a random temporary name, written to name
// and marked for the interrupts (*named). Returns 0, or the errno value.
int LinkUnnamed(int file, const char* output, bool outputExisted, PathChar* name, bool* placed,
                bool* named) noexcept;

// Puts the file named name in place of target: renamed where the target
// must stay free, else exchanged with it and what it displaced looked at
// (the image, a folder or what cannot be told from the image goes back).
// *named ends false when the temporary name may hold what was displaced;
// *fallBack is set when the system refuses these renames, and the caller
// renames in the portable way. Called with interrupts held.
OutputOutcome ExchangeInPlace(const PathChar* name, const char* target, bool outputExisted,
                              const ImageIdentity& image, bool* named, bool* fallBack) noexcept;

// Reserves size bytes of blocks for the file without changing it. Returns
// 0, EOPNOTSUPP where the file system or system cannot, or the errno value.
int ReserveBlocks(int file, std::size_t size) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_SAFE_OUTPUT_UNNAMED_FILES_H

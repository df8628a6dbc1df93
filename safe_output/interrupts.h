// What the program does about signals (POSIX) and console control events
// (Windows): an interrupt while an output's temporary file exists removes
// that file, so that the earlier output stays whole and nothing is left
// behind, and then ends the process as the interrupt would have. SIGPIPE and
// SIGXFSZ are ignored, so that a closed pipe or a file-size limit shows as
// the failure of a write (EPIPE, EFBIG), which the program reports.
#ifndef QUENDARIX_SAFE_OUTPUT_INTERRUPTS_H
#define QUENDARIX_SAFE_OUTPUT_INTERRUPTS_H

#include "platform/path_char.h"

namespace quendarix {

// The longest temporary file name, its terminating NUL included, and the
// longest output name: a file name of the system's limit (255 bytes on
// Linux, 255 UTF-16 units on Windows), whose temporary names stand for it
// by a stem (safe_output/temporary_name.h).
constexpr int MaxTemporaryName = 256;
constexpr int MaxOutputName = 255;

// Installs the handlers. Interrupts that the process was started with
// ignored (nohup) stay ignored. Returns 0, or the errno value of the failure.
int SetUpInterrupts() noexcept;

// Holds interrupts back while the temporary file is created, put in place or
// removed, so that a handler never acts on a file half registered; an
// interrupt that came meanwhile takes effect on release. Neither can fail.
void HoldInterrupts() noexcept;
void ReleaseInterrupts() noexcept;

// The temporary file that an interrupt must remove, or null for none. Called
// while interrupts are held.
void MarkTemporary(const PathChar* name) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_SAFE_OUTPUT_INTERRUPTS_H

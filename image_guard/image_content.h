// Whether a file holds exactly the image's bytes: the guard for every place
// where a file's identity may lie (overlay and FUSE views, loop devices over
// views, file systems that number each spelling of a name anew, wine's
// drives). Times decide nothing. A file holds the image when it has the
// image's exact size, as the file the reader holds open tells it now, and,
// compared chunk by chunk against that file, the image's bytes: only
// byte-for-byte copies of the image are taken for it, and overwriting one
// would lose nothing new (where the image is a block device, a file that the
// device shows cut to whole sectors counts too: a loop device's; a block
// device that shows the image from its start, whole or cut so, holds it).
// Only files of the image's size are read, and the first difference ends
// the comparison. An empty file holds nothing to lose and is never taken for
// the image by its bytes.
#ifndef QUENDARIX_IMAGE_GUARD_IMAGE_CONTENT_H
#define QUENDARIX_IMAGE_GUARD_IMAGE_CONTENT_H

#include <quendarix/d88_reader.h>

#include "platform/write_all.h"

namespace quendarix {

// Whether the image's size now, asked through the file the reader holds, is
// not its size at the open: someone writes the image while the run reads
// it. Returns 0 with *changed set, or the errno value when the size cannot
// be asked.
int ImageSizeChanged(D88Reader& image, bool* changed) noexcept;

// Whether the open file `file` (readable or write-only) holds the image's
// bytes. Returns 0 with *same set, or the errno value when it cannot be told
// (the file cannot be read, or the image cannot be read again).
int FileHoldsImage(NativeFile file, D88Reader& image, bool* same) noexcept;

#ifndef _WIN32
// Whether the open block device `device` shows the image's bytes from its
// start: all of them, or the image cut to whole sectors of 512 bytes (a
// loop device over it). Returns 0 with *same set, or the errno value when
// it cannot be told (its size or its bytes cannot be read).
int DeviceHoldsImage(NativeFile device, D88Reader& image, bool* same) noexcept;
#endif

// The same for the file that path leads to, links followed; nothing of that
// name holds nothing. Returns 0 with *same set, or the errno value.
int PathHoldsImage(const char* path, D88Reader& image, bool* same) noexcept;
#ifdef _WIN32
int PathHoldsImage(const wchar_t* path, D88Reader& image, bool* same) noexcept;
#endif
// The same for a regular file whose size the caller has just read from a
// stat of path (no link to follow), so that it is not asked again.
int SizedPathHoldsImage(const char* path, std::int64_t size, D88Reader& image, bool* same) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_IMAGE_GUARD_IMAGE_CONTENT_H

#!/usr/bin/env bash
# Compiles each public header of the reader on its own, under the strictest
# warnings, after the system headers that define the most common macros:
# <X11/Xlib.h> (None, Status, Bool, ...) and, with mingw-w64, <windows.h>
# without NOMINMAX or WIN32_LEAN_AND_MEAN. A header that uses a name such a
# macro takes does not compile.
#   check_headers.sh BUILD_DIR   (a configured build tree, for the generated headers)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -DQUENDARIX_STATIC_DEFINE
  -I "$root/image/include" -I "$build/image/include")
for header in "$root"/image/include/quendarix/*.h; do
  name=$(basename "$header")
  printf '#include <X11/Xlib.h>\n#include <quendarix/%s>\n' "$name" >"$work/x11.cpp"
  g++ "${flags[@]}" "$work/x11.cpp" || { echo "$name does not compile after <X11/Xlib.h>" >&2; exit 1; }
  if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    printf '#include <windows.h>\n#include <quendarix/%s>\n' "$name" >"$work/windows.cpp"
    x86_64-w64-mingw32-g++-posix "${flags[@]}" "$work/windows.cpp" ||
      { echo "$name does not compile after <windows.h>" >&2; exit 1; }
  fi
done
# The C interface's header from C as well.
printf '#include <X11/Xlib.h>\n#include <quendarix/d88_reader_c.h>\n' >"$work/x11.c"
gcc -std=c99 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -DQUENDARIX_STATIC_DEFINE \
  -I "$root/image/include" -I "$build/image/include" "$work/x11.c" ||
  { echo "d88_reader_c.h does not compile as C99" >&2; exit 1; }
if command -v x86_64-w64-mingw32-gcc-posix >/dev/null; then
  printf '#include <windows.h>\n#include <quendarix/d88_reader_c.h>\n' >"$work/windows.c"
  x86_64-w64-mingw32-gcc-posix -std=c99 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
    -DQUENDARIX_STATIC_DEFINE -I "$root/image/include" -I "$build/image/include" \
    "$work/windows.c" || { echo "d88_reader_c.h does not compile as C99 for Windows" >&2; exit 1; }
fi
echo "every public header compiles after <X11/Xlib.h> and <windows.h>"

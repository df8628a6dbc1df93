#!/usr/bin/env bash
# Compares the ABI of a shared build of the reader with the dump kept in
# image/abi/libquendarix-d88image.abi (abidw, from Debian's abigail-tools),
# and fails on any change but added symbols (a type's layout, a function's
# signature, a symbol removed) unless the SONAME changed with it. Added
# symbols are shown, and pass.
#   check_abi.sh                check
#   check_abi.sh --update       write the dump anew, after a change reviewed
#   check_abi.sh --grown-state  check a build whose reader state is 1 KiB
#                               larger: the ABI must be exactly the kept one
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kept=$root/image/abi/libquendarix-d88image.abi
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
grown=()
if [ "${1:-}" = --grown-state ]; then
  grown=(-DCMAKE_CXX_FLAGS=-DQUENDARIX_GROW_STATE_FOR_CHECK=1024)
fi
# Debug information describes the types; only the library is built.
cmake -S "$root" -B "$build" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DQUENDARIX_BUILD_TOOL=OFF \
  -DQUENDARIX_INSTALL=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${grown[@]}" >/dev/null
cmake --build "$build" --target quendarix_d88image --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null
library=$(readlink -f "$build/image/libquendarix-d88image.so")
headers=(--headers-dir "$root/image/include" --headers-dir "$build/image/include")
# Paths are kept relative to the source tree, and the build folder's is
# dropped, so that the dump does not depend on the machine that made it.
abidw --no-corpus-path "${headers[@]}" "$library" |
  sed -e "s|path='$root/|path='|g" -e "s| comp-dir-path='[^']*'||g" >"$build/new.abi"
if [ "${1:-}" = --update ]; then
  cp "$build/new.abi" "$kept"
  echo "wrote $kept"
  exit 0
fi
soname() { sed -n "1s/.*soname='\([^']*\)'.*/\1/p" "$1"; }
status=0
abidiff "$kept" "$build/new.abi" >"$build/diff.txt" || status=$?
if [ "$status" -eq 0 ]; then
  if [ ${#grown[@]} -gt 0 ]; then
    echo "the ABI is the one kept in image/abi with the reader's state 1 KiB larger"
  else
    echo "the ABI is the one kept in image/abi"
  fi
  exit 0
fi
if [ ${#grown[@]} -gt 0 ]; then
  cat "$build/diff.txt"
  echo "a reader state 1 KiB larger changed the ABI: the state is not behind the interface" >&2
  exit 1
fi
cat "$build/diff.txt"
if ((status & 3)); then
  echo "abidiff failed (status $status)" >&2
  exit 1
fi
breaking=0
abidiff --no-added-syms "$kept" "$build/new.abi" >/dev/null || breaking=$?
if ((breaking & 12)) && [ "$(soname "$kept")" = "$(soname "$build/new.abi")" ]; then
  echo "an ABI change beyond added symbols with the same SONAME $(soname "$kept"): raise the" \
    "major version, then run .ci/check_abi.sh --update" >&2
  exit 1
fi
echo "symbols were added, or the SONAME changed; .ci/check_abi.sh --update records it"

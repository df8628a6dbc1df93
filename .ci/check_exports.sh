#!/usr/bin/env bash
# Compares the symbols a shared build of the reader exports with the list
# kept in image/exported_symbols.txt (demangled, one a line; "[windows] "
# marks the ones only the DLL has, "[elf] " those only the ELF library has,
# where a type's name differs: size_t; "[since X.Y] " the release after the
# major version's first that added it). Fails on any symbol added or
# missing: a private function exported, or a public one lost; on ELF also on
# a symbol without the version node of the release that added it
# (QUENDARIX_<major>.0 unless its line says otherwise).
#   check_exports.sh LIBRARY.so
#   check_exports.sh LIBRARY.dll OBJDUMP CXXFILT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
library=$1
list=$root/image/exported_symbols.txt
major=$(sed -n 's/^  VERSION \([0-9]*\)\..*/\1/p' "$root/CMakeLists.txt")
if [[ "$library" == *.dll ]]; then
  objdump=$2 cxxfilt=$3
  expected=$(sed 's/^\[since [0-9.]*\] //' "$list" | grep -v '^\[elf\] ' | sed 's/^\[windows\] //' |
    LC_ALL=C sort -u)
  # The export table's names, as objdump -p prints them.
  exported=$("$objdump" -p "$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk 'NR > 1 && /^[[:space:]]*\[/ {print $NF}' | "$cxxfilt" | LC_ALL=C sort -u)
else
  # Each symbol with the node it must carry: the release that added it.
  expected=$(sed -e "/^\[since /!s/^/[since $major.0] /" "$list" | grep -v '\] \[windows\] ' |
    sed -e 's/\] \[elf\] /] /' -e 's/^\[since \([0-9.]*\)\] \(.*\)$/\2@@QUENDARIX_\1/' |
    LC_ALL=C sort -u)
  # The version nodes are defined symbols of their own.
  symbols=$(nm -DC --defined-only "$library" | sed 's/^[0-9a-f]* [A-Za-z] //' |
    grep -vx 'QUENDARIX_[0-9]*\.[0-9]*')
  unversioned=$(grep -v '@@QUENDARIX_[0-9]*\.[0-9]*$' <<<"$symbols" || true)
  [ -z "$unversioned" ] || { echo "exported without a version: $unversioned" >&2; exit 1; }
  exported=$(LC_ALL=C sort -u <<<"$symbols")
fi
if [ "$exported" != "$expected" ]; then
  echo "the exports of $library differ from image/exported_symbols.txt (< kept, > exported):" >&2
  diff <(echo "$expected") <(echo "$exported") >&2 || true
  exit 1
fi
echo "exports of $(basename "$library") match image/exported_symbols.txt"

#!/usr/bin/env bash
# Compares the symbols a shared build of the reader exports with the list
# kept in image/exported_symbols.txt (demangled, one a line; "[windows] "
# marks the ones only the DLL has, "[elf] " those only the ELF library has,
# where a type's name differs: size_t). Fails on any symbol added or missing:
# a private function exported, or a public one lost; on ELF also on a symbol
# without the library's version node.
#   check_exports.sh LIBRARY.so
#   check_exports.sh LIBRARY.dll OBJDUMP CXXFILT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
library=$1
list=$root/image/exported_symbols.txt
if [[ "$library" == *.dll ]]; then
  objdump=$2 cxxfilt=$3
  expected=$(grep -v '^\[elf\] ' "$list" | sed 's/^\[windows\] //' | LC_ALL=C sort -u)
  # The export table's names, as objdump -p prints them.
  exported=$("$objdump" -p "$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk 'NR > 1 && /^[[:space:]]*\[/ {print $NF}' | "$cxxfilt" | LC_ALL=C sort -u)
else
  expected=$(grep -v '^\[windows\] ' "$list" | sed 's/^\[elf\] //' | LC_ALL=C sort -u)
  # Every symbol carries the library's version node (QUENDARIX_<major>),
  # which is itself a defined symbol of its own.
  symbols=$(nm -DC --defined-only "$library" | sed 's/^[0-9a-f]* [A-Za-z] //' |
    grep -vx 'QUENDARIX_[0-9]*')
  unversioned=$(grep -v '@@QUENDARIX_[0-9]*$' <<<"$symbols" || true)
  [ -z "$unversioned" ] || { echo "exported without a version: $unversioned" >&2; exit 1; }
  exported=$(sed 's/@@QUENDARIX_[0-9]*$//' <<<"$symbols" | LC_ALL=C sort -u)
fi
if [ "$exported" != "$expected" ]; then
  echo "the exports of $library differ from image/exported_symbols.txt (< kept, > exported):" >&2
  diff <(echo "$expected") <(echo "$exported") >&2 || true
  exit 1
fi
echo "exports of $(basename "$library") match image/exported_symbols.txt"

#!/usr/bin/env bash
# The Windows SDK ZIP of a shared cross build: it holds exactly the DLL,
# its import library, the headers, the CMake package, the pkg-config file,
# README.txt and LICENSE.txt; the DLL imports nothing but Windows' own; and
# a C program built against the unzipped SDK alone, as README.txt says,
# runs under wine with the DLL beside it.
#   check_windows_sdk.sh BUILD-DIR SAMPLE-IMAGE
set -euo pipefail
build=$1 sample=$2
zip=$(ls "$build"/quendarix-*-Windows-x86_64-sdk.zip)
listed=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$' | sort | tr '\n' ' ')
expected="LICENSE.txt README.txt include/quendarix/d88_layout.h include/quendarix/d88_reader.h \
include/quendarix/d88_reader_c.h include/quendarix/export.h include/quendarix/file_identity.h \
include/quendarix/version.h \
lib/cmake/quendarix/quendarixConfig.cmake lib/cmake/quendarix/quendarixConfigVersion.cmake \
lib/cmake/quendarix/quendarixTargets-release.cmake lib/cmake/quendarix/quendarixTargets.cmake \
lib/libquendarix-d88image.dll.a lib/pkgconfig/quendarix.pc libquendarix-d88image.dll "
[ "$listed" = "$expected" ] || { echo "the SDK ZIP holds: $listed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
sdk=$(echo "$work"/quendarix-*-sdk)
imports=$(x86_64-w64-mingw32-objdump -p "$sdk/libquendarix-d88image.dll" | sed -n 's/^\s*DLL Name: //p' |
  sort | tr '\n' ' ')
[ "$imports" = "KERNEL32.dll msvcrt.dll " ] || { echo "the DLL imports: $imports" >&2; exit 1; }

# Built as README.txt says, from the SDK's folder.
examples=$(cd "$(dirname "$0")/../examples" && pwd)
(cd "$sdk" && x86_64-w64-mingw32-gcc -I include "$examples/c/track_summary.c" -L lib \
  -lquendarix-d88image -o "$work/track_summary.exe")
cp "$sdk/libquendarix-d88image.dll" "$work/"
cp "$sample" "$work/sample.d88"
summary=$(cd "$work" && WINEDEBUG=-all timeout 120 wine track_summary.exe sample.d88 | tr -d '\r')
lines=$(printf '%s\n' "$summary" | grep -c '^track ' || true)
[ "$lines" = 44 ] || { echo "track_summary against the SDK gave: $summary" >&2; exit 1; }
echo "the SDK ZIP holds what it should, and a C program built on it runs"

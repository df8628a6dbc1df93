#!/usr/bin/env bash
# Checks quendarix as other programmers take it up: installs it into an
# empty prefix, compares the installed tree with the layout it promises, and
# builds examples/list_ids on it three ways, with find_package, with
# pkg-config and as add_subdirectory of a parent project, running each on
# the sample image. The parent project must see none of quendarix's tests
# and keep its own CPack configuration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt")

fail() {
  echo "consumer check: $*" >&2
  exit 1
}

echo "-- install into an empty prefix"
cmake -S "$root" -B "$work/build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" --parallel "$jobs" >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sort) >"$work/installed"
cat >"$work/expected" <<LAYOUT
./bin/quendarix
./include/quendarix/d88_layout.h
./include/quendarix/d88_reader.h
./include/quendarix/export.h
./include/quendarix/file_identity.h
./include/quendarix/image_file.h
./include/quendarix/system_error.h
./include/quendarix/version.h
./lib/cmake/quendarix/quendarixConfig-release.cmake
./lib/cmake/quendarix/quendarixConfig.cmake
./lib/cmake/quendarix/quendarixConfigVersion.cmake
./lib/libquendarix-d88image.a
./lib/pkgconfig/quendarix.pc
./share/doc/quendarix/CHANGELOG.md
./share/doc/quendarix/LICENSE
./share/doc/quendarix/README.md
./share/man/man1/quendarix.1
LAYOUT
diff -u "$work/expected" "$work/installed" || fail "the installed tree is not the promised layout"

# list_ids on the sample must describe its disk and give each of its 44
# tracks one line; a disk argument that is not a disk of the image is a
# usage error.
check_listing() {
  local program=$1 listing
  listing=$("$program" "$root/samples/sample.d88") || fail "$program failed"
  grep -qx 'disk 0: "QUENDARIX SAMPLE", 2D (0x00), writable, 192176 bytes' <<<"$listing" ||
    fail "$program did not describe the sample's disk"
  grep -qxF "track   2: 16 x C=1 H=0 N=1, R=1-16, 256 bytes, double density" <<<"$listing" ||
    fail "$program did not describe track 2"
  [ "$(grep -c '^track ' <<<"$listing")" = 44 ] || fail "$program did not list 44 tracks"
  for disk in xyz 1 -1 0x; do
    local status=0
    "$program" "$root/samples/sample.d88" "$disk" >/dev/null 2>&1 || status=$?
    [ "$status" = 1 ] || fail "$program took the disk argument $disk (status $status)"
  done
}

echo "-- find_package"
cmake -S "$root/examples" -B "$work/find" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/find" >/dev/null
check_listing "$work/find/list_ids"

echo "-- pkg-config"
flags=$(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs quendarix)
[ "$(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --modversion quendarix)" = "$version" ] ||
  fail "pkg-config gives another version"
# shellcheck disable=SC2086
g++ -std=c++17 -Wall -Wextra -o "$work/list_ids_pc" "$root/examples/list_ids.cpp" $flags
check_listing "$work/list_ids_pc"

echo "-- add_subdirectory of a parent project"
mkdir -p "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<PARENT
cmake_minimum_required(VERSION 3.21)
project(parent VERSION 7.0.0 LANGUAGES CXX)
include(CTest)
add_subdirectory("$root" quendarix)
add_subdirectory("$root/examples" examples)
add_test(NAME parent_lists_the_sample COMMAND list_ids "$root/samples/sample.d88")
set(CPACK_GENERATOR TGZ)
include(CPack)
PARENT
cmake -S "$work/parent" -B "$work/parent/build" >/dev/null
cmake --build "$work/parent/build" >/dev/null
check_listing "$work/parent/build/examples/list_ids"
tests=$(cd "$work/parent/build" && ctest -N)
grep -q '^Total Tests: 1$' <<<"$tests" || fail "the parent sees tests of quendarix: $tests"
grep -q 'CPACK_PACKAGE_NAME "parent"' "$work/parent/build/CPackConfig.cmake" ||
  fail "the parent's CPack configuration is not its own"
! grep -q '^CMAKE_BUILD_TYPE:STRING=.' "$work/parent/build/CMakeCache.txt" ||
  fail "quendarix set the parent's build type"
[ ! -e "$work/parent/build/quendarix/quendarix" ] || fail "the tool was built without being asked"
(cd "$work/parent/build" && cmake --install . --prefix "$work/parent-prefix" >/dev/null)
[ -z "$(find "$work/parent-prefix" -type f 2>/dev/null)" ] || fail "quendarix installed into the parent"

echo "-- consumers build and run on the installed package"

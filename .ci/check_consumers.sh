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
cmake -S "$root" -B "$work/build" -DBUILD_TESTING=OFF -DQUENDARIX_BUILD_INSPECTOR=ON >/dev/null
cmake --build "$work/build" --parallel "$jobs" >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sort) >"$work/installed"
# Debian keeps libraries in the multiarch folder, as the build does there.
lib=lib
if [ -f /etc/debian_version ] && multiarch=$(g++ -print-multiarch 2>/dev/null) && [ -n "$multiarch" ]; then
  lib=lib/$multiarch
fi
sort >"$work/expected" <<LAYOUT
./bin/quendarix
./bin/quendarix-edit
./bin/quendarix-inspect
./include/quendarix/d88_layout.h
./include/quendarix/d88_reader.h
./include/quendarix/d88_reader_c.h
./include/quendarix/export.h
./include/quendarix/file_identity.h
./include/quendarix/version.h
./$lib/cmake/quendarix/quendarixConfig.cmake
./$lib/cmake/quendarix/quendarixConfigVersion.cmake
./$lib/cmake/quendarix/quendarixTargets-release.cmake
./$lib/cmake/quendarix/quendarixTargets.cmake
./$lib/libquendarix-d88image.a
./$lib/pkgconfig/quendarix.pc
./share/doc/quendarix/CHANGELOG.md
./share/doc/quendarix/LICENSE
./share/doc/quendarix/README.md
./share/doc/quendarix/edit.md
./share/doc/quendarix/examples/CMakeLists.txt
./share/doc/quendarix/examples/c/track_summary.c
./share/doc/quendarix/examples/dump_sectors.cpp
./share/doc/quendarix/examples/list_ids.cpp
./share/doc/quendarix/examples/python/d88info.py
./share/doc/quendarix/files.md
./share/doc/quendarix/inspect-json.md
./share/doc/quendarix/outputs.md
./share/doc/quendarix/quendarix-inspect.schema.json
./share/doc/quendarix/reader.md
./share/man/man1/quendarix-edit.1
./share/man/man1/quendarix-inspect.1
./share/man/man1/quendarix.1
LAYOUT
diff -u "$work/expected" "$work/installed" || fail "the installed tree is not the promised layout"
[ "$(env -i PATH=/usr/bin:/bin "$work/prefix/bin/quendarix-inspect" check "$root/samples/sample.d88")" = \
  "$(printf 'disk 0: name "QUENDARIX SAMPLE", 2D (0x00), write protect off (0x00), 192176 bytes at offset 0, 44 tracks present, plausible\nnothing to report')" ] ||
  fail "the installed inspector does not check the sample"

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

echo "-- find_package, with the examples as installed"
cmake -S "$work/prefix/share/doc/quendarix/examples" -B "$work/find" \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Werror" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" >/dev/null
cmake --build "$work/find" >/dev/null || fail "the installed examples do not build clean"
check_listing "$work/find/list_ids"
"$work/find/dump_sectors" "$root/samples/sample.d88" 0 42 21 0 1 1 2816 "$work/ED2" ||
  fail "dump_sectors could not cut ED2 of the sample"
[ "$(stat -c %s "$work/ED2")" = 2816 ] || fail "dump_sectors cut ED2 to another length"
[ "$("$work/find/track_summary" "$root/samples/sample.d88" | grep -c '16 records, 0 flagged')" = 44 ] ||
  fail "track_summary did not describe the sample's 44 tracks"
# A read error while a track is listed is named with its reason, status 2:
# the tests' shim gives the sample a bad spot in track 5 (offset 23,000).
shim=$root/build-tests/tests/libquendarix_bad_region_shim.so
if [ -f "$shim" ]; then
  status=0
  message=$(LD_PRELOAD=$shim QUENDARIX_BAD_REGION=23000,23100 \
    "$work/find/list_ids" "$root/samples/sample.d88" 2>&1 >/dev/null) || status=$?
  [ "$status" = 2 ] && grep -qx 'list_ids: reading track [0-9]* failed: Input/output error' <<<"$message" ||
    fail "list_ids did not name a read error (status $status): $message"
fi

echo "-- pkg-config"
flags=$(PKG_CONFIG_PATH="$work/prefix/$lib/pkgconfig" pkg-config --cflags --libs quendarix)
[ "$(PKG_CONFIG_PATH="$work/prefix/$lib/pkgconfig" pkg-config --modversion quendarix)" = "$version" ] ||
  fail "pkg-config gives another version"
# shellcheck disable=SC2086
g++ -std=c++17 -Wall -Wextra -o "$work/list_ids_pc" "$root/examples/list_ids.cpp" $flags
check_listing "$work/list_ids_pc"

echo "-- C-only consumers of the static library: pkg-config --static, and CMake with LANGUAGES C"
check_summary() { # PROGRAM
  [ "$("$1" "$root/samples/sample.d88" | grep -c '16 records, 0 flagged')" = 44 ] ||
    fail "$1 did not describe the sample's 44 tracks"
}
# shellcheck disable=SC2046
gcc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/summary_static" \
  "$root/examples/c/track_summary.c" \
  $(PKG_CONFIG_PATH="$work/prefix/$lib/pkgconfig" pkg-config --static --cflags --libs quendarix) ||
  fail "a C program does not link the static library with pkg-config --static"
check_summary "$work/summary_static"
mkdir -p "$work/c-only"
cat >"$work/c-only/CMakeLists.txt" <<C_ONLY
cmake_minimum_required(VERSION 3.21)
project(c_only LANGUAGES C)
find_package(quendarix 6.0 REQUIRED)
add_executable(track_summary "$root/examples/c/track_summary.c")
target_link_libraries(track_summary PRIVATE quendarix::d88image)
C_ONLY
cmake -S "$work/c-only" -B "$work/c-only/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null ||
  fail "a C-only CMake project does not configure with the package"
cmake --build "$work/c-only/build" >/dev/null || fail "a C-only CMake project does not link the static library"
check_summary "$work/c-only/build/track_summary"

echo "-- a C-only consumer of the shared library"
cmake -S "$root" -B "$work/build-shared" -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=ON \
  -DQUENDARIX_BUILD_TOOL=OFF >/dev/null
cmake --build "$work/build-shared" --parallel "$jobs" >/dev/null
cmake --install "$work/build-shared" --prefix "$work/prefix-shared" >/dev/null
# shellcheck disable=SC2046
gcc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/summary_shared" \
  "$root/examples/c/track_summary.c" \
  $(PKG_CONFIG_PATH="$work/prefix-shared/$lib/pkgconfig" pkg-config --cflags --libs quendarix) ||
  fail "a C program does not link the shared library with pkg-config"
LD_LIBRARY_PATH="$work/prefix-shared/$lib" check_summary "$work/summary_shared"
rm -rf "$work/c-only/build"
cmake -S "$work/c-only" -B "$work/c-only/build" -DCMAKE_PREFIX_PATH="$work/prefix-shared" >/dev/null ||
  fail "a C-only CMake project does not configure with the shared package"
cmake --build "$work/c-only/build" >/dev/null || fail "a C-only CMake project does not link the shared library"
check_summary "$work/c-only/build/track_summary"

echo "-- the reader manual's snippets, as they stand"
# The fenced blocks of the manual's section on using the reader, and its
# one-line command without CMake, each taken from doc/reader.md itself.
manual=$root/doc/reader.md
readme_block() { # LANGUAGE INDEX
  awk -v language="$1" -v wanted="$2" '
    /^## / { inside = ($0 == "## Using the reader in your program") }
    inside && $0 == "```" language { count++; if (count == wanted) { taking = 1; next } }
    taking && $0 == "```" { exit }
    taking { print }' "$manual"
}
snippets=$work/snippets
mkdir -p "$snippets/installed" "$snippets/fetched" "$snippets/subdirectory"
readme_block cpp 1 >"$snippets/myprogram.cpp"
[ -s "$snippets/myprogram.cpp" ] || fail "doc/reader.md holds no program"
check_snippet() { # PROGRAM
  local ids expected=""
  ids=$("$1" "$root/samples/sample.d88") || fail "$1 failed on the sample"
  for r in $(seq 1 16); do expected+="C=1 H=0 R=$r N=1"$'\n'; done
  [ "$ids"$'\n' = "$expected" ] || fail "$1 did not list track 2 of the sample: $ids"
}
project_head='cmake_minimum_required(VERSION 3.21)
project(myprogram LANGUAGES CXX)
add_executable(myprogram ../myprogram.cpp)'
{ echo "$project_head"; readme_block cmake 1; } >"$snippets/installed/CMakeLists.txt"
cmake -S "$snippets/installed" -B "$snippets/installed/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
  >/dev/null || fail "the manual's find_package snippet does not configure"
cmake --build "$snippets/installed/build" >/dev/null || fail "the find_package snippet does not build"
check_snippet "$snippets/installed/build/myprogram"
# FetchContent from this clone, at the branch the manual names.
{ echo "$project_head"; readme_block cmake 2 | sed "s|<url of this repository>|$root|"; } \
  >"$snippets/fetched/CMakeLists.txt"
cmake -S "$snippets/fetched" -B "$snippets/fetched/build" >/dev/null ||
  fail "the manual's FetchContent snippet does not configure"
cmake --build "$snippets/fetched/build" >/dev/null || fail "the FetchContent snippet does not build"
check_snippet "$snippets/fetched/build/myprogram"
subdirectory=$(grep -o 'add_subdirectory(path/to/quendarix)' "$manual" | head -n1)
[ -n "$subdirectory" ] || fail "doc/reader.md names no add_subdirectory line"
# The line as written, with this clone where it names path/to/quendarix.
mkdir -p "$snippets/subdirectory/path/to"
ln -s "$root" "$snippets/subdirectory/path/to/quendarix"
{ echo "$project_head"; echo "$subdirectory"
  echo "target_link_libraries(myprogram PRIVATE quendarix::d88image)"; } \
  >"$snippets/subdirectory/CMakeLists.txt"
cmake -S "$snippets/subdirectory" -B "$snippets/subdirectory/build" >/dev/null ||
  fail "the manual's add_subdirectory line does not configure"
cmake --build "$snippets/subdirectory/build" >/dev/null || fail "the add_subdirectory line does not build"
check_snippet "$snippets/subdirectory/build/myprogram"
command=$(grep -o '`c++ -std=c++17 myprogram.cpp $(pkg-config --cflags --libs quendarix)`' \
  "$manual" | head -n1 | tr -d '`')
[ -n "$command" ] || fail "doc/reader.md names no command without CMake"
(cd "$snippets" && PKG_CONFIG_PATH="$work/prefix/$lib/pkgconfig" eval "$command -o myprogram-pc") ||
  fail "the manual's command without CMake fails"
check_snippet "$snippets/myprogram-pc"

echo "-- every complete C++ program of the reader's manual compiles without a warning"
# The fenced C++ blocks of doc/reader.md that are programs (those with a
# main; the rest are fragments of one), against the installed headers.
awk -v dir="$snippets" '
  $0 == "```cpp" { count++; file = dir "/snippet" count ".cpp"; next }
  file != "" && $0 == "```" { close(file); file = ""; next }
  file != "" { print > file }' "$manual"
count=0
for snippet in "$snippets"/snippet*.cpp; do
  grep -q '^int main(' "$snippet" || continue
  g++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -I"$work/prefix/include" -c "$snippet" \
    -o "$snippet.o" || fail "the manual's program $(basename "$snippet") does not compile clean"
  count=$((count + 1))
done
[ "$count" -ge 2 ] || fail "doc/reader.md holds $count complete C++ programs"

echo "-- find_package refuses components it does not have"
mkdir -p "$work/components"
cat >"$work/components/CMakeLists.txt" <<'COMPONENTS'
cmake_minimum_required(VERSION 3.21)
project(components LANGUAGES CXX)
find_package(quendarix 6.0 REQUIRED COMPONENTS anything)
COMPONENTS
! cmake -S "$work/components" -B "$work/components/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
  >/dev/null 2>&1 || fail "find_package accepted an unknown component"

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
# The parent's own strict warnings apply to quendarix's sources too.
cmake -S "$work/parent" -B "$work/parent/build" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wshadow -Werror" \
  >/dev/null
cmake --build "$work/parent/build" >/dev/null || fail "quendarix does not build under -Wshadow -Werror"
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

echo "-- a parent that installs an export of a target linking the reader"
mkdir -p "$work/exporter"
cat >"$work/exporter/CMakeLists.txt" <<EXPORTER
cmake_minimum_required(VERSION 3.21)
project(exporter LANGUAGES CXX)
add_subdirectory("$root" quendarix)
add_library(exporter STATIC "$root/examples/list_ids.cpp")
target_link_libraries(exporter PUBLIC quendarix::d88image)
install(TARGETS exporter EXPORT exporterTargets ARCHIVE DESTINATION lib)
install(EXPORT exporterTargets DESTINATION lib/cmake/exporter)
EXPORTER
cmake -S "$work/exporter" -B "$work/exporter/build" -DQUENDARIX_INSTALL=ON >/dev/null ||
  fail "a parent's install(EXPORT) does not configure with QUENDARIX_INSTALL=ON, as doc/reader.md says"

echo "-- consumers build and run on the installed package"

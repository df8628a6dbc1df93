#!/usr/bin/env bash
# Builds quendarix with its tests and runs every test suite, after checking
# that the sources are formatted with the project's .clang-format and that
# the man page is clean:
#   1. the native build (g++) with all tests, the fault-injection suite
#      included; the reader's stack use (-fstack-usage, at most 8 KiB a
#      function) and its public headers compiled after <X11/Xlib.h> and
#      <windows.h>;
#   2. the same tests built with clang under AddressSanitizer and
#      UndefinedBehaviorSanitizer;
#   3. a fuzz run of the reader, QUENDARIX_FUZZ_SECONDS long (default 60;
#      0 skips it);
#   4. the shared library build (BUILD_SHARED_LIBS=ON) with all tests, a
#      check that it exports exactly the symbols that
#      image/exported_symbols.txt lists (versioned QUENDARIX_<major>.<minor>
#      of the release that added each), its ABI against the dump in
#      image/abi, and again with the reader's state 1 KiB larger (the ABI
#      must not change), and an install of it to a temporary
#      prefix that must run there with nothing set;
#   5. the consumer check: install, then build examples/ on the installed
#      package three ways, C-only programs on the static and the shared
#      library, and the README's snippets as they stand; then the Python
#      package installed offline into a fresh virtual environment, its
#      tests (pytest, hypothesis) and the Python example on it against
#      list_ids;
#   6. the packages of a static and a shared build: TGZ and DEBs (the
#      Python package's python3-quendarix among them), every DEB checked by
#      lintian --pedantic, with no tag left but overridden ones;
#   7. the Windows build (mingw-w64) with all tests run under wine, its ZIP
#      package, and the reader's tests against a DLL build, whose exports
#      are checked against the same list, with its SDK ZIP (what it holds,
#      the DLL's imports, a C program built on it alone run under wine).
# First it checks that every Debian package the suites need is installed.
# When some are missing it names them all with the one apt-get line that
# brings them; as root, or with sudo that needs no password, it installs
# them itself. QUENDARIX_NO_INSTALL=1 only names them.
#   ./run_tests.sh                      all of the above (what CI runs)
#   ./run_tests.sh all                  the same
#   ./run_tests.sh native|sanitize|fuzz|shared|consumers|python|packages|windows
#                                       one stage (1: native, with the
#                                       formatting, stack and header checks;
#                                       consumers and python build the
#                                       native tree first where it is missing)
#   ./run_tests.sh quick                the short loop for developers: an
#                                       incremental build in build-quick and
#                                       the tests not labelled fault, root or
#                                       slow; no packages are checked or
#                                       installed
#   ./run_tests.sh --prerequisites-only the check (and install) alone
set -euo pipefail
cd "$(dirname "$0")"

stage=${1:-all}
case "$stage" in
  all | native | sanitize | fuzz | shared | consumers | python | packages | windows | quick | \
    --prerequisites-only) ;;
  *)
    echo "usage: ./run_tests.sh [all|quick|native|sanitize|fuzz|shared|consumers|python|packages|windows|--prerequisites-only]" >&2
    exit 2
    ;;
esac

if [ "$stage" = quick ]; then
  quick_jobs=$(nproc 2>/dev/null || echo 2)
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  [ -f build-quick/CMakeCache.txt ] || cmake -S . -B build-quick "${generator[@]}" -DQUENDARIX_WERROR=ON
  cmake --build build-quick --parallel "$quick_jobs"
  ctest --test-dir build-quick --output-on-failure --parallel "$quick_jobs" -LE '^(fault|root|slow)$'
  exit 0
fi

# Every package the suites need, with what needs it.
prerequisites=(
  cmake make g++ pkg-config file binutils # the build, the packages' checks
  libgtest-dev googletest                 # the tests; the sources for the Windows build
  libbenchmark-dev                        # the benchmarks, built with the native tests
  clang libclang-rt-14-dev                # the sanitizer build and the fuzzer
  clang-format groff-base mandoc          # formatting and the man page
  strace util-linux valgrind              # the fault suite; losetup for the loop device test
  acl attr bindfs fuse3 e2fsprogs         # access lists, attributes, a FUSE view, chattr
  fusefat dosfstools                      # FAT through FUSE: no owners, no modes
  mtools                                  # the FAT12 file systems the writer makes, read by mdir
  libx11-dev                              # the public headers compiled after <X11/Xlib.h>
  dpkg-dev lintian unzip                  # the packages and their checks
  abigail-tools                           # the shared library's ABI against its kept dump
  python3                                 # the Python example, against the shared build
  python3-venv python3-setuptools python3-dev pybind11-dev python3-pybind11  # the Python package
  python3-pytest python3-hypothesis       # the Python package's tests
  python3-mypy                            # the Python package's types, --strict
  libcli11-dev nlohmann-json3-dev         # the inspector's command line and JSON
  libssl-dev zlib1g-dev                   # the inspector's hash: libcrypto's digests, zlib's CRC-32
  libpugixml-dev                          # the inspector's verify: XML lists of hashes
  libz-mingw-w64-dev                      # zlib's CRC-32 for the Windows build's hash
  librsvg2-bin                            # rsvg-convert: the inspector's map, rendered in its test
  python3-jsonschema xxd                  # the inspector's JSON against its schema, its dumps
  g++-mingw-w64-x86-64-posix wine wine64  # the Windows build and its tests
)

missing=()
if command -v dpkg-query >/dev/null; then
  for package in "${prerequisites[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
else
  echo "== note: no dpkg-query; the suites expect these Debian packages: ${prerequisites[*]}"
fi
if [ "${#missing[@]}" -gt 0 ]; then
  install_line="apt-get install -y --no-install-recommends ${missing[*]}"
  echo "== missing packages: ${missing[*]}"
  if [ "${QUENDARIX_NO_INSTALL:-0}" != 1 ] && { [ "$(id -u)" = 0 ] || sudo -n true 2>/dev/null; }; then
    sudo=()
    [ "$(id -u)" = 0 ] || sudo=(sudo -n)
    echo "== installing them: apt-get update && $install_line"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" $install_line
  else
    echo "Install them with:" >&2
    echo "  sudo apt-get update && sudo $install_line" >&2
    exit 1
  fi
fi
if [ "${1:-}" = --prerequisites-only ]; then
  exit 0
fi

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${QUENDARIX_FUZZ_SECONDS:-60}
# Each stage, by its word.
stage_native() {
  echo "== formatting (clang-format) and the man pages (groff, mandoc)"
  git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror
  man_warnings=$(for page in doc/quendarix.1 doc/quendarix-inspect.1 doc/quendarix-edit.1; do
    groff -man -Tutf8 -ww -z "$page" 2>&1; mandoc -Tlint -W warning "$page" 2>&1 || true; done)
  [ -z "$man_warnings" ] || { echo "$man_warnings" >&2; exit 1; }

  echo "== native build and tests"
  cmake -S . -B build-tests -DQUENDARIX_BUILD_INSPECTOR=ON -DQUENDARIX_WERROR=ON -DQUENDARIX_BENCH=ON
  cmake --build build-tests --parallel "$jobs"
  ctest --test-dir build-tests --output-on-failure --parallel "$jobs"

  echo "== the reader's stack use and its headers after common macros"
  .ci/check_stack.sh
  .ci/check_headers.sh build-tests
}

# What the consumer and Python stages take from the native build, when they
# run alone: the programs and the test helpers, built without their tests run.
build_native() {
  cmake -S . -B build-tests -DQUENDARIX_BUILD_INSPECTOR=ON -DQUENDARIX_WERROR=ON -DQUENDARIX_BENCH=ON
  cmake --build build-tests --parallel "$jobs"
}

stage_sanitize() {
  echo "== sanitizer build (clang, ASan + UBSan) and tests"
  cmake -S . -B build-sanitize -DQUENDARIX_BUILD_INSPECTOR=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENDARIX_SANITIZE=ON -DQUENDARIX_WERROR=ON
  cmake --build build-sanitize --parallel "$jobs"
  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs"
}

stage_fuzz() {
  if [ "$fuzz_seconds" -gt 0 ]; then
    echo "== fuzzing the reader for $fuzz_seconds seconds"
    fuzz/run.sh "$fuzz_seconds"
  fi
}

stage_shared() {
  echo "== shared library build and tests, and an install of it that starts"
  cmake -S . -B build-shared -DQUENDARIX_BUILD_INSPECTOR=ON -DBUILD_SHARED_LIBS=ON -DQUENDARIX_WERROR=ON
  cmake --build build-shared --parallel "$jobs"
  ctest --test-dir build-shared --output-on-failure --parallel "$jobs"
  .ci/check_exports.sh build-shared/image/libquendarix-d88image.so
  .ci/check_abi.sh
  .ci/check_abi.sh --grown-state
  installed=$(mktemp -d)
  cmake --install build-shared --prefix "$installed/prefix" >/dev/null
  mkdir "$installed/run"
  (cd "$installed/run" && env -i PATH=/usr/bin:/bin "$installed/prefix/bin/quendarix" "$OLDPWD/samples/sample.d88" >/dev/null) ||
    { echo "the installed shared build does not run" >&2; exit 1; }
  rm -rf "$installed"
}

stage_consumers() {
  echo "== consumer check"
  .ci/check_consumers.sh
}

stage_python() {
  echo "== the Python package, installed offline into a fresh virtual environment, and its tests"
  venv=$(mktemp -d)
  /usr/bin/python3 -m venv --system-site-packages "$venv/env"
  "$venv/env/bin/pip" install --quiet --no-build-isolation --no-index ./python
  (cd "$venv" && QUENDARIX_TOOL="$OLDPWD/build-tests/quendarix" "$venv/env/bin/python" -m pytest -q \
    -p no:cacheprovider "$OLDPWD/python/tests")
  (cd "$venv" && "$venv/env/bin/python" -m mypy --strict --no-incremental -p quendarix)
  .ci/check_python.sh build-tests "$venv/env/bin/python"
  rm -rf "$venv"
}

stage_packages() {
  echo "== packages (TGZ, DEB) of static and shared builds, and lintian"
  for kind in static shared; do
    shared=OFF
    [ "$kind" = shared ] && shared=ON
    cmake -S . -B "build-package-$kind" -DQUENDARIX_BUILD_INSPECTOR=ON -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=$shared -DQUENDARIX_WERROR=ON \
      -DQUENDARIX_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3
    cmake --build "build-package-$kind" --parallel "$jobs"
    (cd "build-package-$kind" && rm -f ./*.deb ./*.tar.gz && cpack -G "TGZ;DEB")
    lintian --pedantic -I --fail-on error,warning,info,pedantic "build-package-$kind"/*.deb
  done
}

stage_windows() {
  echo "== Windows build (mingw-w64) and tests under wine"
  cmake -S . -B build-win -DQUENDARIX_BUILD_INSPECTOR=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUENDARIX_WERROR=ON
  cmake --build build-win --parallel "$jobs"
  # Under wine a test now and then dies before its program starts (no
  # output at all, in a hundredth of a second: wine's own start racing its
  # server); a failed test is run once more, so a real failure, which fails
  # both times, still fails the stage.
  ctest --test-dir build-win --output-on-failure --parallel "$jobs" --repeat until-pass:2
  (cd build-win && rm -f ./*.zip && cpack -G ZIP)
  zip=$(ls build-win/quendarix-*-Windows-x86_64.zip)
  zipped=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | grep -v '^$' | sort | tr '\n' ' ')
  [ "$zipped" = "LICENSE.txt README.txt quendarix-edit.exe quendarix-inspect.exe quendarix.exe " ] ||
    { echo "the Windows ZIP holds: $zipped" >&2; exit 1; }
  for text in LICENSE.txt README.txt; do
    [ "$(unzip -p "$zip" "*/$text" | grep -c $'\r$')" = "$(unzip -p "$zip" "*/$text" | wc -l)" ] ||
      { echo "$text in the Windows ZIP does not end its lines in CR LF" >&2; exit 1; }
  done

  echo "== Windows DLL build, the reader's tests under wine, and the SDK ZIP"
  cmake -S . -B build-win-shared -DQUENDARIX_BUILD_INSPECTOR=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DBUILD_SHARED_LIBS=ON -DQUENDARIX_WERROR=ON
  cmake --build build-win-shared --parallel "$jobs"
  ctest --test-dir build-win-shared --output-on-failure --parallel "$jobs" --repeat until-pass:2 \
    -R '^(Read|Listing|Hostile|NextInRun)'
  .ci/check_exports.sh build-win-shared/libquendarix-d88image.dll x86_64-w64-mingw32-objdump \
    x86_64-w64-mingw32-c++filt
  (cd build-win-shared && rm -f ./*.zip && cpack -G ZIP)
  .ci/check_windows_sdk.sh build-win-shared samples/sample.d88
}

case "$stage" in
  all)
    for each in native sanitize fuzz shared consumers python packages windows; do
      "stage_$each"
    done
    echo "== all suites passed"
    ;;
  consumers | python)
    [ -x build-tests/quendarix ] || build_native
    "stage_$stage"
    echo "== the $stage stage passed"
    ;;
  *)
    "stage_$stage"
    echo "== the $stage stage passed"
    ;;
esac

#!/usr/bin/env bash
# Builds quendarix with its tests and runs every test suite:
#   1. the native build (g++) with all tests;
#   2. the same tests built with clang under AddressSanitizer and
#      UndefinedBehaviorSanitizer;
#   3. a fuzz run of the reader, QUENDARIX_FUZZ_SECONDS long (default 60;
#      0 skips it).
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${QUENDARIX_FUZZ_SECONDS:-60}

echo "== native build and tests"
cmake -S . -B build-tests -DQUENDARIX_WERROR=ON -DQUENDARIX_BENCH=ON
cmake --build build-tests --parallel "$jobs"
ctest --test-dir build-tests --output-on-failure --parallel "$jobs"

echo "== sanitizer build (clang, ASan + UBSan) and tests"
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDARIX_SANITIZE=ON -DQUENDARIX_WERROR=ON
cmake --build build-sanitize --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs"

if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzzing the reader for $fuzz_seconds seconds"
  fuzz/run.sh "$fuzz_seconds"
fi

echo "== all suites passed"

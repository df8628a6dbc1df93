#!/usr/bin/env bash
# Builds quendarix with its tests and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc 2>/dev/null || echo 2)

echo "== native build and tests"
cmake -S . -B build-tests -DQUENDARIX_WERROR=ON
cmake --build build-tests --parallel "$jobs"
ctest --test-dir build-tests --output-on-failure --parallel "$jobs"

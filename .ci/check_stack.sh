#!/usr/bin/env bash
# Builds the reader with -fstack-usage and fails when any of its functions
# needs more than LIMIT bytes of stack (default 8192), or a size the
# compiler cannot bound: a reader may run on a thread with a small stack.
#   check_stack.sh [LIMIT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
limit=${1:-8192}
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$root" -B "$build" -DBUILD_TESTING=OFF -DQUENDARIX_BUILD_TOOL=OFF -DQUENDARIX_INSTALL=OFF \
  -DCMAKE_CXX_FLAGS=-fstack-usage >/dev/null
cmake --build "$build" --target quendarix_d88image --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null
usage=$(find "$build" -name '*.su' -exec cat {} +)
[ -n "$usage" ] || { echo "no stack usage was written" >&2; exit 1; }
over=$(awk -F'\t' -v limit="$limit" '$2 > limit || $3 !~ /^static$/' <<<"$usage")
if [ -n "$over" ]; then
  echo "functions of the reader that need more than $limit bytes of stack:" >&2
  echo "$over" >&2
  exit 1
fi
largest=$(sort -t$'\t' -k2 -n <<<"$usage" | tail -n1)
echo "largest stack frame of the reader: ${largest##*:}"

#!/usr/bin/env bash
# Builds the reader's fuzzer, the inspector's, the writer's and the files
# library's with clang and runs the reader's for SECONDS seconds (default
# 60) and, beside it, the inspector's and then the writer's for half as long
# each, on a seed corpus made by the tests' image builder (the writer's from
# its own edit scripts), and the files library's for half as long beside
# them (its inputs damage disks with file systems built in code).
# Any crash, sanitizer report, leak or input slower than one second ends the
# run with a non-zero status and leaves the input in build-fuzz/artifacts/.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDARIX_FUZZ=ON -DBUILD_TESTING=OFF -DQUENDARIX_WERROR=ON -DQUENDARIX_BUILD_INSPECTOR=ON
cmake --build "$build" --target quendarix_reader_fuzzer quendarix_inspect_fuzzer quendarix_write_fuzzer \
  quendarix_files_fuzzer quendarix_make_seeds --parallel "$jobs"

seeds=$build/seeds
corpus=$build/corpus
artifacts=$build/artifacts
rm -rf "$seeds"
mkdir -p "$corpus" "$corpus-inspect" "$corpus-write" "$corpus-files" "$artifacts"
"$build/fuzz/quendarix_make_seeds" "$seeds"

# The two fuzzers run side by side, each on one core; the run fails when
# either does.
"$build/fuzz/quendarix_reader_fuzzer" \
  -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "$corpus" "$seeds" &
reader=$!

# A files input starts with the byte that picks its disk and options.
mkdir -p "$seeds-files"
for pick in 0 1 2 3 4 5 6 7; do
  printf "\\$(printf '%03o' "$pick")" > "$seeds-files/disk$pick"
done
"$build/fuzz/quendarix_files_fuzzer" \
  -max_total_time="$(( (seconds + 1) / 2 ))" -timeout=2 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$artifacts/files-" \
  "$corpus-files" "$seeds-files" &
files=$!

status=0
"$build/fuzz/quendarix_inspect_fuzzer" \
  -max_total_time="$(( (seconds + 1) / 2 ))" -timeout=2 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$artifacts/inspect-" \
  "$corpus-inspect" "$seeds" || status=$?
# An edit script starts with the base image it edits: one seed for each.
mkdir -p "$seeds-write"
for base in 0 1 2 3 4; do
  printf "\\$(printf '%03o' "$base")\\000\\001\\002\\003\\004\\005\\006\\007" > "$seeds-write/base$base"
done
"$build/fuzz/quendarix_write_fuzzer" \
  -max_total_time="$(( (seconds + 1) / 2 ))" -timeout=2 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$artifacts/write-" \
  "$corpus-write" "$seeds-write" || status=$?
wait "$reader" || status=$?
wait "$files" || status=$?
exit "$status"

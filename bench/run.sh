#!/usr/bin/env bash
# Measures quendarix side by side with the least work the extraction can do,
# and prints the ratios against their targets:
#   standard image: whole-process time (hyperfine) within 1.2 x the lower
#     bound's, instruction count (callgrind, start-up included) within 2 x,
#     read and seek system calls (strace) at most 2 per sector read, peak
#     resident size within 1.5 x;
#   hostile image (touched tracks of 65535 records): time within 50 x cat's.
# Then runs the reader's Google Benchmark. Needs hyperfine, valgrind and
# strace (Debian packages of those names) and libbenchmark-dev.
# Exits 1 when a target is missed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENDARIX_BENCH_BUILD:-$root/build-bench}
runs=${QUENDARIX_BENCH_RUNS:-300}
hostile_runs=${QUENDARIX_BENCH_HOSTILE_RUNS:-30}

for tool in hyperfine valgrind strace; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh needs $tool (apt-get install $tool)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDARIX_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null

quendarix=$build/quendarix
lower=$build/bench/lower_bound
images=$build/images
"$build/bench/make_bench_images" "$images"
standard=$images/standard.d88
hostile=$images/hostile.d88

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The two programs must agree before they are compared.
"$quendarix" "$standard" >/dev/null
md5sum OP GAME ED1 ED2 >expected.md5
rm -f OP GAME ED1 ED2
"$lower" "$standard" >/dev/null
md5sum --quiet -c expected.md5
"$quendarix" "$hostile" >/dev/null
md5sum --quiet -c expected.md5

sectors=$((40 + 78 + 26 + 11))
failed=0

# Prints a line "name value target ratio verdict" and remembers a failure.
report() {
  local name=$1 measured=$2 base=$3 limit=$4
  local ratio
  ratio=$(awk -v a="$measured" -v b="$base" 'BEGIN { printf "%.3f", a / b }')
  local verdict=PASS
  if ! awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r <= l) }'; then
    verdict=FAIL
    failed=1
  fi
  printf '%-34s %14s %14s %8s  (target <= %s)  %s\n' "$name" "$measured" "$base" "$ratio" "$limit" "$verdict"
}

# Mean wall time in microseconds of each command, from hyperfine's CSV; the
# first argument is the number of runs.
mean_times() {
  local count=$1
  shift
  hyperfine -N --warmup 3 --runs "$count" --export-csv times.csv "$@" >/dev/null
  awk -F, 'NR > 1 { printf "%.1f\n", $2 * 1e6 }' times.csv
}

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }'
}

# read, pread, readv and lseek calls of the whole process.
io_calls() {
  strace -f -c -o strace.txt "$@" >/dev/null
  awk '$NF ~ /^(read|pread64|readv|preadv|lseek|_llseek)$/ { sum += $4 } END { print sum + 0 }' strace.txt
}

peak_rss() {
  local most=0 kib
  for _ in 1 2 3 4 5; do
    kib=$("$build/bench/peak_rss" "$@")
    [ "$kib" -gt "$most" ] && most=$kib
  done
  echo "$most"
}

printf '%-34s %14s %14s %8s\n' "measure" "quendarix" "baseline" "ratio"
mapfile -t standard_times < <(mean_times "$runs" "$quendarix $standard" "$lower $standard")
report "standard: time (us) vs lower bound" "${standard_times[0]}" "${standard_times[1]}" 1.2
report "standard: instructions vs lower" "$(instructions "$quendarix" "$standard")" \
  "$(instructions "$lower" "$standard")" 2
calls=$(io_calls "$quendarix" "$standard")
report "standard: read+seek calls/sector" "$calls" "$sectors" 2
report "standard: peak RSS (KiB) vs lower" "$(peak_rss "$quendarix" "$standard")" \
  "$(peak_rss "$lower" "$standard")" 1.5
mapfile -t hostile_times < <(mean_times "$hostile_runs" "$quendarix $hostile" "cat $hostile")
report "hostile: time (us) vs cat" "${hostile_times[0]}" "${hostile_times[1]}" 50

echo
"$build/bench/reader_benchmark" --benchmark_min_time=0.2

exit "$failed"

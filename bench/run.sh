#!/usr/bin/env bash
# Measures quendarix side by side with the least work the extraction can do,
# and prints each figure with its bound:
#   standard image: whole-process time (hyperfine) within 1.2 x the lower
#     bound's, instruction count (callgrind, start-up included) within
#     1.5 x, read and seek system calls (strace) at most 2 per sector read,
#     peak resident size within 1.5 x;
#   every other layout within 3 x the time of cat reading the same file:
#     touched tracks of 65535 records, the wanted ones last; 65535 empty
#     records before them; and sparse images whose tracks all start with one
#     chain of 65380 records of 0, 256, 2031, 2032, 4080, 8192 (512 MiB) and
#     32768 bytes (2 GiB) of data each;
#   the writer's library loading a 1.2 MB 2HD image and saving it to a new
#     file within 2 x the time of cp copying it; the inspector's hash of it
#     within 1.5 x the sum of sha1sum, md5sum, sha256sum and zlib's CRC-32,
#     and its compare of two such images within 2 x cmp of two identical
#     files;
#   the inspector's files listing of a 1.23 MB FAT12 disk of 61 files (made
#     by mtools) within 2 x the time of its records listing, and its
#     extract --all reading no byte of the image twice (strace);
#   the reader reading every sector of the standard image with ReadSector:
#     in stored order (alone, or after listing its track) at most one read
#     call for 16 sectors, the tracks backward at most one for 4, in a
#     shuffled order at most one a sector, bringing at most twice the
#     records' bytes, in at most 1.2 x the time of a bare pread of each
#     sector, and at most twice the instructions of one run over the whole
#     disk.
# Then runs the reader's Google Benchmark, and the Python package's sector
# reads against a pure-Python parser (bench/python_sectors.py: at most the
# parser's cost a sector, a fifth of it for a whole track in one run; both
# missed today, see doc/performance.md). Needs hyperfine, valgrind, strace
# and mtools (Debian packages of those names), libbenchmark-dev and Debian's
# Python packaging (python3-venv, pybind11-dev, python3-pybind11).
# Every figure comes from runs whose status and outputs were checked; a run
# that fails ends the script. Exits 1 when a bound is missed.
set -euo pipefail
# Every program the script runs and counts runs in one small environment,
# the same for all (glibc's start-up scans the environment: its size moves
# the instruction counts): the script starts itself again in it.
if [ -z "${QUENDARIX_BENCH_SMALL_ENV:-}" ]; then
  passed=()
  for name in QUENDARIX_BENCH_BUILD QUENDARIX_BENCH_ROUNDS QUENDARIX_BENCH_RUNS \
              QUENDARIX_BENCH_HOSTILE_RUNS QUENDARIX_BENCH_SPARSE_ROUNDS QUENDARIX_BENCH_CHAIN_RUNS; do
    [ -z "${!name:-}" ] || passed+=("$name=${!name}")
  done
  exec env -i QUENDARIX_BENCH_SMALL_ENV=1 PATH=/usr/bin:/bin LANG=C HOME="${HOME:-/root}" \
    TMPDIR="${TMPDIR:-/tmp}" "${passed[@]}" bash "$0" "$@"
fi
echo "== every program runs in this environment: $(env | grep -v '^_=' | sort | tr '\n' ' ')"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENDARIX_BENCH_BUILD:-$root/build-bench}
rounds=${QUENDARIX_BENCH_ROUNDS:-10}
runs=${QUENDARIX_BENCH_RUNS:-60}
hostile_runs=${QUENDARIX_BENCH_HOSTILE_RUNS:-10}
sparse_rounds=${QUENDARIX_BENCH_SPARSE_ROUNDS:-4}
chain_runs=${QUENDARIX_BENCH_CHAIN_RUNS:-10}

for tool in hyperfine valgrind strace mformat; do
  command -v "$tool" >/dev/null ||
    { echo "bench/run.sh needs $tool (apt-get install ${tool/mformat/mtools})" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDARIX_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null

quendarix=$build/quendarix
lower=$build/bench/quendarix_lower_bound
images=$build/images
"$build/bench/quendarix_make_bench_images" "$images"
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
rm -f OP GAME ED1 ED2
sparse=$images/sparse.d88
"$quendarix" "$sparse" >/dev/null
md5sum --quiet -c expected.md5
rm -f OP GAME ED1 ED2

sectors=$((40 + 78 + 26 + 11))
failed=0

# Prints a line "name measured baseline ratio target verdict" and remembers a
# failure. The ratio is given, or measured / baseline when it is empty.
report() {
  local name=$1 measured=$2 base=$3 limit=$4 ratio=${5:-}
  # A figure missing or not a number (a run that gave none) ends the script.
  [[ "$measured" =~ ^[0-9]+(\.[0-9]+)?$ && "$base" =~ ^[0-9]+(\.[0-9]+)?$ ]] ||
    { echo "no figure for: $name ('$measured' against '$base')" >&2; exit 1; }
  [ -n "$ratio" ] || ratio=$(awk -v a="$measured" -v b="$base" 'BEGIN { printf "%.3f", a / b }')
  ratio=$(awk -v r="$ratio" 'BEGIN { printf "%.3f", r }')
  local verdict=PASS
  if ! awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r <= l) }'; then
    verdict=FAIL
    failed=1
  fi
  printf '%-36s %12s %12s %8s  (target <= %s)  %s\n' "$name" "$measured" "$base" "$ratio" "$limit" "$verdict"
}

# Whole-process time of command A against command B, as hyperfine measures
# it. The machine drifts over seconds, so the runs go in rounds that
# alternate the order of the two commands; each round gives the ratio of the
# medians, and the median of those ratios is the figure. Every run must end
# with status 0, and the outputs the runs leave must be those of
# expected.md5; with a fifth argument (an image whose stretches are all
# missing) A must end with status 2 each time and leave the outputs of that
# md5 file instead. Prints "ratio median-A-us median-B-us" (the medians of
# the last round).
# A sixth argument gives the status every run of A must end with instead
# (0: the md5 file is only another set of outputs).
time_ratio() {
  local rounds=$1 count=$2 a=$3 b=$4 sums=${5:-expected.md5} ratios=() first second ma mb
  local want=${6:-}
  [ -n "$want" ] || { [ -z "${5:-}" ] && want=0; } || want=2
  local judge=()
  [ "$want" = 0 ] || judge=(-i)
  for ((round = 0; round < rounds; round++)); do
    if ((round % 2 == 0)); then first=$a second=$b; else first=$b second=$a; fi
    # A run that fails fails hyperfine, and so the benchmark: a figure counts
    # only from runs that did their work.
    hyperfine -N "${judge[@]}" --warmup 5 --runs "$count" --export-csv times.csv \
      --export-json times.json "$first" "$second" >/dev/null 2>&1 ||
      { echo "a timed run failed: $first / $second" >&2; exit 1; }
    if [ "$want" != 0 ]; then
      # Every run of A ended with status $want, every run of B with 0.
      python3 - "$a" times.json "$want" <<'STATUSES' || { echo "a timed run ended otherwise: $a" >&2; exit 1; }
import json, sys
for result in json.load(open(sys.argv[2]))["results"]:
    wanted = int(sys.argv[3]) if result["command"] == sys.argv[1] else 0
    if any(code != wanted for code in result["exit_codes"]):
        sys.exit(1)
STATUSES
    fi
    ma=$(awk -F, -v c="$a" 'NR > 1 && $1 == c { print $4 * 1e6 }' times.csv)
    mb=$(awk -F, -v c="$b" 'NR > 1 && $1 == c { print $4 * 1e6 }' times.csv)
    ratios+=("$(awk -v x="$ma" -v y="$mb" 'BEGIN { printf "%.4f", x / y }')")
  done
  local middle
  middle=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  # What the timed runs left must be the exact outputs.
  md5sum --quiet -c "$sums" >/dev/null || { echo "a timed run wrote other outputs" >&2; exit 1; }
  printf '%s %.0f %.0f\n' "$middle" "$ma" "$mb"
}

# The instructions of a whole run under callgrind, start-up included, in a
# folder of its own: the figure counts only when the run ended with status
# 0 and wrote the four exact outputs.
instructions() {
  local folder status=0 count
  folder=$(mktemp -d "$work/callgrind.XXXXXX")
  count=$(cd "$folder" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }') || status=$?
  (cd "$folder" && md5sum --quiet -c "$work/expected.md5") >/dev/null 2>&1 || status=1
  [ "$status" = 0 ] && [ -n "$count" ] ||
    { echo "the run under callgrind failed or wrote other outputs: $*" >&2; exit 1; }
  echo "$count"
}

# read, pread, readv and lseek calls of the whole process, from strace -c.
io_sum() {
  awk '$NF ~ /^(read|pread64|readv|preadv|lseek|_llseek)$/ { sum += $4 } END { print sum + 0 }' strace.txt
}

# The program's calls on the standard image: the figure counts only when
# the traced run ended with status 0 and wrote the four exact outputs.
io_calls() {
  rm -f OP GAME ED1 ED2
  strace -f -c -o strace.txt "$@" >/dev/null || { echo "the traced run failed: $*" >&2; exit 1; }
  md5sum --quiet -c expected.md5 >/dev/null 2>&1 ||
    { echo "the traced run wrote other outputs: $*" >&2; exit 1; }
  io_sum
}

# The most of five runs, each of which must end with status 0 and write the
# four exact outputs.
peak_rss() {
  local most=0 kib
  for _ in 1 2 3 4 5; do
    rm -f OP GAME ED1 ED2
    kib=$("$build/bench/quendarix_peak_rss" "$@") || { echo "the measured run failed: $*" >&2; exit 1; }
    md5sum --quiet -c expected.md5 >/dev/null 2>&1 ||
      { echo "the measured run wrote other outputs: $*" >&2; exit 1; }
    [ "$kib" -gt "$most" ] && most=$kib
  done
  echo "$most"
}

printf '%-36s %12s %12s %8s\n' "measure" "quendarix" "baseline" "ratio"
read -r ratio qt lt < <(time_ratio "$rounds" "$runs" "$quendarix $standard" "$lower $standard")
[ -n "${lt:-}" ] || exit 1
report "standard: median time (us) vs lower" "$qt" "$lt" 1.2 "$ratio"
# Each figure is taken into a variable first, so that a run that failed
# ends the script (set -e) instead of giving a figure.
quendarix_instructions=$(instructions "$quendarix" "$standard")
lower_instructions=$(instructions "$lower" "$standard")
report "standard: instructions vs lower" "$quendarix_instructions" "$lower_instructions" 1.5
quendarix_io=$(io_calls "$quendarix" "$standard")
report "standard: read+seek calls per sector" "$quendarix_io" "$sectors" 2
# Every system call of both programs, the loader's included: in a fresh
# folder, and over the four outputs of an earlier run.
syscalls() {
  strace -f -c -o strace.txt "$@" >/dev/null || { echo "the traced run failed: $*" >&2; exit 1; }
  md5sum --quiet -c expected.md5 >/dev/null 2>&1 ||
    { echo "the traced run wrote other outputs: $*" >&2; exit 1; }
  awk '$NF == "total" { print $(NF - 2) }' strace.txt
}
rm -f OP GAME ED1 ED2
quendarix_fresh=$(syscalls "$quendarix" "$standard")
rm -f OP GAME ED1 ED2
lower_fresh=$(syscalls "$lower" "$standard")
printf '%-36s %12s %12s\n' "standard, fresh folder: syscalls" "$quendarix_fresh" "$lower_fresh"
report "standard, fresh folder: calls vs 80" "$quendarix_fresh" 80 1
quendarix_over=$(syscalls "$quendarix" "$standard")
lower_over=$(syscalls "$lower" "$standard")
printf '%-36s %12s %12s\n' "standard, over outputs: syscalls" "$quendarix_over" "$lower_over"
report "standard, over outputs: calls vs 110" "$quendarix_over" 110 1
quendarix_rss=$(peak_rss "$quendarix" "$standard")
lower_rss=$(peak_rss "$lower" "$standard")
report "standard: peak RSS (KiB) vs lower" "$quendarix_rss" "$lower_rss" 1.5
# The reader one sector at a time: every way must read the bytes one run
# over the whole disk reads (each traced and counted run is checked for
# them), in read calls per sector no more than its bound and in
# instructions no more than twice the run's.
sector_reads=$build/bench/quendarix_sector_reads
run_bytes=$("$sector_reads" run "$standard")
disk_sectors=$((84 * 16))
# The reader's runs, traced and counted: each figure counts only when the
# run ended with status 0 and printed the bytes one run over the disk reads.
reader_io() {
  strace -f -c -o strace.txt "$sector_reads" "$1" "$standard" >reads.out ||
    { echo "the traced reader's run failed: $1" >&2; exit 1; }
  [ "$(cat reads.out)" = "$run_bytes" ] || { echo "the traced reader's run read other bytes: $1" >&2; exit 1; }
  io_sum
}
reader_instructions() {
  local count
  count=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=callgrind.txt \
    "$sector_reads" "$1" "$standard") || { echo "the reader's run under callgrind failed: $1" >&2; exit 1; }
  [ "$count" = "$run_bytes" ] || { echo "the reader's run under callgrind read other bytes: $1" >&2; exit 1; }
  awk '/Collected/ { print $NF }' callgrind.txt
}
# Each figure is taken into a variable first, as above.
run_io=$(reader_io run)
single_io=$(reader_io single)
listing_io=$(reader_io listing)
reverse_io=$(reader_io reverse)
random_io=$(reader_io random)
memory_io=$(reader_io random-memory)
# The run's read calls are a figure, not a bound.
printf '%-36s %12s\n' "one run over the disk: reads" "$run_io"
report "each sector alone: reads per sector" "$single_io" "$disk_sectors" 0.0625
report "listing, then each: reads per sector" "$listing_io" "$disk_sectors" 0.0625
report "tracks backward: reads per sector" "$reverse_io" "$disk_sectors" 0.25
report "shuffled order: reads per sector" "$random_io" "$disk_sectors" 1
# The bytes its reads bring, against the 272 bytes of each record: a
# sector found before is read alone, a track the first time it is searched.
strace -f -e trace=read,pread64,readv,preadv -o reads.txt "$sector_reads" random "$standard" >reads.out ||
  { echo "the traced reader's run failed: random" >&2; exit 1; }
[ "$(cat reads.out)" = "$run_bytes" ] || { echo "the traced reader's run read other bytes: random" >&2; exit 1; }
random_bytes=$(awk -F'= ' '/^[0-9]+ +(read|pread64|readv|preadv)\(/ && $NF + 0 > 0 { sum += $NF } END { print sum + 0 }' reads.txt)
report "shuffled order: bytes read vs records" "$random_bytes" "$((disk_sectors * 272))" 2
# The way the manual gives for reading in no order: the caller reads the
# file whole (its open, seeks and read are counted) and opens the bytes.
report "shuffled, read whole: reads/sector" "$memory_io" "$disk_sectors" 0.25
# Instructions of the reading processes, as the program's are counted.
run_instructions=$(reader_instructions run)
single_instructions=$(reader_instructions single)
random_instructions=$(reader_instructions random)
report "each sector alone: instructions vs run" "$single_instructions" "$run_instructions" 2
report "shuffled order: instructions vs run" "$random_instructions" "$run_instructions" 2
read -r ratio qt ct < <(time_ratio "$rounds" "$hostile_runs" "$quendarix $hostile" "cat $hostile")
[ -n "${ct:-}" ] || exit 1
report "hostile: median time (us) vs cat" "$qt" "$ct" 3 "$ratio"
unreachable=$images/hostile-unreachable.d88
# Every stretch lies beyond what the walks reach: status 2, zero-filled
# outputs of full length, the same every run.
status=0
"$quendarix" "$unreachable" >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "the unreachable image ended with status $status, not 2" >&2; exit 1; }
md5sum OP GAME ED1 ED2 >unreachable.md5
read -r ratio qt ct < <(time_ratio "$rounds" "$hostile_runs" "$quendarix $unreachable" "cat $unreachable" \
  unreachable.md5)
[ -n "${ct:-}" ] || exit 1
report "unreachable: median time (us) vs cat" "$qt" "$ct" 3 "$ratio"
# Shared chains: each must give the standard image's outputs.
for chain in chain-0 chain-256 chain-2031 chain-2032 chain-4080 sparse sparse-2g; do
  "$quendarix" "$images/$chain.d88" >/dev/null
  md5sum --quiet -c expected.md5 || { echo "$chain.d88 gave other outputs" >&2; exit 1; }
  read -r ratio qt ct < <(time_ratio "$sparse_rounds" "$chain_runs" "$quendarix $images/$chain.d88" \
    "cat $images/$chain.d88")
  [ -n "${ct:-}" ] || exit 1
  case $chain in
    sparse*) label="$chain: time (us) vs cat, holes read" ;;
    *) label="$chain: median time (us) vs cat" ;;
  esac
  report "$label" "$qt" "$ct" 3 "$ratio"
done

# The writer's load and save of a 1.2 MB 2HD image against cp of it: both
# must leave the image's exact bytes.
"$build/quendarix-edit" new -o 2hd.d88 --media 2hd --fill 0x5A >/dev/null
"$build/bench/quendarix_write_round_trip" 2hd.d88 saved.d88
cp 2hd.d88 copied.d88
cmp 2hd.d88 saved.d88
md5sum saved.d88 copied.d88 >copies.md5
read -r ratio wt ct < <(time_ratio "$rounds" "$runs" \
  "$build/bench/quendarix_write_round_trip 2hd.d88 saved.d88" "cp 2hd.d88 copied.d88" copies.md5 0)
[ -n "${ct:-}" ] || exit 1
report "2hd load + save: median time (us) vs cp" "$wt" "$ct" 2 "$ratio"

# The inspector's hash of the same one-disk image against the sum of
# sha1sum, md5sum, sha256sum and zlib's CRC-32 over its bytes (the file's
# digests are the disk's: one set), and its compare of two images of the
# same content against cmp of two identical files. Every run must end with
# status 0; the hash's SHA-1 must be sha1sum's.
inspect=$build/quendarix-inspect
crc=$build/bench/quendarix_crc32_file
[ "$("$inspect" hash 2hd.d88 --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["file"]["sha1"])')" = \
  "$(sha1sum 2hd.d88 | cut -d' ' -f1)" ] || { echo "the inspector's SHA-1 is not sha1sum's" >&2; exit 1; }
hyperfine -N --warmup 5 --runs "$runs" --export-json digests.json "$inspect hash 2hd.d88" \
  "sha1sum 2hd.d88" "md5sum 2hd.d88" "sha256sum 2hd.d88" "$crc 2hd.d88" >/dev/null 2>&1 ||
  { echo "a timed digest run failed" >&2; exit 1; }
read -r ht dt < <(python3 - digests.json "$inspect hash 2hd.d88" <<'DIGESTS'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
hash_time = [r["median"] for r in results if r["command"] == sys.argv[2]][0]
tools = sum(r["median"] for r in results if r["command"] != sys.argv[2])
print("%.0f %.0f" % (hash_time * 1e6, tools * 1e6))
DIGESTS
)
report "hash 1.2 MB: time (us) vs 4 digest tools" "$ht" "$dt" 1.5
cp 2hd.d88 same.d88
"$inspect" compare 2hd.d88 same.d88 >/dev/null
md5sum 2hd.d88 same.d88 >same.md5
read -r ratio it ct < <(time_ratio "$rounds" "$runs" "$inspect compare 2hd.d88 same.d88" \
  "cmp 2hd.d88 same.d88" same.md5 0)
[ -n "${ct:-}" ] || exit 1
report "compare 1.2 MB: median time (us) vs cmp" "$it" "$ct" 2 "$ratio"

# The files of a 1.23 MB FAT12 disk (mformat and mcopy; 61 files of 100 to
# 40000 bytes, as many as fit), wrapped into D88 as C x 2 + H, R 1 to 8: the
# listing against the records listing of the same disk (both status 0,
# leaving the image as it was), and extract --all, whose files must be
# mtype's, reading no byte of the image twice.
python3 - <<'FILES'
for i in range(1, 62):
    open("f%d.bin" % i, "wb").write(bytes((i * 7 + b) & 0xFF for b in range(i * 9000 % 40000 + 100)))
FILES
head -c $((1232 * 1024)) /dev/zero >fat.img
mformat -i fat.img -T 1232 -h 2 -s 8 -M 1024 -r 6 -c 1 -m 0xfe -L 2 -R 1 ::
for i in $(seq 1 61); do mcopy -i fat.img "f$i.bin" "::F$i.BIN"; done
python3 - <<'WRAP'
import struct
flat = open("fat.img", "rb").read()
body, table = b"", [0] * 164
for track in range(len(flat) // (8 * 1024)):
    table[track] = 688 + len(body)
    for r in range(8):
        at = (track * 8 + r) * 1024
        body += bytes([track // 2, track % 2, r + 1, 3]) + struct.pack("<H", 8) + bytes(8) + \
            struct.pack("<H", 1024) + flat[at:at + 1024]
header = bytes(0x1B) + b"\x20" + struct.pack("<I", 688 + len(body)) + struct.pack("<164I", *table)
open("fat.d88", "wb").write(header + body)
WRAP
"$inspect" files fat.d88 | grep -qx '61 files, 0 directories: complete' ||
  { echo "files did not list the 61 files of fat.d88" >&2; exit 1; }
"$inspect" records fat.d88 >/dev/null
md5sum fat.d88 >fat.md5
read -r ratio ft rt < <(time_ratio "$rounds" "$runs" "$inspect files fat.d88" "$inspect records fat.d88" \
  fat.md5 0)
[ -n "${rt:-}" ] || exit 1
report "files 1.23 MB: median time (us) vs records" "$ft" "$rt" 2 "$ratio"
rm -rf extracted
strace -f -e trace=openat,read,pread64,readv,preadv -o extract.trace \
  "$inspect" extract fat.d88 --all -o extracted >/dev/null
for i in $(seq 1 61); do
  mtype -i fat.img "::F$i.BIN" | cmp -s - "extracted/F$i.BIN" ||
    { echo "extract --all gave F$i.BIN other bytes than mtype" >&2; exit 1; }
done
read -r twice total < <(python3 - extract.trace "$(stat -c %s fat.d88)" <<'TWICE'
import re, sys
image_fds, spans = set(), []
for line in open(sys.argv[1]):
    opened = re.search(r'openat\(.*"[^"]*fat\.d88".*\) = (\d+)$', line)
    if opened:
        image_fds.add(opened.group(1))
    read = re.search(r'pread64\((\d+), .*, (\d+), (\d+)\) = (\d+)$', line)
    if read and read.group(1) in image_fds:
        spans.append((int(read.group(3)), int(read.group(4))))
    plain = re.search(r'\bread\((\d+), .*\) = (\d+)$', line)
    if plain and plain.group(1) in image_fds:
        sys.exit("a read without an offset: the figure would not count")
counts = bytearray(int(sys.argv[2]))
for offset, size in spans:
    for at in range(offset, min(offset + size, len(counts))):
        counts[at] = min(counts[at] + 1, 255)
# The first disk header is read by the open and by the selection (a known
# repeat of the reader, not of the files' reads): bytes past it count.
print(sum(1 for value in counts[688:] if value > 1), sum(size for _, size in spans))
TWICE
)
[ -n "${total:-}" ] || exit 1
report "extract --all: bytes read twice (past header)" "$twice" "$total" 0
echo "   extract --all read $total bytes of the $(stat -c %s fat.d88)-byte image"

# A shuffled pass over every sector from a fresh reader against a bare
# pread of each sector's data in the same order (the reader benchmark's
# two runs, the median of five repetitions each).
"$build/bench/quendarix_reader_benchmark" --benchmark_filter='BM_Shuffled(SectorsFreshReader|BarePread)$' \
  --benchmark_repetitions=5 --benchmark_min_time=0.3 --benchmark_format=json >shuffled.json 2>/dev/null ||
  { echo "the shuffled reads' benchmark failed" >&2; exit 1; }
read -r st pt < <(python3 - shuffled.json <<'MEDIANS'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
def median(name):
    for run in runs:
        if run["name"] == name + "_median":
            return run["real_time"]
    sys.exit("no median of " + name)
print("%.1f %.1f" % (median("BM_ShuffledSectorsFreshReader"), median("BM_ShuffledBarePread")))
MEDIANS
)
report "shuffled pass: time (us) vs bare pread" "$st" "$pt" 1.2

echo
"$build/bench/quendarix_reader_benchmark" --benchmark_min_time=0.2

# The Python package's reads against a pure-Python parser, in a fresh
# virtual environment with the package installed from this tree.
echo
venv=$(mktemp -d)
/usr/bin/python3 -m venv --system-site-packages "$venv/env"
"$venv/env/bin/pip" install --quiet --no-build-isolation --no-index "$root/python"
(cd "$venv" && "$venv/env/bin/python" "$root/bench/python_sectors.py") || failed=1
rm -rf "$venv"

exit "$failed"

#!/usr/bin/env bash
# Runs examples/python/d88info.py with the quendarix package: its listing of
# each image must be list_ids' to the byte, a run it cuts must hold the
# bytes the tool writes for that stretch, and it never writes onto its
# input nor ends in a traceback for a user's mistake.
#   check_python.sh BUILD_DIR PYTHON
#     BUILD_DIR: a build with its tests (list_ids) and the tool
#     PYTHON: an interpreter that imports quendarix
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
python=$2
list_ids=$build/tests/quendarix_list_ids
d88info=$root/examples/python/d88info.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "python check: $*" >&2
  exit 1
}

# Images with what a listing must show: duplicate IDs, flagged, deleted and
# single-density records, a track whose first header counts 0 sectors, a
# write-protected second disk, an implausible header, a file cut short.
python3 - "$work" <<'BUILD'
import struct, sys
work = sys.argv[1]

def record(c, h, r, n, data, count, density=0, deleted=0, status=0):
    return struct.pack("<4BH3B5xH", c, h, r, n, count, density, deleted, status,
                       len(data)) + data

def disk(name, tracks, media=0, protect=0):
    body = b""
    table = [0] * 164
    for index, records in sorted(tracks.items()):
        table[index] = 688 + len(body)
        body += b"".join(records)
    header = name.ljust(16, b"\0") + bytes(10) + bytes([protect, media])
    header += struct.pack("<I", 688 + len(body)) + struct.pack("<164I", *table)
    return header + body

def data(seed, length):
    return bytes((seed * 37 + i) & 0xFF for i in range(length))

plain = [record(0, 0, r, 1, data(r, 256), 4) for r in range(1, 5)]
odd = [record(0, 1, 1, 1, data(11, 256), 4),
       record(0, 1, 1, 1, data(12, 256), 4, status=0xB0),
       record(0, 1, 2, 0, data(13, 128), 4, density=0x40, deleted=0x10, status=0x10),
       record(0, 1, 3, 1, data(14, 100), 4, status=0x77)]
unusable = [record(1, 0, 1, 1, data(15, 256), 0)]
first = disk(b"VARIED", {0: plain, 1: odd, 2: unusable})
second = disk(b"SIXTEEN CHARS!!!", {0: plain}, media=0x10, protect=0x10)
open(work + "/varied.d88", "wb").write(first + second)
open(work + "/text.d88", "wb").write(b"Not a disk image, only text.\n" * 40)
open(work + "/cut.d88", "wb").write(first[:-300])
# A size field with its top bit set: shown unsigned by both.
open(work + "/signed.d88", "wb").write(first[:0x1C] + struct.pack("<I", 0xFFFFFFF0) + first[0x20:])
BUILD

count=0
for image in "$root/samples/sample.d88" "$work/varied.d88" "$work/text.d88" "$work/cut.d88" \
  "$work/signed.d88"; do
  for disk in 0 1; do
    expected=$work/expected.txt
    status=0
    "$list_ids" "$image" "$disk" >"$expected" 2>/dev/null || status=$?
    actual_status=0
    "$python" "$d88info" list "$image" "$disk" \
      >"$work/actual.txt" 2>/dev/null || actual_status=$?
    [ "$status" = "$actual_status" ] ||
      fail "$(basename "$image") disk $disk: status $actual_status, list_ids gave $status"
    diff -u "$expected" "$work/actual.txt" ||
      fail "$(basename "$image") disk $disk: the listing differs from list_ids'"
    count=$((count + 1))
  done
done
grep -q "same ID as record 0" <("$python" "$d88info" list "$work/varied.d88") || fail "the varied image shows no duplicate ID"
grep -q "4294967280 bytes" <("$python" "$d88info" list "$work/signed.d88") || fail "a size field of 0xFFFFFFF0 is not shown unsigned"

# GAME of the sample, cut by the script and written by the tool.
mkdir "$work/tool"
(cd "$work/tool" && "$build/quendarix" "$root/samples/sample.d88" >/dev/null)
"$python" "$d88info" cut "$root/samples/sample.d88" 0 12 6 0 1 1 19968 "$work/GAME" ||
  fail "cutting GAME failed"
cmp "$work/GAME" "$work/tool/GAME" || fail "the cut GAME is not the tool's"

# Never onto its input: the image itself, or a byte copy of it.
cp "$root/samples/sample.d88" "$work/image.d88"
cp "$work/image.d88" "$work/copy.d88"
for output in "$work/image.d88" "$work/copy.d88"; do
  status=0
  "$python" "$d88info" cut "$work/image.d88" 0 12 6 0 1 1 19968 "$output" 2>"$work/err" || status=$?
  [ "$status" = 1 ] && grep -q "refusing to overwrite it" "$work/err" ||
    fail "cut onto $(basename "$output") was not refused (status $status)"
  cmp "$output" "$root/samples/sample.d88" || fail "cut changed $(basename "$output")"
done
# A user's mistakes are one line each, never a traceback.
for arguments in "cut $work/image.d88 0 12 6 0 1 1 4294967296 $work/big" \
  "cut $work/image.d88 0 12 6 0 1 1 100 $work/no/such/folder/GAME" \
  "cut $work/image.d88 7 12 6 0 1 1 100 $work/x" "list $work/missing.d88" "list"; do
  status=0
  # shellcheck disable=SC2086
  "$python" "$d88info" $arguments >/dev/null 2>"$work/err" || status=$?
  [ "$status" = 1 ] || fail "d88info.py $arguments: status $status"
  ! grep -q Traceback "$work/err" || fail "d88info.py $arguments ended in a traceback"
done
# A reader of the listing that goes away ends it quietly.
status=0
"$python" "$d88info" list "$root/samples/sample.d88" 2>"$work/err" | head -n1 >/dev/null || true
! grep -q Traceback "$work/err" || fail "a closed pipe ended the listing in a traceback"
echo "d88info.py lists $count images as list_ids does, cuts GAME as the tool does, and refuses its input"


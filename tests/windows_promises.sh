#!/usr/bin/env bash
# The promises the Linux build keeps, kept by the Windows build under wine,
# with the files made from the Unix side: a link's target is never removed;
# standard streams a Unix shell opened on the image are refused; a
# case-sensitive folder's two spellings both stay; NUL reads as an empty
# image; a private GAME ends no wider than wine's default; the words say
# what a file is (this run's own standard output, a link to a folder, a
# FIFO); a copy is refused by its bytes, not by its times.
#   windows_promises.sh WINE QUENDARIX.EXE IMAGE
set -euo pipefail
wine=$1 program=$2 image=$3
# shellcheck source=wine_checks.sh
. "$(dirname "$0")/wine_checks.sh"
wine_folder "$wine" promises
image_md5=$(md5sum <"$image")

# Runs the program in folder $1 (Unix) with the arguments that follow, the
# last of which may be a redirection for eval; sets status, out and err (CR
# LF line ends removed).
run() {
  local folder=$1
  shift
  status=0
  (cd "$folder" && eval timeout 60 '"$wine"' '"$program"' "$@" >"$base/out" 2>"$base/err") ||
    status=$?
  out=$(tr -d '\r' <"$base/out")
  err=$(tr -d '\r' <"$base/err")
}
# The folder's entries that the program's temporary files would have.
leftovers() { find "$1" -maxdepth 1 -name '.quendarix-*' | wc -l; }

echo "-- a link whose target differs only in letter case, or lies in a folder of another case"
mkdir -p "$base/link"
cp "$image" "$base/link/img.d88"
printf 'keep me\n' >"$base/link/game"
ln -s game "$base/link/GAME"
run "$base/link" img.d88
check '[ "$status" = 0 ]' "status 0 (was $status: $err)"
check '[ "$(cat "$base/link/game")" = "keep me" ]' "the link's target game stays"
check '[ -f "$base/link/GAME" ] && [ ! -L "$base/link/GAME" ] && [ "$(stat -c %s "$base/link/GAME")" = 19968 ]' \
  "GAME is the new output, the link replaced"
mkdir -p "$base/cases/dd" "$base/cases/DD"
printf 'keep DD\n' >"$base/cases/DD/GAME"
ln -s ../DD/GAME "$base/cases/dd/GAME"
run "$base/cases/dd" ../../link/img.d88
check '[ "$status" = 0 ]' "status 0 in dd (was $status: $err)"
check '[ "$(cat "$base/cases/DD/GAME")" = "keep DD" ]' "DD/GAME stays"

echo "-- standard streams a Unix shell opened on the image"
mkdir -p "$base/streams"
for redirect in '1<>../img.d88' '>>../img.d88'; do
  cp "$image" "$base/img.d88"
  run "$base/streams" ../img.d88 "$redirect"
  check '[ "$status" = 1 ]' "$redirect: status 1 (was $status)"
  check '[[ "$err" == "quendarix: cannot tell whether standard output is the image: "* ]]' \
    "$redirect: the refusal says why: $err"
  check '[ "$(md5sum <"$base/img.d88")" = "$image_md5" ]' "$redirect: the image is unchanged"
  check '[ -z "$(ls "$base/streams")" ]' "$redirect: nothing written"
done
# A damaged image would have its messages written over its header.
head -c 700 "$image" >"$base/damaged.d88"
damaged_md5=$(md5sum <"$base/damaged.d88")
run "$base/streams" ../damaged.d88 '2<>../damaged.d88'
check '[ "$status" = 1 ]' "2<>: status 1 (was $status)"
check '[ "$(md5sum <"$base/damaged.d88")" = "$damaged_md5" ]' "2<>: the image is unchanged"

echo "-- a case-sensitive folder holding the image game and another file GAME"
mkdir -p "$base/twins"
cp "$image" "$base/twins/game"
printf 'other\n' >"$base/twins/GAME"
for attempt in 1 2; do
  run "$base/twins" game
  check '[ "$status" = 2 ]' "run $attempt: status 2 (was $status)"
  check '[[ "$err" == *"GAME: the folder also holds a file whose name differs from it only in letter case; left as it was"* ]]' \
    "run $attempt: GAME is named: $err"
  check '[ "$(md5sum <"$base/twins/game")" = "$image_md5" ] && [ "$(cat "$base/twins/GAME")" = other ]' \
    "run $attempt: both files stay whole"
  check '[ "$(leftovers "$base/twins")" = 0 ]' "run $attempt: nothing hidden is left"
done

echo "-- NUL as the image"
for nul in NUL nul.d88 '\\.\NUL'; do
  rm -rf "$base/nul" && mkdir -p "$base/nul"
  run "$base/nul" "'$nul'"
  check '[ "$status" = 2 ]' "$nul: status 2 (was $status: $err)"
  check '[ "$(head -c 10240 /dev/zero | md5sum)" = "$(md5sum <"$base/nul/OP")" ]' \
    "$nul: OP is 10240 zero bytes"
done

echo "-- a private GAME"
mkdir -p "$base/private"
printf 'private\n' >"$base/private/GAME"
chmod 600 "$base/private/GAME"
run "$base/private" ../link/img.d88
check '[ "$status" = 0 ]' "status 0 (was $status: $err)"
mode=$(stat -c %a "$base/private/GAME")
check '[ $((8#$mode & ~8#644)) = 0 ]' "GAME is no wider than 0644 (is $mode)"

echo "-- words that say what a file is"
mkdir -p "$base/words"
cp "$image" "$base/words/img.d88"
cp "$program" "$base/words/quendarix.exe"
status=0
(cd "$base/words" && timeout 60 "$wine" cmd /c "quendarix.exe img.d88 > GAME" 2>"$base/err") || status=$?
err=$(tr -d '\r' <"$base/err")
check '[ "$status" = 2 ]' "> GAME: status 2 (was $status)"
check '[ "$err" = "GAME: it is this run'"'"'s standard output; left as it was" ]' "> GAME is named: $err"
mkdir -p "$base/special/folder"
cp "$image" "$base/special/img.d88"
ln -s folder "$base/special/GAME"
mkfifo "$base/special/OP"
run "$base/special" img.d88
check '[ "$status" = 2 ]' "special: status 2 (was $status)"
check '[[ "$err" == *"GAME: it is a link to a folder, which this system does not let a file replace"* ]]' \
  "the link to a folder is named: $err"
check '[[ "$err" == *"OP: it is a FIFO, socket or device, which this system does not let a file replace"* ]]' \
  "the FIFO is named: $err"
check '[ -L "$base/special/GAME" ] && [ -p "$base/special/OP" ] && [ -z "$(ls "$base/special/folder")" ]' \
  "the link, the FIFO and the folder stay"

echo "-- copies: refused by their bytes, not by their times"
mkdir -p "$base/copies"
cp "$image" "$base/copies/img.d88"
cp -a "$base/copies/img.d88" "$base/copies/GAME"
run "$base/copies" img.d88
check '[ "$status" = 1 ]' "a byte copy: status 1 (was $status)"
check '[[ "$err" == "GAME: this output holds exactly the image'"'"'s bytes"* ]]' "refused by its bytes: $err"
printf '\x01' | dd of="$base/copies/GAME" bs=1 seek=100000 conv=notrunc status=none
touch -r "$base/copies/img.d88" "$base/copies/GAME"
run "$base/copies" img.d88
check '[ "$status" = 0 ]' "one byte differs, the same times: status 0 (was $status: $err)"
check '[ "$(stat -c %s "$base/copies/GAME")" = 19968 ]' "that GAME is replaced"
exit "$failed"

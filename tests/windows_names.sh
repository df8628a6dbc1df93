#!/usr/bin/env bash
# Names under wine whose identities wine does not tell truly, made from the
# Unix side: a Unix symbolic link named GAME (what it leads to must stay), a
# symbolic-link loop (named with a real reason), serial and printer ports as
# the image (refused at once), one file reached through two drive letters
# (standard output and an output: refused as the image), and an earlier
# output that a stopped run left aside (named, not touched).
#   windows_names.sh WINE QUENDARIX.EXE IMAGE
set -euo pipefail
wine=$1 program=$2 image=$3
# shellcheck source=wine_checks.sh
. "$(dirname "$0")/wine_checks.sh"
wine_folder "$wine" names
windows_base="C:\\$(basename "$base")"

# Runs the program in folder $1 (Unix) with the remaining arguments; sets
# status, out and err (CR LF line ends removed).
run() {
  local folder=$1
  shift
  status=0
  (cd "$folder" && timeout 60 "$wine" "$program" "$@") >"$base/out" 2>"$base/err" || status=$?
  out=$(tr -d '\r' <"$base/out")
  err=$(tr -d '\r' <"$base/err")
}

echo "-- a Unix symbolic link named GAME"
mkdir -p "$base/link/docs"
printf 'notes\n' >"$base/link/docs/notes.txt"
ln -s docs/notes.txt "$base/link/GAME"
run "$base/link" "$image"
check '[ "$status" = 0 ]' "status 0 (was $status: $err)"
check '[ "$(cat "$base/link/docs/notes.txt")" = notes ]' "notes.txt is kept"
check '[ ! -L "$base/link/GAME" ] && [ "$(stat -c %s "$base/link/GAME")" = 19968 ]' \
  "GAME is a file of its own"

echo "-- a symbolic-link loop at OP"
mkdir "$base/loop"
ln -s OP2 "$base/loop/OP"
ln -s OP "$base/loop/OP2"
run "$base/loop" "$image"
check '[ "$status" = 1 ]' "status 1 (was $status)"
check '[ "$err" = "OP: cannot tell whether this output is the image: Too many levels of symbolic links" ]' \
  "the loop is named with its reason: $err"

echo "-- ports as the image"
for port in AUX com1.d88 LPT9 'C:\folder\Com3.txt' prn COM2: 'D:lpt1'; do
  run "$base" "$port"
  check '[ "$status" = 1 ] && [ "$(od -An -tx1 "$base/err" | tr -d " \n")" = 837483408343838b82f08349815b8376839382c582ab82dc82b982f12e0d0a ]' \
    "$port is refused at once with the open-failure message (status $status)"
done

echo "-- one file through two drive letters"
mkdir "$base/drives"
cp "$image" "$base/drives/image.d88"
ln "$base/drives/image.d88" "$base/drives/link.d88"
ln "$base/drives/image.d88" "$base/drives/GAME"
before=$(md5sum <"$base/drives/image.d88")
# The image through Z:, GAME and standard output through C:.
zimage="Z:$(echo "$base/drives/image.d88" | tr / '\\')"
status=0
(cd "$base/drives" && timeout 60 "$wine" cmd /c "$program" "$zimage" ">>" \
  "$windows_base\\drives\\link.d88") >/dev/null 2>"$base/err" || status=$?
err=$(tr -d '\r' <"$base/err")
check '[ "$status" = 1 ]' "standard output through C: is refused (status $status: $err)"
check '[ "$(md5sum <"$base/drives/image.d88")" = "$before" ]' "the image is unchanged"
run "$base/drives" "$zimage"
check '[ "$status" = 1 ]' "GAME through C: is refused (status $status)"
check '[[ "$err" == *"GAME: the image is this output file"* || "$err" == *"GAME: this output holds exactly the image"* ]]' \
  "GAME is named as the image: $err"
check '[ "$(md5sum <"$base/drives/image.d88")" = "$before" ]' "the image is still unchanged"

echo "-- an earlier output left aside by a stopped run"
mkdir "$base/aside"
printf 'the earlier GAME\n' >"$base/aside/.quendarix-GAME-old-0123abcd"
run "$base/aside" "$image"
check '[ "$status" = 0 ]' "status 0 (was $status)"
check '[ "$err" = "GAME: .quendarix-GAME-old-0123abcd was left by an earlier run that was stopped; it may hold the earlier GAME and is left as it is" ]' \
  "the earlier output is named: $err"
check '[ "$(cat "$base/aside/.quendarix-GAME-old-0123abcd")" = "the earlier GAME" ]' \
  "the earlier output is left as it is"
exit "$failed"

#!/usr/bin/env bash
# A write failure of the Windows program, made under wine: with SIGXFSZ
# ignored (a disposition the program inherits) and a file-size limit of
# 16 KiB, wine's WriteFile fails past the limit. GAME (19968 bytes) cannot be
# written, the other outputs can. The earlier GAME must stay whole, no
# temporary file may be left, GAME must be named, and the status is 2.
#   windows_write_failure.sh WINE QUENDARIX.EXE IMAGE
set -euo pipefail
wine=$1 program=$2 image=$3
work=$(mktemp -d)
logs=$(mktemp -d)
trap 'rm -rf "$work" "$logs"' EXIT
cd "$work"
printf 'the earlier GAME\r\n' >GAME
# The wine server starts outside the limit, so that it can save its files.
"$wine" cmd /c exit >/dev/null 2>&1 || true

status=0
(trap '' XFSZ && ulimit -f 16 && exec "$wine" "$program" "$image") >"$logs/out" 2>"$logs/err" ||
  status=$?

# shellcheck source=wine_checks.sh
. "$(dirname "$0")/wine_checks.sh"
check '[ "$status" = 2 ]' "status 2 (was $status)"
check '[[ "$(cat "$logs/err")" =~ ^GAME:\ .+$'"'"'\r'"'"'$ ]]' "GAME is named with a reason: $(cat "$logs/err")"
check '[ "$(wc -l <"$logs/err")" = 1 ]' "one message"
check '[ "$(cat GAME)" = "$(printf "the earlier GAME\r\n")" ]' "the earlier GAME is whole"
check '[ "$(stat -c %s OP)" = 10240 ] && [ "$(stat -c %s ED1)" = 6656 ] && [ "$(stat -c %s ED2)" = 2816 ]' \
  "the other outputs are written"
check '[ "$(ls -A | sort | tr "\n" " ")" = "ED1 ED2 GAME OP " ]' "no temporary file is left: $(ls -A)"
exit "$failed"

# What the scripts that test the Windows program under wine share, sourced
# by them: check, which notes a condition that does not hold and goes on, and
# wine_folder, which starts wine's server and makes a fresh folder on its
# drive C:, removed at exit.

failed=0
# check CONDITION WHAT: evaluates CONDITION; when it fails, says WHAT.
check() {
  if ! eval "$1"; then
    echo "failed: $2" >&2
    failed=1
  fi
}

# wine_folder WINE NAME: sets base to a new folder quendarix-NAME-... on
# drive C: of WINE's prefix.
wine_folder() {
  local prefix=${WINEPREFIX:-$(dirname "$1")/wine}
  "$1" cmd /c exit >/dev/null 2>&1 || true
  [ -d "$prefix/drive_c" ] || { echo "no drive C: at $prefix/drive_c" >&2; exit 1; }
  base=$(mktemp -d "$prefix/drive_c/quendarix-$2-XXXXXX")
  trap 'rm -rf "$base"' EXIT
}

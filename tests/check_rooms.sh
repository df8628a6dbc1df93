#!/bin/sh
# Holds the sources to the house's map: a room's sources include the headers
# of only the rooms it may use (by folder, "safe_output/output_file.h"), and
# no source reaches into another folder by a relative path. Usage:
# check_rooms.sh SOURCE_DIR. Prints each include out of place; exits 1 if
# there is one.
root=${1:?usage: check_rooms.sh SOURCE_DIR}
cd "$root" || exit 2

# room: the rooms whose headers it may include besides its own.
allowed() {
  case $1 in
    image) echo "" ;;
    write) echo "" ;;
    files) echo "" ;;
    platform) echo "" ;;
    image_guard) echo "platform" ;;
    safe_output) echo "image_guard platform" ;;
    reports) echo "safe_output image_guard platform" ;;
    cli) echo "reports safe_output image_guard platform" ;;
    tool) echo "reports safe_output image_guard platform" ;;
    inspect | edit) echo "cli reports safe_output image_guard platform" ;;
  esac
}
rooms="image write files platform image_guard safe_output reports cli tool inspect edit"

report=$(mktemp) || exit 2
trap 'rm -f "$report"' EXIT
for room in $rooms; do
  may="$room $(allowed "$room")"
  for file in $(find "$room" -name '*.cpp' -o -name '*.h' | sort); do
    # The folder part of each quoted include that names one.
    grep -n '^#include "' "$file" | while IFS= read -r line; do
      target=$(printf '%s\n' "$line" | sed 's/^[0-9]*:#include "\([^"]*\)".*/\1/')
      case $target in
        ../* | */../*)
          echo "$file: $target: reaches out by a relative path"
          echo fail >> "$report"
          continue ;;
        */*) folder=${target%%/*} ;;
        *) continue ;;
      esac
      case " $rooms " in
        *" $folder "*) ;;
        *) continue ;;  # a room's own subfolder (posix/, windows/) or a system header
      esac
      case " $may " in
        *" $folder "*) ;;
        *) echo "$file: $target: $room may not include $folder"
           echo fail >> "$report" ;;
      esac
    done
  done
done
if [ -s "$report" ]; then
  exit 1
fi
echo "every room includes only the rooms it may use"

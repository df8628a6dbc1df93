#!/bin/sh
# Run after every test that mounts or attaches: fails when a mount or a loop
# device of a test's own folders (quendarix-test-*) is left on the machine.
mounts=$(grep -c 'quendarix-test-' /proc/self/mountinfo)
loops=$(losetup -a 2>/dev/null | grep -c 'quendarix-test-')
if [ "$mounts" != 0 ] || [ "$loops" != 0 ]; then
  echo "left on the machine by a test: $mounts mounts, $loops loop devices" >&2
  grep 'quendarix-test-' /proc/self/mountinfo >&2
  losetup -a 2>/dev/null | grep 'quendarix-test-' >&2
  exit 1
fi
echo "no mount or loop device of a test remains"

#!/bin/sh
# unprivileged_tests.sh PROGRAM TEST...: runs the named tests of the gtest
# program PROGRAM once more as an unprivileged user (nobody, 65534). They are
# tests that skip for the superuser, and CI runs as root: this run is where
# they bind. It fails unless every named test ran and passed, so that a test
# renamed or removed cannot leave a run of nothing that passes. Started by
# any other user it exits 77 (skipped): the normal run binds them there.
set -eu
program=$1
shift
if [ "$(id -u)" != 0 ]; then
  echo "not started by the superuser: the normal run holds these tests"
  exit 77
fi
filter=$(echo "$*" | tr ' ' ':')
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
setpriv --reuid=65534 --regid=65534 --clear-groups "$program" --gtest_filter="$filter" \
  >"$output" 2>&1 || status=$?
cat "$output"
[ "$status" = 0 ] || exit "$status"
for name in "$@"; do
  if ! grep -qF "[       OK ] $name (" "$output"; then
    echo "$name did not run and pass as an unprivileged user"
    exit 1
  fi
done

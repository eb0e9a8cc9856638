#!/bin/sh
# unprivileged_tests.sh PROGRAM TEST... [-- PROGRAM TEST...]...: runs the
# named tests of each gtest program PROGRAM once more as an unprivileged user
# (nobody, 65534). They are tests that skip for the superuser, and CI runs as
# root: this run is where they bind. It fails unless every named test ran
# and passed in its own program, so that a test renamed, removed or moved to
# another program cannot leave a run of nothing that passes. Started by any
# other user it exits 77 (skipped): the normal run binds them there.
set -eu
if [ "$(id -u)" != 0 ]; then
  echo "not started by the superuser: the normal run holds these tests"
  exit 77
fi
if [ "$#" = 0 ]; then
  echo "no program named"
  exit 1
fi
output=$(mktemp)
trap 'rm -f "$output"' EXIT

# Each group: a program, then the names of its tests up to "--" or the end.
# gtest names hold no spaces, so they travel as one word list; the program's
# path stays quoted.
while [ "$#" -gt 0 ]; do
  program=$1
  shift
  names=""
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    names="$names $1"
    shift
  done
  [ "$#" = 0 ] || shift
  if [ -z "$names" ]; then
    echo "no test named for $program"
    exit 1
  fi
  filter=$(echo $names | tr ' ' ':')
  status=0
  setpriv --reuid=65534 --regid=65534 --clear-groups "$program" --gtest_filter="$filter" \
    >"$output" 2>&1 || status=$?
  cat "$output"
  [ "$status" = 0 ] || exit "$status"
  for name in $names; do
    if ! grep -qF "[       OK ] $name (" "$output"; then
      echo "$name did not run and pass in $program as an unprivileged user"
      exit 1
    fi
  done
done

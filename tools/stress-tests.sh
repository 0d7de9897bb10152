#!/usr/bin/env bash
# Runs every test twice over, three at a time, while another process keeps one core busy: the
# core tests of the sanitizer build, then the window tests under a virtual display. A test that
# waits for a fixed time or hopes to win a race fails here long before it fails a landing.
#
# It needs both build trees (scripts/build.sh asan and scripts/build.sh release). Prints the
# summary line of each run and exits non-zero when any test failed.
#
# Usage: tools/stress-tests.sh [core|windows]   (both when not given)
set -uo pipefail
cd "$(dirname "$0")/.."

part=${1:-all}
case $part in
  all) trees="build/asan build/release" ;;
  core) trees=build/asan ;;
  windows) trees=build/release ;;
  *) echo "usage: $0 [core|windows]" >&2; exit 2 ;;
esac

for tree in $trees; do
  if [ ! -f "$tree/CTestTestfile.cmake" ]; then
    echo "stress-tests: $tree is missing; build it first (scripts/build.sh ${tree#build/})" >&2
    exit 2
  fi
done

busy=
stop_busy() {
  if [ -n "$busy" ]; then
    kill "$busy" 2>/dev/null
    wait "$busy" 2>/dev/null
    busy=
  fi
}
trap stop_busy EXIT
trap 'stop_busy; exit 130' INT TERM

# One core kept busy for the length of a run.
start_busy() {
  sh -c 'while :; do :; done' &
  busy=$!
}

# Runs one ctest command under load; prints its summary lines; returns its status.
run() {
  local name=$1
  shift
  local log
  log=$(mktemp)
  start_busy
  "$@" >"$log" 2>&1
  local status=$?
  stop_busy
  echo "== $name: $*"
  grep -E '^[0-9]+% tests passed|^Total Test time|^The following tests FAILED|^[[:space:]]+[0-9]+ - ' "$log"
  [ "$status" -eq 0 ] || echo "(full output: $log)"
  [ "$status" -eq 0 ] && rm -f "$log"
  return "$status"
}

failed=0
if [ "$part" != windows ]; then
  run core ctest --test-dir build/asan -j3 --repeat until-fail:2 || failed=1
fi
if [ "$part" != core ]; then
  run windows xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/release -L ui -j3 --repeat until-fail:2 ||
    failed=1
fi
exit "$failed"

#!/bin/sh
# Runs the plug-cycle and stall soaks of the HID layer for longer than the test command does:
# each soak keeps going for SOAK_SECONDS (default 300, the two together 10 minutes), against the
# simulated CTs preloaded in place of hidapi. BUILD selects the build directory (default
# build/release; build/asan runs them under AddressSanitizer).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/release}
seconds=${SOAK_SECONDS:-300}
nice -n 10 cmake --build "$build" --target test_hidapi_backend ktpsimhid
shim=$(find "$build" -maxdepth 2 -name libktpsimhid.so | head -n 1)
exec env LD_PRELOAD="$shim" ASAN_OPTIONS=verify_asan_link_order=0 KTP_SOAK_SECONDS="$seconds" \
  KTP_SOAK_CYCLES="${SOAK_CYCLES:-100}" "$build/bin/test_hidapi_backend" --gtest_filter='HidApiSoakTest.Soak*'

#!/usr/bin/env bash
# Sets up, builds and runs the program on a simulated CT: the window under a display,
# the command-line session without one. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/bin/ktp8xx-r200 --simulate "$@"
else
  exec build/release/bin/ktp8xx-r200 --headless --simulate "$@"
fi

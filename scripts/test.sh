#!/usr/bin/env bash
# Sets up, builds and runs every test: the core under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the windows (under a virtual display) in the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh asan
ctest --preset asan
scripts/build.sh release
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset release -L ui

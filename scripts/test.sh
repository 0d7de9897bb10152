#!/usr/bin/env bash
# Sets up, builds and runs every test: the core under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the windows (under a virtual display) in the release build.
# Tests run in parallel (the presets say how many at once); the release tree builds only what its
# tests need (ktp_ui_checks), since the core tests run in the asan tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh asan
ctest --preset asan
scripts/build.sh release ktp_ui_checks
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset release -L ui

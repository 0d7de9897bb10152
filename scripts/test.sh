#!/usr/bin/env bash
# Sets up, builds and runs every test: the core under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the windows (under a virtual display) and the Python module in
# the release build, then the package on a minimal Debian machine.
# Tests run in parallel (the presets say how many at once); the release tree builds only what its
# tests need (ktp_ui_checks), since the core tests run in the asan tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# >>> minimal machine (1/2): the minimal Debian root is made meanwhile; it needs no build.
mkdir -p build
tests/packaging/minimal_machine_test.sh prepare build/minimal-machine >build/minimal-machine-prepare.log 2>&1 &
# <<< minimal machine

scripts/build.sh asan
ctest --preset asan
scripts/build.sh release ktp_ui_checks
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset release -L 'ui|python'

# >>> minimal machine (2/2): the package installed and run on it; exit 77 is a skip, said as one.
rm -f build/release/package/ktp8xx-r200_*.deb
cpack --preset release >/dev/null
minimal=0
tests/packaging/minimal_machine_test.sh run build/minimal-machine build/release/package/ktp8xx-r200_*.deb || minimal=$?
if [ "$minimal" -eq 77 ]; then echo "The minimal-machine test was SKIPPED (the reason is above)." >&2
elif [ "$minimal" -ne 0 ]; then exit "$minimal"; fi
# <<< minimal machine

#!/usr/bin/env bash
# Sets up, builds the program and its man page, and makes the Debian package
# build/release/package/ktp8xx-r200_<version>_<arch>.deb (install it with apt install ./FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
[ -f build/release/CMakeCache.txt ] || cmake --preset release >/dev/null
cmake --build --preset release --target ktp8xx-r200 ktp_manpage
cpack --preset release
ls -l build/release/package/*.deb

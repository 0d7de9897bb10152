#!/bin/sh
# Saves a picture of the main window for each of the seven display presets, streaming from a
# simulated CT, into a folder.
#
#   tools/screenshots.sh [FOLDER] [PROGRAM]
#
# FOLDER defaults to ./screenshots, PROGRAM to build/release/bin/ktp8xx-r200. Runs each session under
# its own virtual X server (xvfb-run), since the OpenGL view needs an X display. AFTER (seconds of
# streaming before each picture, default 2) may be set in the environment.
set -eu

Folder=${1:-screenshots}
Program=${2:-build/release/bin/ktp8xx-r200}
After=${AFTER:-2}

if [ ! -x "$Program" ]; then
  echo "No program at $Program (build the target ktp8xx-r200 first, or name it)." >&2
  exit 1
fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is needed (package xvfb)." >&2; exit 1; }
mkdir -p "$Folder"

# The program keeps its window state under the data folder: a folder of our own leaves the
# user's alone.
Data=$(mktemp -d)
trap 'rm -rf "$Data"' EXIT

for Preset in 2d-minimum 2d-basic 2d-advanced 2d-xy 3d-minimum 3d-basic 3d-advanced; do
  XDG_DATA_HOME="$Data" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$Program" --simulate --preset "$Preset" --after "$After" --screenshot "$Folder/$Preset.png"
done

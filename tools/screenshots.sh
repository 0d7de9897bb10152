#!/bin/sh
# Saves a picture of the main window for each of the seven display presets, streaming from a
# simulated CT, and one of the CT setup window with simulated CTs of each model, into a folder.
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

# The CT setup window with simulated CTs of every model and firmware state. A stand-in updater
# registration with its "minver.ini" gives the minimum versions, below which a CT is outdated.
Updater="$Data/Virelo Refirm"
mkdir -p "$Updater"
: > "$Updater/Virelo Refirm"
printf '[CT]\nUB40=0106\nUD10=0120\n' > "$Updater/minver.ini"
printf '[Software\\Virelo_Refirm]\nInstall_Dir=%s\nVersion=V1.0.0.0\n' "$Updater" > "$Data/registry.ini"
XDG_DATA_HOME="$Data" KTP_REGISTRY_USER="$Data/registry.ini" KTP_REGISTRY_SYSTEM="$Data/no-registry.ini" \
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$Program" --simulate --sim-cts ub40,ub40:01.06:18,ub40:01.05,ub40a,ud10:01.10,ub50 --show ctsetup --after 1 \
  --screenshot "$Folder/ctsetup.png"

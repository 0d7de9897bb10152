#!/bin/sh
# Remakes the pictures of the user guide (docs/guide.md) from the program on simulated CTs: the
# main window with each display preset and the CT setup window (tools/screenshots.sh), every
# settings page, the other windows, and the 15 x 10 module beside the default 8 x 10 one.
#
#   tools/guide-pictures.sh [FOLDER] [PROGRAM]
#
# FOLDER defaults to docs/pictures, PROGRAM to build/release/bin/ktp8xx-r200. Needs xvfb-run; the
# pictures are squeezed with optipng when it is there (scripts/setup.sh installs it).
set -eu

Folder=${1:-docs/pictures}
Program=${2:-build/release/bin/ktp8xx-r200}
Tools=$(dirname "$0")

# The display presets and the CT setup window.
"$Tools/screenshots.sh" "$Folder" "$Program"

Data=$(mktemp -d)
trap 'rm -rf "$Data"' EXIT

# picture NAME ARGUMENTS...: the program on simulated CTs, under its own virtual X server, with a
# data folder of its own so the user's window state is left alone.
picture() {
  Name=$1
  shift
  echo "$Name"
  XDG_DATA_HOME="$Data" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$Program" --simulate "$@" --screenshot "$Folder/$Name.png"
}

for Page in setup ati filter xy channels hardware thresholds timings gestures engineering control; do
  picture "settings-$Page" --show "settings:$Page" --after 2
done
for Window in log alp sendcommands updates; do
  picture "$Window" --show "$Window" --after 2
done
picture plot --show plot --after 3
picture noise --show noise --after 2
picture gesture-demo --show gesture-demo --after 4

# The 15 x 10 module.
picture ktp830-2d-advanced --sim-chip ktp830 --preset 2d-advanced --after 3
picture ktp830-3d-basic --sim-chip ktp830 --preset 3d-basic --after 3
picture ktp830-plot --sim-chip ktp830 --show plot --after 3

# The production test: limits learnt from one good module, then two modules checked at once, the
# second with an open channel.
XDG_DATA_HOME="$Data" "$Program" --simulate --learn-limits "$Data/limits.ini" >/dev/null 2>&1
echo production
XDG_DATA_HOME="$Data" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$Program" --simulate=2 --sim-fault 2@open:t4r3 --show production --check "$Data/limits.ini" \
  --unit-id PCB-0001 --screenshot "$Folder/production.png" >/dev/null 2>&1

if command -v optipng >/dev/null; then
  optipng -quiet -o2 -strip all "$Folder"/*.png
fi

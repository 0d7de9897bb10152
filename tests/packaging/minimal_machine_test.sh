#!/usr/bin/env bash
# The Debian package on a minimal Debian 12 machine, installed as a user installs it:
#   apt-get install --no-install-recommends ./ktp8xx-r200_*.deb
# into a minbase root made by debootstrap from Debian's archive, and the program run there as an
# ordinary user: a headless session on a simulated CT, a learning of limits (and its refusal of a
# unit that fails the hard limits), a check into the default results database and into a results
# file, the "Production Test" window's picture with the offscreen platform, and then, with xvfb
# and xauth installed for the test alone, pictures of the main window (OpenGL) and the production
# window under a virtual X display. What the program needs at run time must come from the
# package's Depends: nothing else is in the root when it runs.
#
#   minimal_machine_test.sh prepare CACHE            makes the root in CACHE once (no build needed:
#                                                    the test command starts it in the background)
#   minimal_machine_test.sh run CACHE PACKAGE.deb    installs PACKAGE into a fresh copy of the root
#                                                    and runs the program there
#
# CACHE (e.g. build/minimal-machine) keeps the root as debootstrap made it (root/, its package
# lists refreshed once a day) and the packages apt downloaded (archives/); each run works on its
# own copy (work/, in memory when there is room; removed after a pass, kept for a look after a
# failure), so the cached root never holds what a run installed. A run waits for a preparation
# that is still going, and prepares itself when none was made. Pictures and the log of the last
# run go to CACHE/last-run/.
#
# Exit codes: 0 passed; 1 failed; 77 skipped, with the reason on standard error: not root, no
# debootstrap, or Debian's archive could not be reached.
set -uo pipefail

readonly Suite=bookworm
readonly Mirror=${KTP_DEBIAN_MIRROR:-http://deb.debian.org/debian}
readonly SecurityMirror=${KTP_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
readonly ListsMaxAgeMinutes=1440
readonly Skipped=77
readonly User=1000  # uid and gid of the user who runs the program
readonly WorkInMemoryMiB=3072  # the run's root in memory (tmpfs) when this much is free

Command=${1:-}
Cache=${2:-}
Package=${3:-}

usage() {
  echo "usage: $0 prepare CACHE | run CACHE PACKAGE.deb" >&2
  exit 2
}
[[ $Command == prepare || $Command == run ]] || usage
[[ -n $Cache ]] || usage
[[ $Command == prepare || -f $Package ]] || { echo "No package file '$Package'." >&2; usage; }

skip() {
  echo "SKIPPED: the minimal-machine test of the Debian package did not run: $*" >&2
  exit $Skipped
}
die() {
  echo "FAILED: minimal machine: $*" >&2
  exit 1
}
now() { date +%s.%N; }
seconds() { awk -v from="$1" -v to="$(now)" 'BEGIN { printf "%.1f", to - from }'; }

[[ $(id -u) -eq 0 ]] || skip "it needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/setup.sh installs it)"
command -v flock >/dev/null || skip "flock is not installed"

mkdir -p "$Cache"
Cache=$(cd "$Cache" && pwd)
readonly Template=$Cache/root
readonly Ready=$Cache/root.ready
readonly Archives=$Cache/archives
readonly Work=$Cache/work
readonly Last=$Cache/last-run

# One preparation or run at a time: a run waits here for the preparation started before it.
exec 9>"$Cache/lock"
flock 9

# Mounts under a root, unmounted whatever happens.
Mounted=()
unmount_all() {
  local i
  for ((i = ${#Mounted[@]} - 1; i >= 0; i--)); do umount -l "${Mounted[i]}" 2>/dev/null; done
  Mounted=()
}
trap unmount_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mount_proc() {
  mkdir -p "$1/proc"
  mount -t proc proc "$1/proc" || die "cannot mount /proc in $1"
  Mounted+=("$1/proc")
}

# The archive's reachability, and what was learnt of it when it is not.
archive_unreachable() {
  local log=$1
  grep -qE "Couldn't download|Failed getting release file|Temporary failure resolving|Could not resolve|Could not connect|Connection (refused|timed out|failed)|Network is unreachable|No route to host|unable to resolve" "$log"
}
probe_archive() {
  local out
  if command -v wget >/dev/null; then
    out=$(wget -nv -T 20 -t 2 -O /dev/null "$Mirror/dists/$Suite/Release" 2>&1) && return 0
    out=$(tail -n 1 <<<"$out")
  elif command -v curl >/dev/null; then
    out=$(curl -fsS -m 20 -o /dev/null "$Mirror/dists/$Suite/Release" 2>&1) && return 0
  else
    return 0  # debootstrap will say
  fi
  skip "Debian's archive $Mirror cannot be reached from here (${out:-no answer})"
}

# The sources of a Debian 12 machine, its package lists fetched.
update_lists() {
  local root=$1 log=$2
  cat >"$root/etc/apt/sources.list" <<EOF
deb $Mirror $Suite main
deb $Mirror $Suite-updates main
deb $SecurityMirror $Suite-security main
EOF
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
  if ! chroot "$root" apt-get update -q >>"$log" 2>&1; then
    archive_unreachable "$log" && skip "apt-get update could not reach Debian's archive (see $log)"
    die "apt-get update in the root failed (see $log)"
  fi
  [[ $root != "$Work" ]] && touch "$Cache/lists.stamp"
  return 0
}

prepare() {
  local log=$Cache/prepare.log
  : >"$log"
  if [[ -f $Ready && -d $Template ]]; then
    # Lists older than a day may name packages the archive no longer has.
    if [[ ! -f $Cache/lists.stamp || -n $(find "$Cache/lists.stamp" -mmin +$ListsMaxAgeMinutes) ]]; then
      echo "Refreshing the package lists of the cached root" >&2
      mount_proc "$Template"
      update_lists "$Template" "$log"
      unmount_all
    fi
    return 0
  fi
  probe_archive
  local start
  start=$(now)
  echo "Making a minimal Debian 12 root with debootstrap (once; cached in $Template)" >&2
  rm -rf "$Template" "$Template.new" "$Ready"
  if ! debootstrap --variant=minbase "$Suite" "$Template.new" "$Mirror" >>"$log" 2>&1; then
    archive_unreachable "$log" && skip "debootstrap could not reach Debian's archive $Mirror (see $log)"
    die "debootstrap failed (see $log)"
  fi
  # No services are started in the root.
  printf '#!/bin/sh\nexit 101\n' >"$Template.new/usr/sbin/policy-rc.d"
  chmod 755 "$Template.new/usr/sbin/policy-rc.d"
  mount_proc "$Template.new"
  update_lists "$Template.new" "$log"
  chroot "$Template.new" apt-get clean >>"$log" 2>&1
  unmount_all
  mv "$Template.new" "$Template"
  date -u +%FT%TZ >"$Ready"
  echo "Prepared the root in $(seconds "$start") s" >&2
}

# --- run -------------------------------------------------------------------------------------

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "PASS: $what" >&2
  else
    echo "FAIL: $what" >&2
    failures=$((failures + 1))
  fi
}

# Runs the program's command line "$@" in the root as the user, with its exit code in $Code and
# its output in $Last/<name>.out.
Code=0
as_user() {
  local name=$1
  shift
  local start
  start=$(now)
  chroot --userspec=$User:$User --groups=$User "$Work" /usr/bin/env -i HOME=/home/tester USER=tester LANG=C.UTF-8 \
    PATH=/usr/local/bin:/usr/bin:/bin XDG_RUNTIME_DIR=/tmp/runtime-tester "$@" >"$Last/$name.out" 2>&1
  Code=$?
  echo "  $name: exit $Code after $(seconds "$start") s" >&2
}
is_png() { [[ -f $1 && $(head -c 8 "$1" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a && $(stat -c %s "$1") -gt 8000 ]]; }
is_sqlite() { [[ -f $1 && $(head -c 15 "$1") == "SQLite format 3" ]]; }
# shellcheck disable=SC2016 # dpkg-query's own format
installed() { chroot "$Work" dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
not_installed() { ! installed "$1"; }
apt_get_install() {
  chroot "$Work" /usr/bin/env DEBIAN_FRONTEND=noninteractive sh -c \
    'cd /tmp && apt-get install -y -q --no-install-recommends -o Dpkg::Options::=--force-unsafe-io "$@"' sh "$@"
}
# Installs "$@" in the root without recommends, the downloads kept in the cache. A root thrown away
# after the run needs no syncing to disk.
install_in_root() {
  local log=$1
  shift
  cp -n "$Archives"/*.deb "$Work/var/cache/apt/archives/" 2>/dev/null
  apt_get_install "$@" >>"$log" 2>&1
  local rc=$?
  if [[ $rc -ne 0 ]] && grep -q ' 404 ' "$log"; then
    # The archive moved on since the lists were fetched: fetch them again and retry once.
    update_lists "$Work" "$log"
    apt_get_install "$@" >>"$log" 2>&1
    rc=$?
  fi
  find "$Work/var/cache/apt/archives" -maxdepth 1 -name '*.deb' ! -name 'ktp8xx-r200_*' -exec cp -n {} "$Archives/" \; 2>/dev/null
  if [[ $rc -ne 0 ]] && archive_unreachable "$log"; then
    skip "apt-get could not fetch from Debian's archive (see $log)"
  fi
  return $rc
}

run() {
  local total log start
  total=$(now)
  [[ -f $Ready ]] || prepare
  unmount_all
  mkdir -p "$Archives"
  rm -rf "$Last" && mkdir -p "$Last"
  log=$Last/apt.log
  : >"$log"
  echo "Minimal machine: $(basename "$Package") into a fresh copy of the $Suite minbase root" >&2

  start=$(now)
  rm -rf "$Work"
  mkdir -p "$Work"
  # In memory when there is room: nothing to write to disk, nothing to delete afterwards.
  local in_memory=0
  if (($(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo) > WorkInMemoryMiB)) &&
    mount -t tmpfs -o size=${WorkInMemoryMiB}m,mode=755 tmpfs "$Work"; then
    Mounted+=("$Work")
    in_memory=1
  fi
  cp -a "$Template/." "$Work/" || die "cannot copy the root"
  cp /etc/resolv.conf "$Work/etc/resolv.conf" 2>/dev/null
  mount_proc "$Work"
  echo "  copy of the root: $(seconds "$start") s" >&2

  start=$(now)
  cp "$Package" "$Work/tmp/" || die "cannot copy the package into the root"
  install_in_root "$log" "./$(basename "$Package")"
  check "apt-get install --no-install-recommends ./$(basename "$Package") (see $log)" test $? -eq 0
  echo "  install: $(seconds "$start") s" >&2
  [[ $failures -eq 0 ]] || die "the package did not install"
  check "Qt's SQLite driver came with the package (Depends)" installed libqt6sql6-sqlite
  check "the PostgreSQL driver did not (Recommends, left out)" not_installed libqt6sql6-psql

  if ! chroot "$Work" groupadd -g $User tester || ! chroot "$Work" useradd -m -u $User -g $User -s /bin/sh tester; then
    die "cannot add the user"
  fi
  install -d -m 700 -o $User -g $User "$Work/tmp/runtime-tester"
  local home=$Work/home/tester
  local data=$home/.local/share

  # Headless, no display at all.
  as_user session ktp8xx-r200 --headless --simulate --frames 20
  check "a headless session on a simulated CT (exit $Code, $Last/session.out)" test $Code -eq 0

  as_user learn ktp8xx-r200 --simulate --frames 200 --unit-id GOLD-1 --learn-limits /home/tester/limits.ini
  check "--learn-limits from a good unit (exit $Code, $Last/learn.out)" test $Code -eq 0
  check "the limits file was written" test -s "$home/limits.ini"
  local before
  before=$(sha256sum <"$home/limits.ini")
  as_user refused ktp8xx-r200 --simulate --frames 200 --sim-fault compmax:t0r7 --learn-limits /home/tester/limits.ini
  check "--learn-limits refuses a unit that fails the hard limits (exit $Code, want 15)" test $Code -eq 15
  check "the refused learning left the limits file as it was" test "$before" == "$(sha256sum <"$home/limits.ini")"

  as_user check ktp8xx-r200 --simulate --frames 200 --unit-id PCB-1 --check /home/tester/limits.ini
  check "--check into the default results database (exit $Code, $Last/check.out)" test $Code -eq 0
  local stored
  stored=$(find "$data" -name results.sqlite -print -quit 2>/dev/null)
  check "the default results database is an SQLite file (${stored:-none} under ~/.local/share)" is_sqlite "$stored"
  as_user check-file ktp8xx-r200 --simulate --frames 200 --unit-id PCB-2 --check /home/tester/limits.ini \
    --results-db /home/tester/results.sqlite
  check "--check --results-db FILE (exit $Code, $Last/check-file.out)" test $Code -eq 0
  check "the results file is an SQLite file" is_sqlite "$home/results.sqlite"

  # The window without X: the offscreen platform that comes with Qt.
  as_user production-offscreen /usr/bin/env QT_QPA_PLATFORM=offscreen ktp8xx-r200 --simulate \
    --show production --check /home/tester/limits.ini --unit-id PCB-3 --screenshot /home/tester/production-offscreen.png
  check "the production window's picture, offscreen (exit $Code)" test $Code -eq 0
  check "it is a PNG picture" is_png "$home/production-offscreen.png"

  # A virtual X display, for the test alone.
  start=$(now)
  install_in_root "$log" xvfb xauth
  check "apt-get install xvfb xauth (for the test)" test $? -eq 0
  echo "  xvfb install: $(seconds "$start") s" >&2
  local xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/env QT_QPA_PLATFORM=xcb)
  as_user main-xcb "${xvfb[@]}" ktp8xx-r200 --simulate --after 2 --screenshot /home/tester/main.png
  check "the main window's picture under Xvfb (exit $Code, $Last/main-xcb.out)" test $Code -eq 0
  check "it is a PNG picture" is_png "$home/main.png"
  as_user production-xcb "${xvfb[@]}" ktp8xx-r200 --simulate --show production \
    --check /home/tester/limits.ini --unit-id PCB-4 --screenshot /home/tester/production.png
  check "the production window's picture under Xvfb (exit $Code)" test $Code -eq 0
  check "it is a PNG picture" is_png "$home/production.png"

  cp "$home"/*.png "$home/limits.ini" "$Last/" 2>/dev/null
  if [[ $failures -gt 0 && $in_memory -eq 1 ]]; then
    # Kept for a look: the root in memory goes to disk.
    mkdir -p "$Work.failed" && cp -a "$Work/." "$Work.failed/" 2>/dev/null
  fi
  unmount_all
  if [[ $failures -gt 0 ]]; then
    echo "The root of the failed run is kept in $( ((in_memory)) && echo "$Work.failed" || echo "$Work"); the outputs are in $Last." >&2
    die "$failures checks failed"
  fi
  rm -rf "$Work" "$Work.failed"
  echo "Minimal machine: passed in $(seconds "$total") s (pictures and outputs in $Last)" >&2
}

case $Command in
  prepare) prepare ;;
  run) run ;;
esac

#!/usr/bin/env bash
# The bash completion against the program itself: it offers exactly the options of --help, every
# value it offers is one the program accepts, every value the program lists for an option is
# offered, and it completes options, values, comma lists and "--name=value" as typed.
#
#   completion_test.sh PROGRAM COMPLETION-FILE
set -uo pipefail

Program=$1
Completion=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "bash-completion is not installed" >&2; exit 1; }
# shellcheck disable=SC1090
source "$Completion"

# compopt works only inside a real completion.
compopt() { :; }

# Empty folder: file completion offers nothing here.
Here=$(mktemp -d)
trap 'rm -rf "$Here"' EXIT
cd "$Here" || exit 1

# What the completion offers for the command line LINE, the cursor at its end; one per line.
complete_line() {
  COMP_LINE="ktp8xx-r200 $1"
  COMP_POINT=${#COMP_LINE}
  # The words as bash splits them, = and : apart.
  local line=$COMP_LINE
  COMP_WORDS=()
  while [[ $line =~ ^[[:space:]]*([^[:space:]=:]+|[=:]) ]]; do
    COMP_WORDS+=("${BASH_REMATCH[1]}")
    line=${line:${#BASH_REMATCH[0]}}
  done
  if [[ $COMP_LINE == *[[:space:]=:] ]]; then COMP_WORDS+=(""); fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _ktp8xx_r200 ktp8xx-r200 "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort -u | sed '/^$/d'
}

# 1. The options: those of --help (each at the start of its line), and no others.
help_options=$("$Program" --help | grep -oE '^  --?[a-z][a-z-]*|, -[a-z]\b' | sed 's/^[ ,]*//' | sort -u)
offered=$( { complete_line "--"; complete_line "-"; } | sort -u)
[[ -n $help_options ]] || fail "--help lists no options"
while read -r option; do
  grep -qxF -- "$option" <<<"$offered" || fail "$option of --help is not completed"
done <<<"$help_options"
while read -r option; do
  grep -qxF -- "$option" <<<"$help_options" || fail "$option is completed but not in --help"
done <<<"$offered"

# 2. Each offered value is accepted: the program checks the values before it refuses the
# combination, so a valid value gives the combination's error, an invalid one its own.
accepted() {
  local err
  err=$("$Program" --check-updates --headless "$1=$2" 2>&1 >/dev/null)
  [[ $err != *"Invalid value"* ]]
}
# The program's own list of an option's values, from its error for a wrong one.
listed_values() {
  local err
  err=$("$Program" --check-updates --headless "$1=-" 2>&1 >/dev/null)
  err=${err#*"of $1: "}
  err=${err%%$'\n'*}
  err=${err%.}
  err=${err#a comma list of }
  err=${err//(PAGE /}
  err=${err//)/}
  sed -e 's/, /\n/g' -e 's/ or /\n/g' <<<"$err" | grep -vE '[A-Z ]' | sed '/^$/d'
}
for option in $help_options; do
  values=$(complete_line "$option ")
  [[ -n $values ]] || continue
  while read -r value; do
    accepted "$option" "$value" || fail "$option $value is completed but refused by the program"
  done <<<"$values"
  case $option in --sim-cts) continue ;; esac  # its models follow the list's syntax in the text
  while read -r value; do
    [[ -z $value ]] && continue
    grep -qxF -- "$value" <<<"$values" || grep -qxF -- "settings:$value" <<<"$values" ||
      fail "$option $value is accepted by the program but not completed"
  done < <(listed_values "$option")
done
for option in --answer --hex-type --log-channels --preset --show --sim-chip --log-columns --sim-cts; do
  [[ -n $(complete_line "$option ") ]] || fail "$option offers no values"
done

# 3. Completion as typed.
expect() {
  local got
  got=$(complete_line "$1" | tr '\n' ' ')
  [[ $got == "$2 " || ( -z $2 && -z $got ) ]] || fail "after '$1': expected '$2', got '$got'"
}
expect "--hex-t" "--hex-type"
expect "--hex-type f" "flash"
expect "--hex-type=b" "bootloader"
expect "--log-channels=" "active all"
expect "--sim-chip ktp83" "ktp830"
expect "--show settings:th" "thresholds"
expect "--show=gest" "gesture-demo"
expect "--log-columns xs,y" "xs,ys"
expect "--log-columns alpc" "alpcounts"
expect "--sim-cts ub40,ud" "ub40,ud10"
expect "--frames " ""
expect "--simulate --show n" "noise"

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "completion: options and values agree with the program"

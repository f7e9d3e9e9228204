#!/usr/bin/env bash
# The desktop window's cost under a virtual X server: the CPU time the program
# uses at 100 % speed over 20 seconds, (user + sys) / wall, and the time from
# start to the first frame presented in the window (TUMO_FIRST_FRAME on stderr).
# Settings given as NAME=VALUE (CompositeBlur=1: depth 8, blurred; History=0:
# no history kept) are written into the program's settings file first, and
# named in the figure's line.
# Usage: window-cpu.sh TUMO_BINARY [SECONDS [NAME=VALUE ...]]
set -euo pipefail

if [[ "${1:-}" != --inside ]]; then
  tumo=$(realpath "$1")
  script=$(realpath "$0")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  export HOME="$work" XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy
  unset TUMO_SETTINGS QT_QPA_PLATFORM WAYLAND_DISPLAY
  if (( $# > 2 )); then
    printf '[General]\n' > settings.ini
    printf '%s\n' "${@:3}" >> settings.ini
  fi
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$script" --inside "$tumo" "${2:-20}" "${*:3}"
  exit
fi

tumo=$2
seconds=$3
given=${4:+ with $4}
ticks=$(getconf CLK_TCK)
start=$(date +%s%N)
TUMO_FIRST_FRAME=1 "$tumo" --settings settings.ini 2>stderr.txt &
pid=$!
timeout 20 xdotool search --sync --onlyvisible --name '^Tumo!' >/dev/null
for _ in $(seq 200); do grep -q 'first frame' stderr.txt && break; sleep 0.01; done
first=$(( ($(sed -n 's/.*first frame at \([0-9]*\) ns.*/\1/p' stderr.txt | head -1) - start) / 1000000 ))
sleep 1
read -r -a before < "/proc/$pid/stat"
t0=$(date +%s%N)
sleep "$seconds"
read -r -a after < "/proc/$pid/stat"
t1=$(date +%s%N)
kill "$pid"
wait "$pid" 2>/dev/null || true
cpu=$(( (after[13] + after[14]) - (before[13] + before[14]) ))
awk -v cpu="$cpu" -v hz="$ticks" -v wall="$(( t1 - t0 ))" -v first="$first" -v given="$given" 'BEGIN {
  printf "window at 100%%%s: %.2f %% of one core over %.1f s\n", given, 100 * cpu / hz / (wall / 1e9), wall / 1e9
  printf "start-up to the first presented frame: %s ms\n", first
}'

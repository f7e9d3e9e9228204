#!/usr/bin/env bash
# Host instructions the emulator executes, counted by callgrind (its Ir), which
# unlike a time does not move with the machine's load:
#   - per Z80 instruction over the first TSTATES T-states of ZEXDOC, as tumo-cpm
#     --tstates runs them (only CpmSystem::run is counted, not the start-up);
#   - per frame of the HomeLab 4 at its prompt and of the Aircomp in its screen
#     editor, FRAMES frames after boot, each drawn into an 8-bit picture.
# Usage: host-instructions.sh TUMO_CPM TUMO_BENCH_FRAMES ZEXDOC_COM [TSTATES [FRAMES]]
set -euo pipefail

if (( $# < 3 )); then
  echo "usage: host-instructions.sh TUMO_CPM TUMO_BENCH_FRAMES ZEXDOC_COM [TSTATES [FRAMES]]" >&2
  exit 2
fi
cpm=$1
frames_runner=$2
zexdoc=$3
tstates=${4:-20000000}
frames=${5:-200}
if ! command -v valgrind >/dev/null; then
  echo "skipped: valgrind is not installed"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command under callgrind, counting only the named function and what it
# calls, and prints the count.
count() {
  local function=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect="$function" "$@" \
    >"$work/stdout" 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  sed -n 's/^summary: //p' "$work/out"
}

# Valgrind before 3.20 cannot read the DWARF 5 debug information Clang 14 writes.
valgrind --tool=none "$frames_runner" >/dev/null 2>"$work/probe" || true
if grep -q "debuginfo reader" "$work/probe"; then
  echo "skipped: this valgrind cannot read the build's debug information"
  exit 0
fi

if [[ -f "$zexdoc" ]]; then
  ir=$(count 'tumo::CpmSystem::run(*)' "$cpm" --tstates "$tstates" "$zexdoc")
  ran=$(sed -n 's/^\([0-9]*\) T-states in.*/\1/p' "$work/stderr")
  instructions=$("$frames_runner" count "$zexdoc" "$ran")
  awk -v ir="$ir" -v n="$instructions" -v t="$ran" 'BEGIN {
    printf "ZEXDOC, %d T-states, %d instructions: %.2f host instructions per Z80 instruction (%.3f per T-state)\n",
      t, n, ir / n, ir / t
  }'
else
  echo "ZEXDOC: $zexdoc is missing, not counted"
fi

for machine in homelab aircomp; do
  ir=$(count 'tumo::runMeasuredFrames(*)' "$frames_runner" "$machine" "$frames")
  awk -v ir="$ir" -v f="$frames" -v m="$machine" 'BEGIN {
    printf "%s, %d frames: %.0f host instructions per frame\n",
      m == "homelab" ? "HomeLab 4 at its prompt" : "Aircomp in its editor", f, ir / f
  }'
done

#!/usr/bin/env bash
# The real program under a virtual X server: "Nagyítás" 2× in "Opciók" makes
# the window twice the picture in the scaled renderer, and the next start
# opens the window at that size again. Usage: zoom-xvfb.sh TUMO_BINARY
set -euo pipefail

source "$(dirname "$0")/xvfb-inside.sh"
xvfb_inside 1280x1024 "xdotool" "$0" "$@"

tumo=$2
size() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }

start_with_settings
before=$(size "$win")
xdotool key alt+o
sleep 0.5
xdotool key n
sleep 0.5
xdotool key 2
sleep 2
win=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tumo!' | head -1) || fail "the window went away"
zoomed=$(size "$win")
# The menu bar stays as high as it was; the picture doubles.
[[ "$before" =~ ^512x([0-9]+)$ ]] || fail "the window started at $before"
[[ "$zoomed" == "1024x$((BASH_REMATCH[1] + 384))" ]] || fail "2x made the window $zoomed from $before"
exit_through_menu

start_with_settings
[[ "$(size "$win")" == "$zoomed" ]] || fail "the window came back at $(size "$win"), not $zoomed"
exit_through_menu
echo "1 passed, 0 failed"

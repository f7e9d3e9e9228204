#!/usr/bin/env bash
# The real program under a virtual X server: "Állapotsor" in "Opciók" (Alt+O,
# L) adds the status bar below the picture and takes it away again while the
# program runs; the speed figures move between the bar and the title, and the
# next start comes back with the bar. Usage: statusbar-xvfb.sh TUMO_BINARY
set -euo pipefail

source "$(dirname "$0")/xvfb-inside.sh"
xvfb_inside 1280x1024 "xdotool" "$0" "$@"

tumo=$2
size() { xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p'; }
title() { xdotool getwindowname "$win"; }
toggle() {
  xdotool windowfocus --sync "$win"
  xdotool key alt+o
  sleep 0.5
  xdotool key l
  # Longer than the two seconds between speed reports.
  sleep 3
}

start_with_settings
plain=$(size)
[[ "$plain" =~ ^512x([0-9]+)$ ]] || fail "the window started at $plain"
height=${BASH_REMATCH[1]}
sleep 2 # the first speed report
[[ "$(title)" =~ ^Tumo!\ -\ HomeLab\ 4\ -\ [0-9]+%\ \([0-9]+\ fps\)$ ]] || fail "no speed in the title: $(title)"

toggle
[[ "$(size)" =~ ^512x([0-9]+)$ ]] && ((BASH_REMATCH[1] > height)) || fail "the bar left the window at $(size)"
with_bar=$(size)
[[ "$(title)" == "Tumo! - HomeLab 4" ]] || fail "with the bar the title is '$(title)'"

toggle
[[ "$(size)" == "$plain" ]] || fail "without the bar the window is $(size), not $plain"
[[ "$(title)" =~ ^Tumo!\ -\ HomeLab\ 4\ -\ [0-9]+%\ \([0-9]+\ fps\)$ ]] || fail "the speed did not return to the title: $(title)"

toggle
exit_through_menu
grep -qx 'StatusBar=1' settings.ini || fail "the setting was not stored: $(cat settings.ini)"

start_with_settings
[[ "$(size)" == "$with_bar" ]] || fail "the next start has $(size), not $with_bar"
[[ "$(title)" == "Tumo! - HomeLab 4" ]] || fail "the next start's title is '$(title)'"
exit_through_menu
echo "1 passed, 0 failed"

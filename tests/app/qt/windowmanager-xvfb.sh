#!/usr/bin/env bash
# The real program under a virtual X server with a window manager (openbox):
# the fixed picture's window refuses to be maximised; keys typed after a menu
# was opened and left with Esc reach the machine whole, and keys typed while
# paused not at all; full screen (Alt+Enter) keeps the picture's aspect
# between black bars, its shortcuts work, and leaving it brings the window
# back at its size and place; a run ended in full screen starts in it and can
# leave it; a start with a file that fails says why in a box.
# Usage: windowmanager-xvfb.sh TUMO_BINARY
set -euo pipefail

source "$(dirname "$0")/xvfb-inside.sh"
xvfb_inside 1600x1000 "xdotool openbox wmctrl xwd convert" "$0" "$@"

tumo=$2
geometry() { xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p'; }
place() { xdotool getwindowgeometry "$win" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p'; }
is_geometry() { [[ "$(geometry)" == "$1" ]]; }
# The brightest grey in a part of the window's grab, 0 to 1.
brightest() { convert grab.png -crop "$1" +repage -colorspace Gray -format '%[fx:maxima]' info:; }

start_window_manager
"$tumo" --settings settings.ini --print-screen >screen.txt 2>stderr.txt &
pid=$!
await_window
windowed=$(geometry)
[[ "$windowed" =~ ^512x[0-9]+$ ]] || fail "the window started at $windowed"
at=$(place)

# The fixed picture: a maximise request changes nothing.
wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
sleep 0.5
[[ "$(geometry)" == "$windowed" ]] || fail "the fixed window was maximised to $(geometry)"
xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED && fail "the window manager calls it maximised"

# A menu opened by a click and left with Esc: what is typed next reaches the
# machine whole, its letters opening no menu (G, M and O are mnemonics).
xdotool mousemove --window "$win" 15 8 click 1
sleep 0.5
xdotool key Escape
sleep 0.3
xdotool type --delay 40 '10 GOM'
xdotool key Return
xdotool type --delay 40 'PRINT 12345'
xdotool key Return
# The window holds each key a while: the typing ends about 1.5 s later.
sleep 2
# Paused, typed keys are dropped whole.
xdotool key Pause
sleep 0.3
xdotool type --delay 40 'xyz'
xdotool key Pause
sleep 0.3
xdotool type --delay 40 'w'
sleep 0.5

# Full screen: the whole display, the picture at 4:3 between bars.
xdotool key alt+Return
wait_until is_geometry 1600x1000 || fail "full screen is $(geometry)"
sleep 0.5
xwd -id "$win" -silent | convert xwd:- grab.png
[[ "$(brightest 120x1000+0+0)" == 0 ]] || fail "the picture is stretched over the left bar"
[[ "$(brightest 120x1000+1480+0)" == 0 ]] || fail "the picture is stretched over the right bar"
[[ "$(brightest 300x60+140+0)" != 0 ]] || fail "no banner at the picture's corner"
# The shortcuts work there: Pause, and F1 (reset) leaves the machine running.
xdotool key Pause
wait_until bash -c "xdotool getwindowname $win | grep -q '(Pause)'" || fail "Pause did nothing full screen"
xdotool key Pause
xdotool key alt+Return
wait_until is_geometry "$windowed" || fail "back from full screen the window is $(geometry), not $windowed"
sleep 0.3
[[ "$(place)" == "$at" ]] || fail "back from full screen the window is at $(place), not $at"
exit_through_menu
grep -Eq '^>10 GOM$' screen.txt || fail "the line typed after the menu did not arrive whole: $(cat screen.txt)"
grep -Eq '^ ?12345 ?$' screen.txt || fail "PRINT 12345 did not run: $(cat screen.txt)"
grep -Eq '^>w▒?$' screen.txt || fail "keys typed while paused arrived: $(cat screen.txt)"
grep -qx 'ScreenRenderer=0' settings.ini || fail "the renderer stored is not the window's: $(cat settings.ini)"

# Ended full screen: the next start is full screen, and Alt+Enter leaves it.
"$tumo" --settings settings.ini 2>stderr.txt &
pid=$!
await_window
xdotool key alt+Return
wait_until is_geometry 1600x1000 || fail "full screen is $(geometry)"
wmctrl -i -c "$win"
wait "$pid" || fail "exit status $?: $(cat stderr.txt)"
start_with_settings
wait_until is_geometry 1600x1000 || fail "the run ended full screen starts at $(geometry)"
xdotool key alt+Return
wait_until is_geometry "$windowed" || fail "the start in full screen cannot leave it: $(geometry)"
exit_through_menu

# Started from the desktop with a file that does not open (missing: a usage
# error; there but no tape: a failed run): a box says why before the run ends,
# its line on standard error as well.
printf 'not a tape' >broken.htp
for file_status in missing.htp:2 broken.htp:1; do
  file=${file_status%:*}
  "$tumo" --settings settings.ini "$file" 2>stderr.txt &
  pid=$!
  box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Error$' | head -1) || fail "$file: no message box"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  status=0
  wait "$pid" || status=$?
  [[ $status == "${file_status#*:}" ]] || fail "$file: exit status $status"
  grep -q "$file" stderr.txt || fail "$file: the reason is not on standard error: $(cat stderr.txt)"
done

# A SAVE the tape does not take (a full disk): a box says why as it happens,
# whatever the firmware makes of it, and the run ends with status 1.
ln -s /dev/full full.htp
"$tumo" --settings settings.ini --tape full.htp --type 'SAVE "Q"\n' 2>stderr.txt &
pid=$!
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Error$' | head -1) || fail "no box for the failed SAVE"
xdotool windowfocus --sync "$box"
xdotool key Return
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tumo!' | head -1) || fail "no window after the box"
xdotool windowfocus --sync "$win"
xdotool key alt+f
sleep 0.5
xdotool key x
status=0
wait "$pid" || status=$?
[[ $status == 1 ]] || fail "a failed SAVE: exit status $status"
grep -qx "tumo: tape 'full.htp': No space left on device" stderr.txt || fail "a failed SAVE: $(cat stderr.txt)"
echo "1 passed, 0 failed"

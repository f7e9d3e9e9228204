#!/usr/bin/env bash
# The real program under a virtual X server: typed into with XTest key events,
# its window grabbed and the picture compared pixel for pixel with the screen
# the program saves itself; F1 resets without ending it, and the menu's Exit
# ends it cleanly. Usage: window-xvfb.sh TUMO_BINARY
set -euo pipefail

source "$(dirname "$0")/xvfb-inside.sh"
xvfb_inside 1024x768 "xdotool setxkbmap import compare convert" "$0" "$@"

tumo=$2

"$tumo" --settings settings.ini --print-screen >screen.txt 2>stderr.txt &
pid=$!
await_window
# Quick taps, shorter than the firmware's debounce: the window holds them.
xdotool type --delay 40 'PRINT 1234'
xdotool key Return
sleep 2

# Paused, the picture stands still (the cursor blinks otherwise): F2 saves the
# machine's screen as Tumo!NUMBER.bmp, which the window's grab must match.
compare_paused() {
  local shot="Tumo!$1.bmp"
  xdotool key Pause
  sleep 0.5
  xdotool key F2
  for _ in $(seq 50); do [[ -f $shot ]] && break; sleep 0.1; done
  [[ -f $shot ]] || fail "F2 saved no $shot"
  sleep 0.2
  import -window "$win" grab.png
  # No status bar by default: the picture fills the window below the menu bar.
  convert grab.png -gravity South -crop 512x384+0+0 +repage -colorspace Gray picture.png
  convert "$shot" -colorspace Gray expected.png
  differing=$(compare -metric AE picture.png expected.png null: 2>&1 || true)
  [[ "$differing" == 0 ]] || fail "$2: $differing pixels differ between the window and the machine's screen"
  xdotool key Pause
  sleep 0.3
}
compare_paused 0000 "plain"

# Alt+O, V: vertical-blank sync, which the fixed picture does not wait for:
# it must still match the machine's screen.
if [[ -z "${TUMO_WITHOUT_OPENGL:-}" ]]; then
  xdotool key alt+o
  sleep 0.5
  xdotool key v
  sleep 1
  # The window may be made anew for its OpenGL surface.
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tumo!' | head -1) || fail "no window after vblank sync"
  xdotool windowfocus --sync "$win"
  compare_paused 0001 "with vblank sync"
else
  echo "vblank sync not tried: TUMO_WITHOUT_OPENGL is set"
fi

# Reset boots the firmware again; what is typed afterwards still arrives.
xdotool key F1
sleep 1
kill -0 "$pid" 2>/dev/null || fail "F1 ended the program"
xdotool type --delay 40 'PRINT 4321'
xdotool key Return
sleep 2

# Letters and digits by the labels of the layout in use: German and Hungarian
# QWERTZ swap Z and Y, and the Hungarian 0 sits left of 1.
setxkbmap de
sleep 0.3
xdotool type --delay 40 'ZY'
setxkbmap hu
sleep 0.3
xdotool type --delay 40 '0'
setxkbmap us
sleep 1

# Alt+O, D: the stretching renderer; a window dragged wider keeps the picture's aspect.
height=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
xdotool key alt+o
sleep 0.5
xdotool key d
sleep 0.5
# The stretched picture waits for the refresh through an OpenGL surface, for
# which the window may be made anew.
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tumo!' | head -1) || fail "no window after the renderer"
xdotool windowsize "$win" 768 300
wanted="768x$(( height - 384 + 576 ))"
for _ in $(seq 30); do
  geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9x]*\).*/\1/p')
  [[ "$geometry" == "$wanted" ]] && break
  sleep 0.1
done
[[ "$geometry" == "$wanted" ]] || fail "the stretched window is $geometry"

exit_through_menu
grep -q '^Tumo' screen.txt || fail "no banner after the reset: $(cat screen.txt)"
grep -Eq '^ ?4321 ?$' screen.txt || fail "the typed line's answer is not on the screen: $(cat screen.txt)"
grep -q '^>ZY0' screen.txt || fail "the German and Hungarian keys did not arrive: $(cat screen.txt)"
[[ -f settings.ini ]] || fail "the settings were not written at exit"
[[ -n "${TUMO_WITHOUT_OPENGL:-}" ]] || grep -q '^VblankSync=1' settings.ini || fail "the vblank sync setting was not kept"
echo "1 passed, 0 failed"

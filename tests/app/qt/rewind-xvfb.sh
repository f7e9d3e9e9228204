#!/usr/bin/env bash
# The real program under a virtual X server, recording its run: a typed line,
# F1, another line, then F8 twice, which takes the machine two seconds back
# (the line typed just before is gone, and the window shows the machine's
# screen as it was); the recording the run wrote replays headless and in the
# window to the screenshot and snapshot the run ended with, byte for byte.
# Usage: rewind-xvfb.sh TUMO_BINARY
set -euo pipefail

source "$(dirname "$0")/xvfb-inside.sh"
xvfb_inside 1024x768 "xdotool import compare convert" "$0" "$@"

tumo=$2

"$tumo" --settings settings.ini --record-run run.tmr --screenshot run.bmp --save-snapshot run.hls \
  --print-screen >screen.txt 2>stderr.txt &
pid=$!
await_window
xdotool type --delay 40 'PRINT 42'
xdotool key Return
sleep 1
xdotool key F1
sleep 3
xdotool type --delay 40 'PRINT 5'
xdotool key Return
sleep 0.5
xdotool key F8
sleep 0.3
xdotool key F8
sleep 0.5

# Paused, the picture stands still: the window's grab must be the machine's
# screen as F2 saves it.
xdotool key Pause
sleep 0.5
xdotool key F2
for _ in $(seq 50); do [[ -f Tumo!0000.bmp ]] && break; sleep 0.1; done
[[ -f Tumo!0000.bmp ]] || fail "F2 saved no screenshot"
sleep 0.2
import -window "$win" grab.png
convert grab.png -gravity South -crop 512x384+0+0 +repage -colorspace Gray picture.png
convert Tumo!0000.bmp -colorspace Gray expected.png
differing=$(compare -metric AE picture.png expected.png null: 2>&1 || true)
[[ "$differing" == 0 ]] || fail "$differing pixels differ between the window and the machine's screen"
xdotool key Pause
sleep 0.3

xdotool type --delay 40 'PRINT 9'
xdotool key Return
sleep 1
exit_through_menu
grep -Eq '^ ?9 ?$' screen.txt || fail "the line typed after the step back did not run: $(cat screen.txt)"
if grep -Eq '^ ?5 ?$' screen.txt; then fail "the line typed before the step back is still there: $(cat screen.txt)"; fi
[[ -s run.tmr ]] || fail "the run wrote no recording: $(cat stderr.txt)"

"$tumo" --headless --replay run.tmr --screenshot headless.bmp --save-snapshot headless.hls 2>replay.txt \
  || fail "the headless replay failed: $(cat replay.txt)"
cmp -s run.bmp headless.bmp || fail "the headless replay's screenshot differs from the run's"
cmp -s run.hls headless.hls || fail "the headless replay's snapshot differs from the run's"
printf '[General]\nWarpMode=1\n' >warp.ini
"$tumo" --settings warp.ini --replay run.tmr --screenshot window.bmp --save-snapshot window.hls 2>replay.txt \
  || fail "the window's replay failed: $(cat replay.txt)"
cmp -s run.bmp window.bmp || fail "the window's replay's screenshot differs from the run's"
cmp -s run.hls window.hls || fail "the window's replay's snapshot differs from the run's"
echo "1 passed, 0 failed"

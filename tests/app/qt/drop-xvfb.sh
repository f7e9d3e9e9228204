#!/usr/bin/env bash
# The real program under a virtual X server, with files dropped on its window
# through XDND: a drag source of our own (tumo-drag-source) offers each file,
# xdotool presses on it, moves onto the program's window and releases. A
# dropped .htp tape autostarts, a dropped .txt or .bas file is typed; the
# answers of all three end up on the screen the program prints at exit.
# Usage: drop-xvfb.sh TUMO_BINARY DRAG_SOURCE_BINARY
set -euo pipefail

# The drag source travels into the virtual X server's run in the environment.
[[ "${1:-}" == --inside ]] || export TUMO_DRAG_SOURCE=$(realpath "$2")
source "$(dirname "$0")/xvfb-inside.sh"
xvfb_inside 1024x768 "xdotool" "$0" "$@"

tumo=$2
source=$TUMO_DRAG_SOURCE

# Drags FILE from a source window beside the program's onto its picture; the
# source says whether the drop was taken.
drop() {
  "$source" 700 500 "$1" >drag.txt 2>drag-stderr.txt &
  local source_pid=$! source_win
  source_win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Drag source$' | head -1) ||
    fail "no drag source appeared"
  xdotool mousemove --window "$source_win" 60 60
  sleep 0.3
  xdotool mousedown 1
  sleep 0.3
  # XDND needs motion inside the target before the release: two steps onto it.
  xdotool mousemove --window "$win" 200 150
  sleep 0.3
  xdotool mousemove --window "$win" 256 250
  sleep 0.5
  xdotool mouseup 1
  # The source lives until the window has read the files and finished the drop.
  for _ in $(seq 100); do kill -0 "$source_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$source_pid" 2>/dev/null && fail "the window never finished the drop of $1"
  wait "$source_pid" || fail "the drag source failed: $(cat drag-stderr.txt)"
  [[ "$(cat drag.txt)" == copy ]] || fail "the window did not take $1: $(cat drag.txt)"
}

# A tape made by the program itself: a one-line BASIC program saved as HTP.
"$tumo" --headless --type '10 PRINT 111*3\nSAVE "P"\n' --record program.htp --frames 800 >/dev/null
printf 'PRINT 8*8\n' >typed.txt
# A listing with CR LF line ends and an upper-case name, typed and run.
printf '20 PRINT 7*7\r\nRUN\r\n' >LISTING.BAS

# The run ends by itself once the listing's answer shows.
"$tumo" --settings settings.ini --until-text ' 49' --print-screen >screen.txt 2>stderr.txt &
pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tumo!' | head -1) || fail "no window appeared"
sleep 1
# Autostart is done when the drop is; typing waits for the firmware.
drop program.htp
drop typed.txt
drop LISTING.BAS

for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the dropped listing never ran: no ' 49' on the screen"
wait "$pid" || fail "exit status $?: $(cat stderr.txt)"
grep -Eq '^ ?333 ?$' screen.txt || fail "the dropped tape did not autostart: $(cat screen.txt)"
grep -Eq '^ ?64 ?$' screen.txt || fail "the dropped text file was not typed: $(cat screen.txt)"
grep -Eq '^ ?49 ?$' screen.txt || fail "the dropped listing was not typed: $(cat screen.txt)"
echo "1 passed, 0 failed"

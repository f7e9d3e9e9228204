#!/usr/bin/env bash
# The real program under a virtual X server, pasted into: a three-line BASIC
# listing with a character the machine has no key for goes to the clipboard,
# Ctrl+Shift+V types it, and the program's answers end up on the screen it
# prints at exit. Usage: paste-xvfb.sh TUMO_BINARY
set -euo pipefail

source "$(dirname "$0")/xvfb-inside.sh"
xvfb_inside 1024x768 "xdotool xclip" "$0" "$@"

tumo=$2

printf 'StatusBar=1\n' >settings.ini
"$tumo" --settings settings.ini --print-screen >screen.txt 2>stderr.txt &
pid=$!
await_window
printf '10 PRINT 6*7 \xe2\x82\xac\r\n20 PRINT 8*8\n30 END\nRUN\n' | xclip -selection clipboard
xdotool key ctrl+shift+v
sleep 8

exit_through_menu
grep -Eq '^ ?42 ?$' screen.txt || fail "the first pasted line did not run: $(cat screen.txt)"
grep -Eq '^ ?64 ?$' screen.txt || fail "the second pasted line did not run: $(cat screen.txt)"
echo "1 passed, 0 failed"

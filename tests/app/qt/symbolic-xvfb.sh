#!/usr/bin/env bash
# The real program under a virtual X server, with the symbolic keyboard (the
# setting kept from an earlier run): text with shifted characters typed on US,
# German and Hungarian layouts (setxkbmap) arrives as typed, on the HomeLab 4
# and on the Aircomp. Usage: symbolic-xvfb.sh TUMO_BINARY
set -euo pipefail

source "$(dirname "$0")/xvfb-inside.sh"
xvfb_inside 1024x768 "xdotool setxkbmap" "$0" "$@"

tumo=$2

# LAYOUT TEXT: types TEXT on the layout, then ends the line as END says (the
# HomeLab's BREAK is the host's Tab on this keyboard; the Aircomp takes Return).
type_on() {
  setxkbmap "$1"
  sleep 0.3
  xdotool type --delay 60 "$2"
  xdotool key "$3"
  # The window holds each key a while: wait for the typing to arrive.
  sleep "$(( (${#2} + 9) / 8 ))"
}

printf 'StatusBar=0\nSymbolicKeyboard=1\n' >settings.ini
"$tumo" --settings settings.ini --print-screen >screen.txt 2>stderr.txt &
pid=$!
await_window
type_on us 'Hello"(2+3)*4' Tab
type_on de 'Zy!"&/()=?*' Tab
type_on hu 'ÁÉŐŰ+!:' Tab
setxkbmap us
exit_through_menu
for line in 'Hello"(2+3)*4' 'Zy!"&/()=?*' 'ÁÉŐŰ+!:'; do
  grep -qxF ">$line" screen.txt || fail "'$line' did not arrive whole: $(cat screen.txt)"
done

"$tumo" --aircomp --settings settings.ini --print-screen >screen.txt 2>stderr.txt &
pid=$!
await_window
type_on us 'Hi@"<>?' Return
setxkbmap us
exit_through_menu
grep -qF '>Hi@"<>?' screen.txt || fail "the Aircomp did not get it: $(cat screen.txt)"
echo "1 passed, 0 failed"

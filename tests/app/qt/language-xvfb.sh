#!/usr/bin/env bash
# The real program under a virtual X server in the language the locale picks:
# with LANG=en_GB.UTF-8 the tape menu's "Tape head..." (Alt+T, H) opens the
# "Tape head setting" dialog; with LANG=hu_HU.UTF-8 "Magnófejállítás" (Alt+M,
# M) opens "Magnófej beállítása". Usage: language-xvfb.sh TUMO_BINARY
set -euo pipefail

source "$(dirname "$0")/xvfb-inside.sh"
xvfb_inside 1024x768 "xdotool" "$0" "$@"

tumo=$2

# The visible window titled exactly TITLE, within ten seconds. (xdotool's own
# --name match does not take the UTF-8 of a Hungarian title.)
titled() {
  local w
  for _ in $(seq 50); do
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
      [[ "$(xdotool getwindowname "$w")" == "$1" ]] && { echo "$w"; return 0; }
    done
    sleep 0.2
  done
  return 1
}

# LANG MENU_KEY ITEM_KEY DIALOG_TITLE
opens() {
  env -u LC_ALL -u LC_MESSAGES LANG="$1" "$tumo" --settings settings.ini 2>stderr.txt &
  pid=$!
  await_window
  xdotool key "alt+$2"
  sleep 0.5
  xdotool key "$3"
  dialog=$(titled "$4") || fail "LANG=$1: no dialog \"$4\" opened"
  xdotool windowfocus --sync "$dialog"
  xdotool key Escape
  sleep 0.5
  exit_through_menu
}

opens en_GB.UTF-8 t h "Tape head setting"
opens hu_HU.UTF-8 m m "Magnófej beállítása"
echo "1 passed, 0 failed"

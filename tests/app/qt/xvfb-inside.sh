# Sourced by the Xvfb scripts: unless called with --inside, runs the calling
# script again under a virtual X server of the given size, in a scratch home
# that is removed afterwards, and exits with its status (77, skipped, when a
# tool is missing). The server picks a free display itself (-displayfd), so
# tests running side by side never race for one number as xvfb-run -a does.
# Usage: xvfb_inside SCREEN "TOOL ..." "$0" "$@"
xvfb_inside() {
  local screen=$1 tools=$2 caller=$3
  shift 3
  [[ "${1:-}" == --inside ]] && return 0
  local tumo script tool server display status
  tumo=$(realpath "$1")
  script=$(realpath "$caller")
  for tool in Xvfb $tools; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  work=$(mktemp -d)
  trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
  cd "$work"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.txt" &
  server=$!
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  display=$(head -n 1 "$work/display")
  [[ -n "$display" ]] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.txt")"; exit 1; }
  export DISPLAY=":$display" HOME="$work" XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy
  unset TUMO_SETTINGS QT_QPA_PLATFORM WAYLAND_DISPLAY XAUTHORITY
  status=0
  bash "$script" --inside "$tumo" || status=$?
  exit "$status"
}

# Inside: starts openbox as the window manager and waits until it manages the
# screen; it ends with the script.
start_window_manager() {
  openbox --sm-disable >openbox.txt 2>&1 &
  manager=$!
  trap 'kill "$manager" 2>/dev/null' EXIT
  for _ in $(seq 100); do
    wmctrl -m >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "openbox did not start: $(cat openbox.txt)"
}

# Inside: waits (at most about five seconds) until the command succeeds.
wait_until() {
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Inside: says what went wrong, stops the program started as $pid, and fails.
fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null || true; exit 1; }

# Waits for the window of the program just started as $pid, $win, and gives it
# the focus.
await_window() {
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tumo!' | head -1) || fail "no window appeared"
  xdotool windowfocus --sync "$win"
  sleep 1
}

# Starts "$tumo" with the settings file settings.ini as $pid (its errors in
# stderr.txt) and waits for its window.
start_with_settings() {
  "$tumo" --settings settings.ini 2>stderr.txt &
  pid=$!
  await_window
}

# Ends the program started as $pid through the File menu's Exit (Alt+F, x):
# it must be gone within five seconds and exit with status 0.
exit_through_menu() {
  xdotool windowfocus --sync "$win"
  xdotool key alt+f
  sleep 0.5
  xdotool key x
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
  wait "$pid" || fail "exit status $?: $(cat stderr.txt)"
}

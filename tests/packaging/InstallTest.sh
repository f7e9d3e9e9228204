#!/usr/bin/env bash
# cmake --install into a scratch prefix: every file in its place, the desktop
# entry valid, the icons in their sizes, the manual page readable, and the
# file types known to a scratch XDG home, which opens them with the program.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$scratch/usr
icon_sizes=(16 22 24 32 48 64 128 256)
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/tumo
  share/applications/tumo.desktop
  share/doc/tumo/changelog.gz
  share/doc/tumo/copyright
  share/icons/hicolor/scalable/apps/tumo.svg
  share/man/man1/tumo.1.gz
  share/mime/packages/tumo.xml
)
for size in "${icon_sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/tumo.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) \
  || fail "the installed files differ from the list above"

"$prefix/bin/tumo" --version | grep -q '^Tumo ' || fail "the installed program does not run"

desktop-file-validate "$prefix/share/applications/tumo.desktop" || fail "desktop-file-validate"
for size in "${icon_sizes[@]}"; do
  got=$(identify -format '%w %h %m' "$prefix/share/icons/hicolor/${size}x${size}/apps/tumo.png")
  [[ $got == "$size $size PNG" ]] || fail "icon ${size}x${size} is '$got'"
done

# The manual page: the options of --help, and groff has nothing to say about it.
page=$prefix/share/man/man1/tumo.1.gz
gzip -t "$page" || fail "the manual page is not gzip"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$scratch/page.txt")
[[ -z $warnings ]] || fail "man warns: $warnings"
for text in NAME SYNOPSIS --screenshot --settings --wait-text --transcript TUMO_SETTINGS 'Exit +status'; do
  grep -Eq -- "$text" "$scratch/page.txt" || fail "the manual page lacks '$text'"
done

# A scratch XDG home with the entry and the types installed as a user would.
home=$scratch/home
data=$home/.local/share
mkdir -p "$data/mime/packages" "$data/applications"
cp "$prefix/share/mime/packages/tumo.xml" "$data/mime/packages/"
cp "$prefix/share/applications/tumo.desktop" "$data/applications/"
# Only the scratch home and the system's own data are searched; the desktop is
# GNOME's, whose lookup (gio) reads the XDG folders as a file manager does.
in_home() {
  env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$data" XDG_DATA_DIRS=/usr/share \
    XDG_CONFIG_HOME="$home/.config" XDG_CURRENT_DESKTOP=GNOME "$@"
}
in_home update-mime-database "$data/mime"
in_home update-desktop-database "$data/applications"
xdg() { in_home xdg-mime "$@"; }

samples=$scratch/samples
mkdir -p "$samples"
"$prefix/bin/tumo" --headless --frames 20 --save-snapshot "$samples/game.hls" >/dev/null
cp "$samples/game.hls" "$samples/SNAPSHOT.HLS"
cp "$samples/game.hls" "$samples/renamed.bin"
printf '\0\0\0\0\xa5GAME\0' > "$samples/game.htp"
cp "$samples/game.htp" "$samples/GAME.HTP"
printf 'not ours\n' > "$samples/notes.txt"
while read -r name type; do
  got=$(xdg query filetype "$samples/$name")
  [[ $got == "$type" ]] || fail "xdg-mime: $name is '$got', expected $type"
done <<'CASES'
game.htp application/x-homelab-tape
GAME.HTP application/x-homelab-tape
game.hls application/x-homelab-snapshot
SNAPSHOT.HLS application/x-homelab-snapshot
renamed.bin application/x-homelab-snapshot
notes.txt text/plain
CASES
for type in application/x-homelab-tape application/x-homelab-snapshot; do
  got=$(xdg query default "$type")
  [[ $got == tumo.desktop ]] || fail "xdg-mime: $type opens with '$got'"
done
echo "installed and checked"

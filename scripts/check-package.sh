#!/usr/bin/env bash
# Installs the Debian package into a fresh, minimal Debian 12 and runs it there,
# the way a new user would: a bookworm system made by debootstrap (minbase) in a
# scratch folder, `apt-get install ./tumo_*.deb` with nothing but the package's
# Depends, then `tumo --help`, headless runs, the window under xvfb-run (plain
# and through OpenGL), the file types registered, and the package removed again.
# Prints the figures: package size, what Depends pulled, the times taken.
#
# For maintainers, by hand: it needs root (debootstrap, chroot, mounts) and a
# Debian mirror, takes a minute or two and is no part of `make test`.
#
# Usage: scripts/check-package.sh [PACKAGE.deb]
#   Without a package it runs `make package` and checks build/tumo_*.deb.
#   MIRROR (default http://deb.debian.org/debian) and SECURITY_MIRROR (default
#   http://deb.debian.org/debian-security) name the mirrors; KEEP=1 keeps the
#   scratch system and says where it is.
set -euo pipefail

mirror=${MIRROR:-http://deb.debian.org/debian}
security=${SECURITY_MIRROR:-http://deb.debian.org/debian-security}
here=$(cd "$(dirname "$0")/.." && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
now() { date +%s.%N; }
since() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.1f s", end - start }'; }

[[ $(id -u) -eq 0 ]] || fail "run as root: debootstrap, chroot and mount need it"
for tool in debootstrap chroot dpkg-deb; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

if [[ $# -ge 1 ]]; then
  deb=$(realpath "$1")
else
  make -C "$here" package >/dev/null
  debs=("$here"/build/tumo_*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one build/tumo_*.deb, found ${debs[*]}"
  deb=${debs[0]}
fi
[[ -f $deb ]] || fail "no package $deb"

step "package $(basename "$deb")"
echo "size: $(stat -c %s "$deb") bytes, installed size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
if command -v lintian >/dev/null; then
  lintian --allow-root --fail-on error,warning "$deb" || fail "lintian"
  echo "lintian: no errors or warnings"
fi

scratch=$(mktemp -d)
root=$scratch/root
mounted=()
cleanup() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do umount -l "${mounted[index]}" || true; done
  if [[ -n ${KEEP:-} ]]; then
    echo "kept the scratch system in $root"
  else
    # Never into a mount that is still there (the host's /dev).
    rm -rf --one-file-system "$scratch"
  fi
}
trap cleanup EXIT

# Runs a command inside the scratch system with a clean environment.
inside() {
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root TERM=dumb DEBIAN_FRONTEND=noninteractive "$@"
}
installed() { inside dpkg-query -W -f '${Package}\n' | sort; }

step "a fresh Debian 12 (debootstrap --variant=minbase bookworm)"
start=$(now)
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$scratch/debootstrap.log" 2>&1 ||
  fail "debootstrap failed (is $mirror reachable?): $(tail -3 "$scratch/debootstrap.log")"
echo "made in $(since "$start"), $(du -sh "$root" | cut -f1)"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
inside apt-get update -qq >/dev/null
inside apt-get upgrade -y -qq >/dev/null 2>&1
mkdir "$root/check"
cp "$deb" "$root/check/"
package=/check/$(basename "$deb")

step "apt-get install --no-install-recommends ./$(basename "$deb")"
installed >"$scratch/before.txt"
start=$(now)
inside apt-get install -y --no-install-recommends "$package" >"$scratch/install.log" 2>&1 ||
  fail "the install failed: $(tail -5 "$scratch/install.log")"
echo "installed in $(since "$start")"
grep -E '^(Need to get|After this operation)' "$scratch/install.log" || true
installed >"$scratch/after.txt"
pulled=$(comm -13 "$scratch/before.txt" "$scratch/after.txt" | grep -vx tumo || true)
echo "Depends pulled $(echo "$pulled" | wc -l) packages:"
echo "$pulled" | tr '\n' ' ' | fold -s -w 100
echo

step "the installed files"
for file in /usr/bin/tumo /usr/share/applications/tumo.desktop /usr/share/mime/packages/tumo.xml \
            /usr/share/man/man1/tumo.1.gz /usr/share/icons/hicolor/scalable/apps/tumo.svg \
            /usr/share/icons/hicolor/48x48/apps/tumo.png /usr/share/doc/tumo/copyright; do
  [[ -f $root$file ]] || fail "$file is missing"
done
# The shared MIME database comes with Qt's dependencies; its trigger must have
# taken in the two file types.
if [[ -f $root/usr/share/mime/globs2 ]]; then
  grep -q ':application/x-homelab-tape:\*\.htp$' "$root/usr/share/mime/globs2" || fail "*.htp is not registered"
  grep -q ':application/x-homelab-snapshot:\*\.hls$' "$root/usr/share/mime/globs2" || fail "*.hls is not registered"
  echo "the file types .htp and .hls are registered"
fi
echo "all in place"

step "tumo --help"
inside tumo --help >"$scratch/help.txt" || fail "tumo --help failed"
head -1 "$scratch/help.txt"
grep -q '^Usage: tumo' "$scratch/help.txt" || fail "tumo --help printed no usage"

step "headless runs"
inside sh -c 'cd /check && tumo --headless --type "10 PRINT 6*7\nSAVE \"P\"\nRUN\n" --frames 800 \
  --record p.htp --screenshot shot.png --print-screen' >"$scratch/headless.txt" ||
  fail "the headless run failed"
grep -Eq '^ ?42 ?$' "$scratch/headless.txt" || fail "the headless run did not compute: $(cat "$scratch/headless.txt")"
[[ $(head -c 8 "$root/check/shot.png" | od -An -tx1 | tr -d ' ') == 89504e470d0a1a0a ]] ||
  fail "the screenshot is no PNG"
inside sh -c 'cd /check && tumo --headless p.htp --frames 300 --print-screen' >"$scratch/autostart.txt" ||
  fail "autostarting the saved tape failed"
grep -Eq '^ ?42 ?$' "$scratch/autostart.txt" || fail "the saved tape did not run: $(cat "$scratch/autostart.txt")"
echo "a BASIC line computed, a PNG screenshot written, the saved tape autostarted"

step "the window under xvfb-run"
start=$(now)
inside apt-get install -y -qq --no-install-recommends xvfb xauth xdotool >"$scratch/xvfb.log" 2>&1 ||
  fail "xvfb could not be installed: $(tail -3 "$scratch/xvfb.log")"
echo "xvfb, xauth and xdotool installed in $(since "$start")"
cat >"$root/check/window.sh" <<'EOF'
# Inside the virtual X server: the window opens and is found, runs its frames
# and ends by itself; its screen must show the typed line's answer. With "gl"
# the picture must go through a Mesa driver. A scratch system has no sound
# device, where the window would first say so in a message box and wait for OK:
# SDL's dummy driver stands in for one.
set -eu
cd /check
export SDL_AUDIODRIVER=dummy
tumo --settings window.ini --type 'PRINT 6*7\n' --frames 200 --print-screen >window.screen 2>window.stderr &
pid=$!
xdotool search --sync --onlyvisible --name '^Tumo!' >/dev/null
if [ "$1" = gl ]; then
  sleep 1
  grep -q '/dri/[a-z0-9_]*_dri\.so' "/proc/$pid/maps" || { echo "no Mesa driver loaded" >>window.stderr; exit 1; }
fi
wait "$pid"
EOF
# Plain, and with the picture through OpenGL (Mesa's software renderer here).
for run in 'plain StatusBar=1' 'gl VblankSync=1'; do
  settings=${run#* }
  printf '[General]\n%s\n' "$settings" >"$root/check/window.ini"
  inside timeout 60 xvfb-run -a sh /check/window.sh "${run%% *}" ||
    fail "the window ($settings) failed: $(cat "$root/check/window.stderr")"
  grep -Eq '^ ?42 ?$' "$root/check/window.screen" ||
    fail "the window ($settings) did not compute: $(cat "$root/check/window.screen")"
  grep -v '^QStandardPaths: XDG_RUNTIME_DIR' "$root/check/window.stderr" >&2 || true
  echo "the window opened and ran ($settings)"
done

step "apt-get purge tumo"
inside apt-get purge -y -qq tumo >/dev/null 2>&1 || fail "the package did not remove"
[[ ! -e $root/usr/bin/tumo ]] || fail "/usr/bin/tumo is still there"
if [[ -f $root/usr/share/mime/globs2 ]]; then
  ! grep -q 'x-homelab' "$root/usr/share/mime/globs2" || fail "the file types stay registered"
fi
echo "removed cleanly"
echo "package checked"

#!/usr/bin/env bash
# The Debian package made by CPack: its fields, its files, the program in it
# running, and lintian's verdict where lintian is installed.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >/dev/null
debs=("$scratch"/tumo_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "no single package made"
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Package) == tumo ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libsdl2-2.0-0 libpng16-16 libc6; do
  [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done

dpkg-deb -x "$deb" "$scratch/root"
for file in usr/bin/tumo usr/share/applications/tumo.desktop usr/share/mime/packages/tumo.xml \
            usr/share/man/man1/tumo.1.gz usr/share/icons/hicolor/48x48/apps/tumo.png \
            usr/share/doc/tumo/copyright; do
  [[ -f $scratch/root/$file ]] || fail "the package lacks /$file"
done
screen=$("$scratch/root/usr/bin/tumo" --headless --frames 60 --print-screen)
[[ -n $screen ]] || fail "the packaged program printed no screen"

if command -v lintian >/dev/null; then
  lintian --allow-root --fail-on error,warning "$deb" || fail "lintian"
else
  echo "lintian is not installed: the lintian check is skipped"
fi
echo "package checked"

#!/usr/bin/env bash
# Installs the Debian packages Tumo needs to build, test, benchmark and fuzz.
# This is the one list of them. Quiet when everything is present already.
set -euo pipefail

packages=(
  cmake
  make
  ninja-build
  g++
  clang
  libclang-rt-14-dev
  googletest
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  valgrind
  giflib-tools
  imagemagick
  qt6-base-dev
  libqt6opengl6-dev
  qt6-translations-l10n
  libxkbcommon-dev
  libxkbcommon-x11-dev
  pkg-config
  libpng-dev
  zlib1g-dev
  nettle-dev
  pkg-config
  libsdl2-dev
  z80dasm
  sox
  pasmo
  xvfb
  xauth
  xdotool
  openbox
  wmctrl
  x11-apps
  xclip
  qt6-tools-dev
  qt6-tools-dev-tools
  qt6-l10n-tools
  librsvg2-bin
  help2man
  man-db
  dpkg-dev
  desktop-file-utils
  shared-mime-info
  xdg-utils
  libglib2.0-bin
  lintian
  x11-xkb-utils
  debootstrap
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "error: packages missing (${missing[*]}) and neither root nor sudo is available" >&2
  exit 1
fi
# sudo resets the environment, so the variable that keeps debconf from asking
# questions is set for apt-get itself, behind sudo.
quiet_apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
"${as_root[@]}" "${quiet_apt[@]}" update -qq
"${as_root[@]}" "${quiet_apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"

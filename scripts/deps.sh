#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, but only those
# that are missing. Runs apt-get directly as root, through sudo otherwise.
# With --player, installs only what a player needs to read the help (F1).
set -euo pipefail

packages=(
  cmake g++ make pkg-config lld
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-charts-dev libqt6opengl6-dev
  qt6-translations-l10n
  libgtest-dev googletest
  fonts-ipafont-gothic fonts-liberation fonts-dejavu-core
  xvfb xauth xdotool x11-utils libx11-dev libxtst-dev
  qt6-wayland sway wtype grim libwayland-dev libxkbcommon-dev
  qt6-base-private-dev wayland-protocols libxcb-present-dev weston
  fp-utils
  clang libclang-rt-14-dev
  desktop-file-utils appstream
  qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite libqt6sql6-psql libssl-dev
  postgresql nginx chromium curl wrk
  sqlite3 stress-ng
  iproute2 perl python3
  dpkg-dev lintian man-db
)

# What F1 needs on the player's machine: the desktop's opener (xdg-utils),
# "file", which tells xdg-open a file's type when no desktop session runs,
# the table of which program opens which type (desktop-file-utils builds it
# from the programs' desktop files) and the viewer for compiled HTML help that
# shows HVX.chm well, Japanese lines wrapped. The tests need them too
# (x11_help_viewer opens the help in it).
player_packages=(xdg-utils file desktop-file-utils kchmviewer)

case "${1:-}" in
  "") packages+=("${player_packages[@]}") ;;
  --player) packages=("${player_packages[@]}") ;;
  *)
    echo "usage: $0 [--player]" >&2
    exit 2
    ;;
esac

# The BIDS validator's test fetches the validator with npm: Debian's npm, or
# the one that came with another Node.js, whichever is there.
if [ -z "${1:-}" ] && ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "error: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

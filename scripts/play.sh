#!/usr/bin/env bash
# Builds the game (installing what is missing) and starts it.
#   scripts/play.sh [--build-only] [ARGS...]
# Without a display (no DISPLAY or WAYLAND_DISPLAY) it says so at once and
# stops before installing or building anything; --build-only installs and
# builds without starting the game, display or not.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_only=0
if [ "${1:-}" = --build-only ]; then
  build_only=1
  shift
fi
if [ "$build_only" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "huevex: no display found (DISPLAY is not set); start it from a desktop session or under Xvfb." >&2
  echo "huevex: scripts/play.sh --build-only installs and builds it without starting it." >&2
  exit 1
fi
bash "$root/scripts/deps.sh"
# F1 hands HVX.chm to the desktop's opener, xdg-open. Without a desktop
# session it takes the default from the user's mimeapps.list or the system's
# table; when neither names a program for compiled HTML help, the viewer
# deps.sh installed becomes this user's default (a choice already made is
# left alone).
help_mime=application/vnd.ms-htmlhelp
if command -v xdg-mime >/dev/null 2>&1 && [ -z "$(xdg-mime query default "$help_mime" 2>/dev/null)" ]; then
  xdg-mime default kchmviewer.desktop "$help_mime" || echo "play.sh: could not make kchmviewer the viewer for $help_mime" >&2
fi
build="${HVX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target huevex -j"$(nproc)"
if [ "$build_only" = 1 ]; then
  echo "huevex: built $build/huevex"
  exit 0
fi
exec "$build/huevex" "$@"

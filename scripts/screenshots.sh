#!/usr/bin/env bash
# Takes the README's pictures of the desktop program (docs/screenshots/*.png): the real windows on a
# virtual X server (Xvfb), after runs over the example statements.
#
#   scripts/screenshots.sh [BUILD_DIR]      (default build)
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target window_shots >&2
mkdir -p docs/screenshots

display=:97
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

DISPLAY=$display QT_QPA_PLATFORM=xcb LANG=fr_FR.UTF-8 "$build/app/window_shots" docs/screenshots examples

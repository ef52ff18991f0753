#!/usr/bin/env bash
# Takes PNG screenshots of the windows (skinned, with sample rows; the player showing a frame of a generated
# clip) into docs/screenshots/, on a virtual X display. Builds in build/ unless TAVRIMO_BUILD_DIR names another tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
build=${TAVRIMO_BUILD_DIR:-build}
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target tavrimo_screenshots -j"$(nproc)" -- --no-print-directory >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -y -loglevel error -f lavfi -i "gradients=size=320x440:duration=3:rate=15:nb_colors=2:c0=0x4a84e6:c1=0x101418:seed=7:speed=0.01" \
  -c:v libx264 -pix_fmt yuv420p "$work/clip.mp4"

mkdir -p docs/screenshots
xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb \
  "$build/tests/gui/tavrimo_screenshots" docs/screenshots "$work/clip.mp4" 2> "$work/log" || {
  cat "$work/log" >&2
  exit 1
}

#!/usr/bin/env bash
# Builds the default preset and runs the main job; arguments go to `wildhold`
# (`wildhold grow` by default; `wildhold render` grows, ages and renders the block,
# `wildhold playback` shows it in the renderer's playback window, `wildhold plants`
# writes the row of built-in plants, `wildhold sky` renders clouds).
# The job runs in the caller's directory, so relative paths (--targets, --out) and
# the default outputs are where the caller is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$root"
  bash scripts/deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target wildhold
)
exec "$root/build/default/apps/wildhold" "$@"

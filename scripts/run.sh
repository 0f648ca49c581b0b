#!/usr/bin/env bash
# Builds the default preset and runs the main job; arguments go to `wildhold`
# (`wildhold grow` by default, `wildhold plants` for the row of built-in plants).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target wildhold
exec ./build/default/apps/wildhold "$@"

#!/usr/bin/env bash
# Builds the fuzz preset (clang's libFuzzer with the address and undefined sanitizers)
# and runs every fuzz target from its committed seeds for a while each (60 s unless
# given, e.g. `bash scripts/fuzz.sh 600`). New inputs go to a corpus in the build tree,
# so the committed seeds stay as they are; a finding is left in build/fuzz/artifacts
# and ends the run with the target's failure.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/artifacts
while IFS='=' read -r name program seeds; do
  [ -n "$name" ] || continue
  mkdir -p "build/fuzz/corpus/$name"
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$name-" "build/fuzz/corpus/$name" "$seeds" </dev/null
done < build/fuzz/fuzz_targets.txt

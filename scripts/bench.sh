#!/usr/bin/env bash
# Builds the default preset, runs every benchmark briefly and prints one table (in
# Markdown, ready for docs/benchmarks.md): each measure, our figure, the peer's or the
# baseline's, their ratio, the goal and the load the row was measured at, with the
# machine's core count. A program that fails (a check of its own above its bound) is
# named, and the script then exits 1 after the table.
# Every program's whole output goes to build/default/bench-logs/<program>.txt.
#
#   bash scripts/bench.sh                  # everything
#   bash scripts/bench.sh bvh shape_sdf    # only the programs whose names hold these words
#
# Figures taken while other jobs load the machine are rough: each row gives the load it
# was measured at, and the load averages before and after the run follow the table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "${WH_BUILD_JOBS:-4}"

logs=build/default/bench-logs
mkdir -p "$logs"
# The programs whose rows make the table come first, in the table's order; every other
# benchmark program follows.
programs=(
  growth/bvh/bench_bvh
  growth/plan/bench_grown_mesh
  engines/cloud/bench_cloud_density
  engines/cloud/bench_shape_sdf
  apps/bench_obj_writer
  apps/bench_growth_pipeline
)
while IFS= read -r program; do
  [[ " ${programs[*]} " == *" $program "* ]] || programs+=("$program")
done < <(cd build/default/bench && find . -type f -executable -name 'bench_*' | sed 's|^\./||' | sort)

# wanted NAME [WORD...]: true without words, or when NAME holds one of them.
wanted() {
  local name=$1
  shift
  [ $# -eq 0 ] && return 0
  for word in "$@"; do [[ $name == *"$word"* ]] && return 0; done
  return 1
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
ran=()
declare -A load_at  # each program's log: the one-minute load average as it started
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  wanted "$name" "$@" || continue
  echo "running $name" >&2
  load_at[$logs/$name.txt]=$(cut -d' ' -f1 /proc/loadavg)
  if ! "build/default/bench/$program" --benchmark_min_time=0.05 --benchmark_color=false >"$logs/$name.txt" 2>&1; then
    echo "  $name failed: see $logs/$name.txt" >&2
    failed=1
  fi
  ran+=("$logs/$name.txt")
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "| measure | ours | peer or baseline | ratio | goal | load |"
echo "|---|---|---|---|---|---|"
for log in "${ran[@]}"; do
  grep '^@row|' "$log" | cut -d'|' -f2- | sed -e 's/|/ | /g' -e 's/^/| /' -e "s/\$/ | ${load_at[$log]} |/" || true
done
echo
echo "$(nproc) cores; load: the one-minute load average as the row's program started; (1, 5, 15 min) $load_before before the run, $load_after after it."
exit "$failed"

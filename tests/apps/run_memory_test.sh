#!/bin/sh
# The main job under an address-space limit (ulimit -v, in kB): without --budget it
# plans the plants that fit and says so; what does not fit is refused before any work
# (exit 2), naming what takes the room and the budget or size that fits, and that
# suggestion then runs to the end under the same limit. Targets from a file are
# weighed with the rest; the smoke runs fit in a gigabyte. With THREADS and SHIM, every
# run believes it has THREADS hardware threads (SHIM, the test control of the hardware
# thread count, preloaded), as a machine of many cores starts a thread per hardware
# thread in each of its pools: the plan holds there too.
# Usage: run_memory_test.sh WILDHOLD SCRATCH_DIR CASE [THREADS SHIM]
wildhold="$1"
dir="$2"
case="$3"
rm -rf "$dir"
mkdir -p "$dir"

. "$(dirname "$0")/script_checks.sh"

if [ -n "$4" ]; then
  # The control must take, or the case would pass on the machine's own count.
  seen=$(LD_PRELOAD="$5" WH_TEST_HARDWARE_THREADS="$4" getconf _NPROCESSORS_ONLN 2>&1)
  if [ "$seen" != "$4" ]; then
    echo "FAIL: the runs would not see $4 hardware threads: $seen"
    exit 1
  fi
  export LD_PRELOAD="$5" WH_TEST_HARDWARE_THREADS="$4"
fi

# Each step takes what the one before suggests, so the first failure ends the case,
# showing the run's output.
stop() {
  fail "$1"
  cat "$dir/log"
  finish "$case"
}

# limited KB ARGS...: wildhold under the limit (ulimit $flag, -v unless set); its
# output in $dir/log, exit code in $rc.
flag=-v
limited() {
  cap="$1"
  shift
  (ulimit "$flag" "$cap" && exec "$wildhold" "$@" --out "$dir/out.png") >"$dir/log" 2>&1
  rc=$?
}

# refused KB PATTERN ARGS...: refused before any work with exit 2 and a message
# matching PATTERN (an extended regular expression).
refused() {
  cap="$1"
  pattern="$2"
  shift 2
  limited "$cap" "$@"
  [ "$rc" -eq 2 ] || stop "$*: exit $rc, not 2"
  grep -Eq "^wildhold: $pattern" "$dir/log" || stop "$*: not refused as expected"
  grep -q "samples flipped" "$dir/log" && stop "$*: the run started before the refusal"
}

# What the last refusal suggests: "--budget N", or "--width W --height H", with
# "--budget N" after them when the plants must shrink too.
suggested() {
  sed -n 's/.*: \(--budget [0-9]*\) fits$/\1/p; s/.*fits (\(--width [0-9]* --height [0-9]*.*\))$/\1/p' "$dir/log"
}

# renders KB ARGS...: runs to the end under the limit.
renders() {
  limited "$@"
  [ "$rc" -eq 0 ] || stop "$* under ulimit $flag $1: exit $rc"
}

# What the last refusal names when nothing smaller fits: the limit that would.
raised() {
  sed -n "s/.*: no [a-z ]* fits; it needs about [0-9.]* [GM]B: raise ulimit $flag to \([0-9]*\) or more\$/\1/p" \
    "$dir/log"
}

frame_refusal="a [0-9]+ x [0-9]+ [a-z ]+ needs about [0-9.]+ [GM]B for [a-z0-9 ,']+, and beside 1M plant triangles, the fewest, about [0-9.]+ [GM]B of the [0-9.]+ [GM]B ulimit -v leaves are free for it: [0-9]+ x [0-9]+ fits"

case "$case" in
plans)
  # Without --budget the job plans the most whole millions that fit, and says why.
  renders 1600000 render --samples 1 --width 96 --height 54
  grep -Eq "^budget    [1-9][0-9]*M plant triangles: the most that fit the 1\.6[0-9] GB ulimit -v leaves; --budget sets it$" \
    "$dir/log" || stop "no planned budget in the report"
  ;;
budget)
  # A budget that does not fit: the plants take the room, and a budget that fits is named.
  refused 2000000 "25M plant triangles \(--budget 25000000\) need about 9\.25 GB beside the 64 x 36 render, and about [0-9.]+ GB of the 2\.0[0-9] GB ulimit -v leaves are free for them: --budget [1-9][0-9]*000000 fits$" \
    render --smoke --budget 25000000
  budget=$(suggested)
  renders 2000000 render --smoke $budget
  grep -Eq "^budget    [0-9]+M plant triangles, as --budget gives, within the 2\.0[0-9] GB ulimit -v leaves$" "$dir/log" ||
    stop "no given budget in the report"
  ;;
frame)
  # The frame takes the room: a frame of its shape that fits is named, and renders.
  refused 1300000 "a 8192 x 8192 render needs about 32\.2 GB for its image and 12 render elements, and beside 1M plant triangles, the fewest, about [0-9]+ MB of the 1\.3[0-9] GB ulimit -v leaves are free for it: [0-9]+ x [0-9]+ fits \(--width [0-9]+ --height [0-9]+\)$" \
    render --smoke --width 8192 --height 8192
  size=$(suggested)
  renders 1300000 render --smoke $size
  # A frame this limit holds renders: the heap's arenas no longer take the room.
  renders 2000000 render --smoke --width 667 --height 667
  ;;
playback)
  # The playback window is weighed at the size it opens at.
  refused 1100000 "$frame_refusal \(--width [0-9]+ --height [0-9]+\)$" playback --smoke --width 960 --height 8192
  grep -q "a 960 x 8192 playback window needs" "$dir/log" || stop "the window's size is not the one weighed"
  size=$(suggested)
  renders 1100000 playback --smoke $size
  ;;
targets)
  # A lawn of a million triangles (0.5 m quads) from a file: its targets are weighed
  # before any work, so that the run plans fewer plants or is refused, naming them.
  awk 'BEGIN { n = 1000; m = 500; for (j = 0; j <= m; j++) for (i = 0; i <= n; i++) printf "v %g %g 0\n", i / 2, j / 2
               print "usemtl 39"
               for (j = 0; j < m; j++) for (i = 0; i < n; i++) { a = j * (n + 1) + i + 1; printf "f %d %d %d %d\n", a, a + 1, a + n + 2, a + n + 1 } }' \
    >"$dir/lawn.obj"
  lawn="--targets $dir/lawn.obj --width 160 --height 90 --samples 1"
  targets="the targets \(--targets $dir/lawn\.obj: 1,000,000 triangles"
  refused 2000000 "$targets\) need about 1\.75 GB, and the run with them, 1M plant triangles, the fewest, and the 160 x 90 render takes about 2\.[56][0-9] GB, more than the 2\.0[0-9] GB ulimit -v leaves: even without plants the targets do not fit; targets of about [0-9,]+ triangles would$" \
    render $lawn
  refused 2000000 "$targets\) need about 1\.75 GB, .* the 160 x 90 playback window takes about .*: even without plants the targets do not fit; targets of about [0-9,]+ triangles would$" \
    playback $lawn --budget 1000000
  renders 3000000 render $lawn
  grep -Eq "^budget    [12]M plant triangles: the most that fit the 3\.0[0-9] GB ulimit -v leaves, beside $targets, about 1\.75 GB\); --budget sets it$" \
    "$dir/log" || stop "no budget planned beside the targets"
  ;;
smoke)
  # The self-checks run in a gigabyte.
  renders 1000000 render --smoke
  renders 1000000 playback --smoke
  ;;
limit)
  # Where no frame fits even beside the fewest plants, the refusal names the limit that
  # would fit, and each run then goes to the end under it; under the data limit too.
  for flag in -v -d; do
    for command in render playback sky; do
      refused 300000 "a 64 x 36 [a-z ]+ needs about [0-9]+ MB for [a-z0-9 ]+, and the run( with [^:]+,)? takes about [0-9]+ MB before it, more than the [0-9]+ MB ulimit $flag leaves: no [a-z ]+ fits; it needs about [0-9]+ MB: raise ulimit $flag to [0-9]+ or more$" \
        $command --smoke
      cap=$(raised)
      [ -n "$cap" ] || stop "$command under ulimit $flag: no limit named"
      renders "$cap" $command --smoke
    done
  done
  ;;
sky)
  # sky weighs its frame on either engine, as it renders it.
  refused 500000 "a 8192 x 8192 sky needs about 4\.03 GB for its image, and about [0-9]+ MB of the [0-9]+ MB ulimit -v leaves are free for it: [0-9]+ x [0-9]+ fits \(--width [0-9]+ --height [0-9]+\)$" \
    sky --smoke --width 8192 --height 8192
  size=$(suggested)
  renders 500000 sky --smoke $size
  refused 500000 "a 8192 x 8192 sky needs about 24\.2 GB for its image, 12 render elements and the mesh scene's shading, and about [0-9]+ MB of the [0-9]+ MB ulimit -v leaves are free for it: [0-9]+ x [0-9]+ fits \(--width [0-9]+ --height [0-9]+\)$" \
    sky --smoke --engine gpu --elements --mesh --width 8192 --height 8192
  size=$(suggested)
  renders 500000 sky --smoke --engine gpu --elements --mesh $size
  ;;
*)
  echo "no case '$case'"
  exit 1
  ;;
esac
rm -rf "$dir"
finish "$case"

#!/bin/sh
# The main job's outputs as a careless or hostile user may give them: a FIFO, a
# link, a folder in the way, a directory that takes no file. Each is refused before
# any work (or, for a link to a file, written through), and nothing is lost.
# Usage: output_paths_test.sh WILDHOLD SCRATCH_DIR
wildhold="$1"
dir="$2"
failures=0

fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

rm -rf "$dir"
mkdir -p "$dir/real"

# A FIFO as the OBJ, and as its material library: refused, saying what it is, before
# the measuring starts (it prints its flip count), and left as it was.
mkfifo "$dir/pipe.obj" "$dir/lib.mtl"
for out in pipe.obj lib.obj; do
  shown="$out"
  [ "$out" = lib.obj ] && shown=lib.mtl
  if "$wildhold" --smoke --out "$dir/$out" >"$dir/log" 2>&1; then fail "$out: the run succeeded"; fi
  grep -q "output '$dir/$shown' is a FIFO (named pipe)" "$dir/log" || fail "$out: $(cat "$dir/log")"
  grep -q "samples flipped" "$dir/log" && fail "$out: the run started before the refusal"
  [ -p "$dir/$shown" ] || fail "$out: the FIFO was replaced"
done
[ -e "$dir/lib.obj" ] && fail "lib.obj was written beside a refused library"

# A link to a file is written through; a stale temporary of a finished process goes.
printf 'old' >"$dir/real/grown.obj"
ln -s real/grown.obj "$dir/grown.obj"
printf 'partial' >"$dir/real/grown.obj.tmp2147483000"
if "$wildhold" --smoke --out "$dir/grown.obj" >"$dir/log" 2>&1; then
  [ -L "$dir/grown.obj" ] || fail "the link was replaced"
  head -c 17 "$dir/real/grown.obj" | grep -q "# wildhold plants" || fail "the linked file was not written"
  [ -e "$dir/real/grown.obj.tmp2147483000" ] && fail "the stale temporary is still there"
  ls "$dir" "$dir/real" | grep -q "\.tmp" && fail "a temporary was left: $(ls "$dir" "$dir/real")"
else
  fail "writing through a link: $(cat "$dir/log")"
fi

# A directory that takes no new file is found before the run. Permissions do not bind
# root: there, a kernel directory stands in for it.
mkdir "$dir/locked"
chmod 555 "$dir/locked"
locked="$dir/locked"
if touch "$locked/probe" 2>/dev/null; then
  rm -f "$locked/probe"
  locked=/sys
fi
if [ -d "$locked" ]; then
  "$wildhold" --smoke --out "$locked/grown.obj" >"$dir/log" 2>&1 && fail "read-only: the run succeeded"
  grep -q "cannot write '$locked/grown.obj': Permission denied" "$dir/log" || fail "read-only: $(cat "$dir/log")"
  grep -q "samples flipped" "$dir/log" && fail "read-only: the run started before the refusal"
  "$wildhold" sky --smoke --out "$locked/sky.png" >"$dir/log" 2>&1 && fail "read-only sky: the run succeeded"
  grep -q "rendering" "$dir/log" && fail "read-only sky: the render started before the refusal"
fi
chmod 755 "$dir/locked"

# Every render element's file is checked before the render.
mkdir -p "$dir/sky_WHD_Alpha.png/inside"
"$wildhold" sky --smoke --elements --out "$dir/sky.png" >"$dir/log" 2>&1 && fail "elements: the run succeeded"
grep -q "output '$dir/sky_WHD_Alpha.png' is a directory" "$dir/log" || fail "elements: $(cat "$dir/log")"
grep -q "rendering" "$dir/log" && fail "elements: the render started before the refusal"
[ -e "$dir/sky.png" ] && fail "elements: the image was written"

# The paint file is refused where it would take the place of the OBJ or its library,
# or where nothing can be written, before the run.
printf 'kept' >"$dir/mine.obj"
for paint in mine.obj mine.mtl; do
  "$wildhold" --smoke --out "$dir/mine.obj" --save-paint "$dir/$paint" >"$dir/log" 2>&1 && fail "paint $paint: the run succeeded"
  grep -q "save-paint would overwrite '$dir/$paint'" "$dir/log" || fail "paint $paint: $(cat "$dir/log")"
done
grep -q kept "$dir/mine.obj" || fail "paint: the OBJ was replaced"
"$wildhold" --smoke --save-paint "$dir/real" >"$dir/log" 2>&1 && fail "paint folder: the run succeeded"
grep -q "output '$dir/real' is a directory" "$dir/log" || fail "paint folder: $(cat "$dir/log")"
grep -q "samples flipped" "$dir/log" && fail "paint folder: the run started before the refusal"

rm -rf "$dir"
[ "$failures" -eq 0 ] && echo "all output path cases passed"
exit "$failures"

#!/bin/sh
# The main job's outputs as a careless or hostile user may give them: a FIFO, a
# link, a folder in the way, a directory that takes no file, an input or another
# output under another name, an input named like a temporary, a name too long for its
# temporary. Each is refused before any work (or, for a link to a file, written
# through), and nothing is lost; the outputs land together or not at all, keeping the
# modes of the files they replace.
# Usage: output_paths_test.sh WILDHOLD SCRATCH_DIR
wildhold="$1"
dir="$2"
. "$(dirname "$0")/script_checks.sh"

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
stale=".grown.obj.wildhold-2147483000-Ab3dE9.tmp"
printf 'partial' >"$dir/real/$stale"
if "$wildhold" --smoke --out "$dir/grown.obj" >"$dir/log" 2>&1; then
  [ -L "$dir/grown.obj" ] || fail "the link was replaced"
  head -c 17 "$dir/real/grown.obj" | grep -q "# wildhold plants" || fail "the linked file was not written"
  [ -e "$dir/real/$stale" ] && fail "the stale temporary is still there"
  ls -A "$dir" "$dir/real" | grep -q "wildhold-" && fail "a temporary was left: $(ls -A "$dir" "$dir/real")"
else
  fail "writing through a link: $(cat "$dir/log")"
fi

# Through links, each OBJ's library lands beside the file written, where its mtllib
# finds it: the grown OBJ's beside the link's target, the aged OBJ's beside the link
# when it is a new file there, beside the target of its own link otherwise.
rm -f "$dir/grown.obj"
printf 'old' >"$dir/real/kept.obj"
ln -s real/kept.obj "$dir/grown.obj"
for aged in new linked; do
  rm -f "$dir/grown_aged.obj" "$dir/grown_aged.mtl" "$dir/real/kept_aged.obj" "$dir/real/kept_aged.mtl"
  if [ "$aged" = linked ]; then
    printf 'old' >"$dir/real/kept_aged.obj"
    ln -s real/kept_aged.obj "$dir/grown_aged.obj"
  fi
  "$wildhold" --smoke --age --out "$dir/grown.obj" >"$dir/log" 2>&1 || fail "links, $aged: $(cat "$dir/log")"
  [ "$aged" = linked ] && agedat="$dir/real/kept_aged" || agedat="$dir/grown_aged"
  for obj in "$dir/real/kept" "$agedat"; do
    lib=$(sed -n 's/^mtllib //p' "$obj.obj")
    [ "$lib" = "$(basename "$obj").mtl" ] && [ -f "$(dirname "$obj")/$lib" ] ||
      fail "links, $aged: $obj.obj names '$lib': $(ls -A "$dir" "$dir/real")"
  done
  [ -e "$dir/grown.mtl" ] && fail "links, $aged: a library beside the link"
done
rm -f "$dir/grown.obj" "$dir/grown_aged.obj" "$dir/grown_aged.mtl" "$dir"/real/kept*

# An input named like a temporary of an output is read, never cleared away first.
"$wildhold" --smoke --paint --save-paint "$dir/paint.whp" >"$dir/log" 2>&1 || fail "saving paint: $(cat "$dir/log")"
for input in g.obj.tmp4000000 .g.obj.wildhold-4000000-Ab3dE9.tmp; do
  cp "$dir/paint.whp" "$dir/$input"
  "$wildhold" --smoke --load-paint "$dir/$input" --out "$dir/g.obj" >"$dir/log" 2>&1 || fail "$input: $(cat "$dir/log")"
  cmp -s "$dir/paint.whp" "$dir/$input" || fail "$input was removed or changed"
  rm -f "$dir/$input" "$dir/g.obj" "$dir/g.mtl"
done

# A replaced file keeps its mode: a private paint file stays private.
chmod 600 "$dir/paint.whp"
"$wildhold" --smoke --paint --save-paint "$dir/paint.whp" >"$dir/log" 2>&1 || fail "private paint: $(cat "$dir/log")"
[ "$(stat -c %a "$dir/paint.whp")" = 600 ] || fail "the paint file became $(stat -c %a "$dir/paint.whp")"
rm -f "$dir/paint.whp"

# An output whose temporary's name would be too long is refused before any work.
long=$(printf '%0230d' 0)
"$wildhold" --smoke --out "$dir/$long.obj" >"$dir/log" 2>&1 && fail "too long: the run succeeded"
grep -q "cannot write '$dir/$long.obj': the name is too long for its temporary ([0-9]* of 255 bytes)" "$dir/log" ||
  fail "too long: $(cat "$dir/log")"
grep -q "samples flipped" "$dir/log" && fail "too long: the run started before the refusal"

# A smoke run's scratch outputs in the temporary folder go at its end.
"$wildhold" --smoke --age >"$dir/log" 2>&1 || fail "smoke: $(cat "$dir/log")"
for f in $(sed -n 's/^wrote     \(.*\) and \(.*\) (smoke, removed)$/\1 \2/p' "$dir/log"); do
  [ -e "$f" ] && fail "the smoke run left $f"
done
grep -q "_aged.obj and .*_aged.mtl (smoke, removed)" "$dir/log" || fail "smoke: $(cat "$dir/log")"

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

# No output may be an input or another output, under any name: refused before the run,
# naming both, and every file is left as it was.
printf 'kept' >"$dir/mine.obj"
printf 'paint' >"$dir/keep.whp"
printf 'v 0 0 0\nv 9 0 0\nv 0 9 0\nusemtl 39\nf 1 2 3\n' >"$dir/city.obj"
ln -s keep.whp "$dir/link.whp"
cat >"$dir/cases" <<EOF
grow|--out $dir/mine.obj --save-paint $dir/mine.obj|--out and --save-paint both write '$dir/mine.obj'
grow|--out $dir/mine.obj --save-paint $dir/mine.mtl|the material library of --out and --save-paint both write '$dir/mine.mtl'
grow|--load-paint $dir/keep.whp --out $dir/keep.whp|--out would overwrite '$dir/keep.whp', which --load-paint reads
grow|--load-paint $dir/keep.whp --viewport $dir/link.whp|--viewport would overwrite '$dir/keep.whp', which --load-paint reads
grow|--load-paint $dir/keep.whp --save-paint $dir/real/../keep.whp|--save-paint would overwrite '$dir/keep.whp', which --load-paint reads
grow|--save-paint $dir/v.png --viewport $dir/v.png|--viewport and --save-paint both write '$dir/v.png'
grow|--age --out $dir/mine.obj --viewport $dir/mine_aged.obj|the aged OBJ of --age and --viewport both write '$dir/mine_aged.obj'
grow|--targets $dir/city.obj --out $dir/city.mtl|must not have the extension .mtl
grow|--targets $dir/city.obj --out $dir/city.png --viewport $dir/city.obj|--viewport would overwrite '$dir/city.obj', which --targets reads
render|--targets $dir/city.obj --out $dir/city.obj|--out would overwrite '$dir/city.obj', which --targets reads
playback|--targets $dir/city.obj --out $dir/./city.obj|--out would overwrite '$dir/city.obj', which --targets reads
EOF
while IFS='|' read -r command args says; do
  # shellcheck disable=SC2086
  "$wildhold" "$command" --smoke $args >"$dir/log" 2>&1
  rc=$?
  [ "$rc" -eq 2 ] || fail "$command $args: rc $rc"
  grep -qF -e "$says" "$dir/log" || fail "$command $args: $(cat "$dir/log")"
  grep -q "samples flipped" "$dir/log" && fail "$command $args: the run started before the refusal"
done <"$dir/cases"
grep -q kept "$dir/mine.obj" || fail "the OBJ was replaced"
grep -q paint "$dir/keep.whp" || fail "the paint file was replaced"
grep -q usemtl "$dir/city.obj" || fail "the targets were replaced"
[ -L "$dir/link.whp" ] || fail "the link was replaced"
ls -A "$dir" | grep -q -e "wildhold-" -e "v.png" -e "mine.mtl" -e "mine_aged" && fail "something was written: $(ls -A "$dir")"
"$wildhold" --smoke --save-paint "$dir/real" >"$dir/log" 2>&1 && fail "paint folder: the run succeeded"
grep -q "output '$dir/real' is a directory" "$dir/log" || fail "paint folder: $(cat "$dir/log")"
grep -q "samples flipped" "$dir/log" && fail "paint folder: the run started before the refusal"

# A run's outputs land together or not at all: with the file size limit below the
# grown OBJ, the run fails saying why, and the OBJ, its library, the viewport picture
# and the paint file of an earlier run are all left as they were; so whether the
# limit's signal is ignored or not.
mkdir "$dir/together"
outputs="grown.obj grown.mtl view.png paint.whp"
for f in $outputs; do printf 'old %s' "$f" >"$dir/together/$f"; done
set -- --smoke --paint --out "$dir/together/grown.obj" --viewport "$dir/together/view.png" \
  --save-paint "$dir/together/paint.whp"
for signal in "trap '' XFSZ" "trap - XFSZ"; do
  (
    eval "$signal"
    ulimit -f 20000
    exec "$wildhold" "$@"
  ) >"$dir/log" 2>&1 && fail "together, $signal: the run succeeded"
  grep -q "wildhold: cannot write '$dir/together/grown.obj': File too large" "$dir/log" ||
    fail "together, $signal: $(cat "$dir/log")"
  for f in $outputs; do grep -q "^old $f\$" "$dir/together/$f" || fail "together, $signal: $f was replaced"; done
  ls -A "$dir/together" | grep -q "wildhold-" && fail "together, $signal: a temporary was left: $(ls -A "$dir/together")"
done
"$wildhold" "$@" >"$dir/log" 2>&1 || fail "together without a limit: $(cat "$dir/log")"
for f in $outputs; do grep -q "^old $f\$" "$dir/together/$f" && fail "together: $f was not written"; done

rm -rf "$dir"
finish "output path"

#!/bin/sh
# A run's outputs land together or not at all: with the process's file size limit
# below the grown OBJ, the run fails saying why, and the OBJ, its library, the
# viewport picture and the paint file of an earlier run are all left as they were.
# Usage: outputs_together_test.sh WILDHOLD SCRATCH_DIR
wildhold="$1"
dir="$2"
failures=0

fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

rm -rf "$dir"
mkdir -p "$dir"
for f in grown.obj grown.mtl view.png paint.whp; do printf 'old %s' "$f" >"$dir/$f"; done

# The limit makes the write fail with EFBIG instead of ending the process.
(
  trap '' XFSZ
  ulimit -f 20000
  exec "$wildhold" --smoke --paint --out "$dir/grown.obj" --viewport "$dir/view.png" --save-paint "$dir/paint.whp"
) >"$dir/log" 2>&1 && fail "the run succeeded"
grep -q "wildhold: cannot write '$dir/grown.obj': File too large" "$dir/log" || fail "$(cat "$dir/log")"
for f in grown.obj grown.mtl view.png paint.whp; do
  grep -q "^old $f\$" "$dir/$f" || fail "$f was replaced"
done
ls "$dir" | grep -q "\.tmp" && fail "a temporary was left: $(ls "$dir")"

# Without the limit all four are replaced.
"$wildhold" --smoke --paint --out "$dir/grown.obj" --viewport "$dir/view.png" --save-paint "$dir/paint.whp" \
  >"$dir/log" 2>&1 || fail "the run failed: $(cat "$dir/log")"
for f in grown.obj grown.mtl view.png paint.whp; do
  grep -q "^old $f\$" "$dir/$f" && fail "$f was not written"
done

rm -rf "$dir"
[ "$failures" -eq 0 ] && echo "all outputs landed together"
exit "$failures"

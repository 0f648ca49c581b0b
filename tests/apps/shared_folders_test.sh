#!/bin/sh
# Output folders shared with other runs: a run in another pid namespace writing the
# same outputs.
# Usage: shared_folders_test.sh WILDHOLD SCRATCH_DIR CASE
#   namespace  a run in another pid namespace (its pid names no live process here) and
#              one outside write the same outputs at once: both succeed
# Exits 77 (skipped) where the machine cannot do a case (not root, no namespaces).
wildhold="$1"
dir="$2"
case="$3"
failures=0
other=65534
another=65533

fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

skip() {
  echo "SKIP: $1"
  exit 77
}

# Waits (at most a minute, a guard against a hang, not a measure) until a command succeeds.
await() {
  tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    [ "$tries" -gt 1200 ] && return 1
    sleep 0.05
  done
}

temporaries() { ls -A "$1" | grep "wildhold-" ; }

# Holds the lock on folder $1 (as another run renaming there does) until $1.release
# appears.
hold_lock() {
  rm -f "$1.release" "$1.held"
  flock "$1" sh -c 'touch "$0.held"; while [ ! -e "$0.release" ]; do sleep 0.05; done' "$1" &
  holder=$!
  await "[ -e '$1.held' ]" || fail "the lock holder did not start"
}

release_lock() {
  touch "$1.release"
  wait "$holder"
}

[ "$(id -u)" -eq 0 ] || skip "needs root (other users, namespaces, file attributes)"
chattr -R -ia "$dir" 2>/dev/null
rm -rf "$dir"
mkdir -p "$dir"

case "$case" in
namespace)
  unshare --pid --fork true 2>/dev/null || skip "no pid namespaces here"
  shared="$dir/shared"
  mkdir "$shared"
  # The inner run's temporaries wait for the folder's lock, so that the outer run
  # checks its outputs (clearing what dead runs left) while they are there.
  hold_lock "$shared"
  (
    cd "$shared" &&
      exec unshare --pid --fork sh -c 'i=0; while [ $i -lt 3000 ]; do /bin/true; i=$((i + 1)); done
        "$0" grow --smoke --age --paint --viewport v.png --save-paint P.whp --out g.obj' "$wildhold"
  ) >"$dir/inner.log" 2>&1 &
  inner=$!
  await "ls -A '$shared' | grep -q '^\.P\.whp\.wildhold-'" || fail "the inner run wrote no temporaries"
  pid=$(ls -A "$shared" | sed -n 's/^\.g\.obj\.wildhold-\([0-9]*\)-.*/\1/p')
  if kill -0 "$pid" 2>/dev/null; then
    release_lock "$shared"
    wait "$inner"
    skip "the inner run's pid $pid names a live process here"
  fi
  "$wildhold" --smoke --out "$shared/g.obj" >"$dir/outer.log" 2>&1 &
  outer=$!
  await "grep -q 'samples flipped' '$dir/outer.log'" || fail "the outer run did not start"
  release_lock "$shared"
  wait "$inner" || fail "the inner run (pid $pid in its namespace): $(cat "$dir/inner.log")"
  wait "$outer" || fail "the outer run: $(cat "$dir/outer.log")"
  temporaries "$shared" && fail "a temporary was left"
  for f in g.obj g.mtl g_aged.obj g_aged.mtl v.png P.whp; do [ -s "$shared/$f" ] || fail "$f is missing"; done
  ;;

*)
  echo "unknown case '$case'"
  exit 1
  ;;
esac

chattr -R -ia "$dir" 2>/dev/null
rm -rf "$dir"
[ "$failures" -eq 0 ] && echo "all $case cases passed"
exit "$failures"

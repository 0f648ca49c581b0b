#!/bin/sh
# Output folders shared with other runs and other users: a run in another pid
# namespace writing the same outputs, outputs that can be created but not replaced, a
# drop folder that cannot be read, and a folder whose lock another run holds.
# Usage: shared_folders_test.sh WILDHOLD SCRATCH_DIR CASE
#   namespace  a run in another pid namespace (its pid names no live process here) and
#              one outside write the same outputs at once: both succeed
#   replace    another user's file in a sticky folder, immutable and append-only files
#              and folders: refused before any work with exit 2, naming the output, and
#              every file is left as it was
#   drop       a folder another user can write but not read: said before any work, and
#              the run goes on
#   wait       a run waiting for another's lock on its folder says so and finishes once
#              the lock goes; an interrupt while it waits leaves no temporary
# Exits 77 (skipped) where the machine cannot do a case (not root, no namespaces, no
# file attributes).
wildhold="$1"
dir="$2"
case="$3"
. "$(dirname "$0")/script_checks.sh"
other=65534
another=65533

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
  unshare --pid --fork --mount-proc true 2>/dev/null || skip "no pid namespaces here"
  shared="$dir/shared"
  mkdir "$shared"
  # The inner run gets a pid near 3000, as a process in a container does (a forked
  # subshell takes each number before it). Its temporaries wait for the folder's lock,
  # so that the outer run checks its outputs (clearing what dead runs left) while they
  # are there.
  hold_lock "$shared"
  (
    cd "$shared" &&
      exec unshare --pid --fork --mount-proc sh -c 'i=0; while [ $i -lt 3000 ]; do (:); i=$((i + 1)); done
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

replace)
  # Another user's file in a sticky folder: the folder's owner rule keeps this user
  # from replacing it, though it may create files there.
  sticky="$dir/st"
  mkdir "$sticky"
  chmod 1777 "$sticky"
  chmod 755 "$dir"
  outputs="g.obj g.mtl v.png P.whp"
  for f in $outputs; do printf 'old %s' "$f" >"$sticky/$f"; done
  chown "$other:$other" "$sticky/g.obj" "$sticky/g.mtl" "$sticky/v.png"
  chown "$another:$another" "$sticky/P.whp"
  setpriv --reuid="$other" --regid="$other" --clear-groups "$wildhold" grow --smoke --paint \
    --viewport "$sticky/v.png" --save-paint "$sticky/P.whp" --out "$sticky/g.obj" >"$dir/log" 2>&1
  rc=$?
  [ "$rc" -eq 2 ] || fail "sticky: rc $rc"
  grep -q "cannot replace '$sticky/P.whp': another user's file in the sticky folder '$sticky'" "$dir/log" ||
    fail "sticky: $(cat "$dir/log")"
  grep -q "samples flipped" "$dir/log" && fail "sticky: the run started before the refusal"
  for f in $outputs; do grep -q "^old $f\$" "$sticky/$f" || fail "sticky: $f was replaced"; done
  temporaries "$sticky" && fail "sticky: a temporary was left"
  # Its own files it replaces there, and so does root, who may act for any owner.
  chown "$other:$other" "$sticky/P.whp"
  setpriv --reuid="$other" --regid="$other" --clear-groups "$wildhold" --smoke --save-paint "$sticky/P.whp" \
    >"$dir/log" 2>&1 || fail "sticky, own file: $(cat "$dir/log")"
  "$wildhold" --smoke --out "$sticky/g.obj" >"$dir/log" 2>&1 || fail "sticky, root: $(cat "$dir/log")"
  for f in g.obj g.mtl P.whp; do grep -q "^old $f\$" "$sticky/$f" && fail "sticky: $f was not written"; done

  # Immutable and append-only files and folders, where the file system has them.
  probe="$dir/attr_probe"
  touch "$probe"
  if ! chattr +i "$probe" 2>/dev/null; then
    rm -f "$probe"
    [ "$failures" -eq 0 ] || exit "$failures"
    skip "no file attributes on this file system (the sticky folder case passed)"
  fi
  chattr -i "$probe"
  rm -f "$probe"
  set -- --smoke --paint --viewport v.png --save-paint P.whp --out g.obj
  cat >"$dir/cases" <<EOF
+i|P.whp|cannot replace 'P.whp': the file is immutable
+a|P.whp|cannot replace 'P.whp': the file is append-only
+i|.|cannot write 'g.obj': the folder '.' is immutable
+a|.|cannot write 'g.obj': the folder '.' is append-only
EOF
  while IFS='|' read -r attr what says; do
    work="$dir/attr"
    chattr -R -ia "$work" 2>/dev/null
    rm -rf "$work"
    mkdir "$work"
    for f in g.obj g.mtl v.png P.whp; do printf 'old %s' "$f" >"$work/$f"; done
    chattr "$attr" "$work/$what"
    (cd "$work" && exec "$wildhold" "$@") >"$dir/log" 2>&1
    rc=$?
    chattr "-${attr#+}" "$work/$what"
    [ "$rc" -eq 2 ] || fail "$attr $what: rc $rc"
    grep -qF "wildhold: $says" "$dir/log" || fail "$attr $what: $(cat "$dir/log")"
    grep -q "samples flipped" "$dir/log" && fail "$attr $what: the run started before the refusal"
    for f in g.obj g.mtl v.png P.whp; do grep -q "^old $f\$" "$work/$f" || fail "$attr $what: $f was replaced"; done
    [ "$(ls -A "$work" | wc -l)" -eq 4 ] || fail "$attr $what: something was left: $(ls -A "$work")"
  done <"$dir/cases"

  # Through a link, the file and the folder checked are the link's target's.
  work="$dir/linked"
  mkdir -p "$work/real"
  printf 'old' >"$work/real/P.whp"
  ln -s real/P.whp "$work/P.whp"
  chattr +i "$work/real/P.whp"
  "$wildhold" --smoke --paint --save-paint "$work/P.whp" >"$dir/log" 2>&1
  rc=$?
  chattr -i "$work/real/P.whp"
  [ "$rc" -eq 2 ] || fail "link: rc $rc"
  grep -q "cannot replace '$work/P.whp': the file is immutable" "$dir/log" || fail "link: $(cat "$dir/log")"
  ;;

drop)
  # A drop folder: anyone may put files in, only its owner may list it.
  drop="$dir/drop"
  mkdir "$drop"
  chmod 733 "$drop"
  chmod 755 "$dir"
  setpriv --reuid="$other" --regid="$other" --clear-groups "$wildhold" --smoke --out "$drop/g.obj" >"$dir/log" 2>&1 ||
    fail "drop: $(cat "$dir/log")"
  says="wildhold: the outputs in '$drop' cannot be locked against another run writing them at once: cannot open the folder: Permission denied"
  grep -qF "$says" "$dir/log" || fail "drop: $(cat "$dir/log")"
  # Said before any work.
  sed -n '/samples flipped/q;p' "$dir/log" | grep -qF "$says" || fail "drop: said only after the work: $(cat "$dir/log")"
  [ "$(grep -c "cannot be locked" "$dir/log")" -eq 1 ] || fail "drop: said more than once: $(cat "$dir/log")"
  [ -s "$drop/g.obj" ] && [ -s "$drop/g.mtl" ] || fail "drop: the outputs were not written"
  # Its owner can read it and locks it: nothing to say.
  "$wildhold" --smoke --out "$drop/g.obj" >"$dir/log" 2>&1 || fail "drop, owner: $(cat "$dir/log")"
  grep -q "cannot be locked" "$dir/log" && fail "drop, owner: $(cat "$dir/log")"
  ;;

wait)
  shared="$dir/shared"
  mkdir "$shared"
  printf 'old obj' >"$shared/g.obj"
  printf 'old mtl' >"$shared/g.mtl"
  says="wildhold: waiting for the folder '$shared': another run is writing there"
  # Waits, says so, and finishes once the lock goes.
  hold_lock "$shared"
  "$wildhold" --smoke --out "$shared/g.obj" >"$dir/log" 2>&1 &
  run=$!
  await "grep -qF \"$says\" '$dir/log'" || fail "waiting: nothing said: $(cat "$dir/log")"
  grep -q "old obj" "$shared/g.obj" || fail "waiting: the OBJ was replaced while the lock was held"
  release_lock "$shared"
  wait "$run" || fail "waiting: $(cat "$dir/log")"
  [ "$(grep -cF "$says" "$dir/log")" -eq 1 ] || fail "waiting: said more than once: $(cat "$dir/log")"
  grep -q "old obj" "$shared/g.obj" && fail "waiting: the OBJ was not written"
  temporaries "$shared" && fail "waiting: a temporary was left"

  # Ctrl-C while it waits ends it, leaving the old files and no temporary.
  printf 'old obj' >"$shared/g.obj"
  printf 'old mtl' >"$shared/g.mtl"
  hold_lock "$shared"
  # A background job of a script ignores SIGINT unless it is given back its default.
  env --default-signal=INT "$wildhold" --smoke --out "$shared/g.obj" >"$dir/interrupt.log" 2>&1 &
  run=$!
  await "grep -qF \"$says\" '$dir/interrupt.log'" || fail "interrupt: nothing said: $(cat "$dir/interrupt.log")"
  temporaries "$shared" >/dev/null || fail "interrupt: no temporaries while waiting"
  kill -INT "$run"
  wait "$run"
  rc=$?
  release_lock "$shared"
  [ "$rc" -eq 130 ] || fail "interrupt: rc $rc: $(cat "$dir/interrupt.log")"
  grep -q "old obj" "$shared/g.obj" && grep -q "old mtl" "$shared/g.mtl" || fail "interrupt: a file was replaced"
  temporaries "$shared" && fail "interrupt: a temporary was left"
  ;;

*)
  echo "unknown case '$case'"
  exit 1
  ;;
esac

chattr -R -ia "$dir" 2>/dev/null
rm -rf "$dir"
finish "$case"

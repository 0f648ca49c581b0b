#!/bin/sh
# Output folders shared with other runs and other users: a run in another pid
# namespace writing the same outputs, outputs that can be created but not replaced, a
# drop folder that cannot be read, and a folder whose lock another run holds.
# Usage: shared_folders_test.sh WILDHOLD SCRATCH_DIR CASE
#   namespace  a run in another pid namespace (its pid names no live process here; in a
#              user namespace of its own too, for a user other than root) and one
#              outside write the same outputs at once: both succeed
#   replace    immutable and append-only files and folders: refused before any work
#              with exit 2, naming the output and what to do, and every file is left
#              as it was (setting the attributes needs root)
#   sticky     another user's file in a sticky folder, for a user who may not act for
#              its owner (nor with CAP_CHOWN alone): refused the same way
#   rootless   the same for root in a user namespace, as in a rootless container, that
#              maps neither the file's owner nor the folder's: refused the same way
#   owngroup   root in such a namespace over the user's own files whose group it does
#              not map, in a sticky folder of another user, and over another's files in
#              a sticky folder of the user's own whose group it does not map: written
#   mounted    a file mounted over an output, as containers mount single files:
#              refused the same way
#   mountlate  a file mounted over the last output once the run has written its
#              temporaries: the run fails with exit 1, naming it, and puts back the
#              outputs it replaced, every old one byte for byte, with no temporary left
#   drop       a folder the run's user can write but not read: said before any work,
#              with what to do, and the run goes on
#   wait       a run waiting for another's lock on its folder says so and finishes once
#              the lock goes; an interrupt while it waits leaves no temporary
# Runs as any user. Another user's files are made by root, or by a user with
# subordinate ids (newuidmap) in a user namespace that maps them; another user's runs
# work in a folder made in the system's temporary folder. Exits 77 (skipped), saying
# why, where the machine or the user cannot do a case.
wildhold="$1"
dir="$2"
case="$3"
# A relative path still names the program where a case works in another folder.
case "$wildhold" in
/*) ;;
*/*) wildhold="$(pwd)/$wildhold" ;;
esac
. "$(dirname "$0")/script_checks.sh"
other=65534
another=65533
# A user without a name is told by its id ("id -un" prints the bare id and fails).
me=$(id -un 2>/dev/null) || me="uid $(id -u)"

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

# Checks a run refused before any work, whose status was $2 and whose output is in
# $dir/log: exit 2, saying $3, the work not started, and each of the files $5 in folder
# $4 as it was ("old NAME"), with no temporary left. Failures are named $1.
refused() {
  [ "$2" -eq 2 ] || fail "$1: rc $2: $(cat "$dir/log")"
  grep -qF "$3" "$dir/log" || fail "$1: $(cat "$dir/log")"
  grep -q "samples flipped" "$dir/log" && fail "$1: the run started before the refusal"
  for f in $5; do grep -q "^old $f\$" "$4/$f" || fail "$1: $f was replaced"; done
  temporaries "$4" && fail "$1: a temporary was left"
}

# What runs a command with the right to give files to other users (ids $other and
# $another): nothing for root; for another user, a user namespace that maps its
# subordinate ids under the same numbers, where the machine has newuidmap; "none"
# where neither.
if [ "$(id -u)" -eq 0 ]; then
  owner=""
elif unshare --map-auto --map-root-user true 2>/dev/null; then
  owner="unshare --map-auto --map-root-user"
else
  owner=none
fi

need_owner() {
  [ "$owner" != none ] || skip "another user's files need root, or subordinate ids for $me (newuidmap)"
}

as_other() { $owner setpriv --reuid="$other" --regid="$other" --clear-groups "$@"; }

# A folder another user's runs can reach, $scratch: made with mkdtemp in the system's
# temporary folder, searchable, removed at the end. Skips, saying why, where that user
# cannot run the program at all.
shared_scratch() {
  need_owner
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/wildhold_shared_XXXXXX") || skip "cannot make a folder in ${TMPDIR:-/tmp}"
  chmod 755 "$scratch"
  as_other test -x "$scratch" || skip "user $other cannot enter the temporary folder '$scratch'"
  as_other "$wildhold" --help >/dev/null 2>&1 && return
  closed=
  p=$(dirname "$wildhold")
  while [ "$p" != / ] && [ "$p" != . ]; do
    as_other test -x "$p" || closed="$p"
    p=$(dirname "$p")
  done
  skip "user $other cannot run '$wildhold'${closed:+: it may not enter '$closed'}"
}

# Files of other users, and attributes, go with the scratch folders.
scratch=
cleanup() {
  chattr -R -ia "$dir" 2>/dev/null
  if [ "$owner" = none ]; then rm -rf "$dir" ${scratch:+"$scratch"}; else $owner rm -rf "$dir" ${scratch:+"$scratch"}; fi
}

cleanup
mkdir -p "$dir"
trap cleanup EXIT

case "$case" in
namespace)
  # Root makes the pid namespace itself; another user in a user namespace of its own.
  pidns="unshare --pid --fork --mount-proc"
  [ "$(id -u)" -eq 0 ] || pidns="unshare --user --map-root-user --pid --fork --mount-proc"
  $pidns true 2>/dev/null || skip "no pid namespaces for $me here ($pidns)"
  shared="$dir/shared"
  mkdir "$shared"
  # The inner run gets a pid near 3000, as a process in a container does (a forked
  # subshell takes each number before it). Its temporaries wait for the folder's lock,
  # so that the outer run checks its outputs (clearing what dead runs left) while they
  # are there.
  hold_lock "$shared"
  (
    cd "$shared" &&
      exec $pidns sh -c 'i=0; while [ $i -lt 3000 ]; do (:); i=$((i + 1)); done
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
  # Immutable and append-only files and folders, where the file system has them and
  # this user may set them.
  probe="$dir/attr_probe"
  touch "$probe"
  if ! chattr +i "$probe" 2>/dev/null; then
    rm -f "$probe"
    skip "no immutable files for $me here (setting them needs root, on a file system that has them)"
  fi
  chattr -i "$probe"
  rm -f "$probe"
  set -- --smoke --paint --viewport v.png --save-paint P.whp --out g.obj
  cat >"$dir/cases" <<EOF
+i|P.whp|cannot replace 'P.whp': the file is immutable; write elsewhere, or clear its attribute (chattr -i)
+a|P.whp|cannot replace 'P.whp': the file is append-only; write elsewhere, or clear its attribute (chattr -a)
+i|.|cannot write 'g.obj': the folder '.' is immutable; write elsewhere, or clear its attribute (chattr -i)
+a|.|cannot write 'g.obj': the folder '.' is append-only; write elsewhere, or clear its attribute (chattr -a)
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
    refused "$attr $what" "$rc" "wildhold: $says" "$work" "g.obj g.mtl v.png P.whp"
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

sticky)
  # Another user's file in a sticky folder: the folder's owner rule keeps this user
  # from replacing it, though it may create files there.
  shared_scratch
  sticky="$scratch/st"
  mkdir "$sticky"
  chmod 1777 "$sticky"
  outputs="g.obj g.mtl v.png P.whp"
  for f in $outputs; do printf 'old %s' "$f" >"$sticky/$f"; done
  $owner chown "$other:$other" "$sticky/g.obj" "$sticky/g.mtl" "$sticky/v.png"
  $owner chown "$another:$another" "$sticky/P.whp"
  says="wildhold: cannot replace '$sticky/P.whp': another user's file in the sticky folder '$sticky'; have its owner remove it, or write elsewhere"
  as_other "$wildhold" grow --smoke --paint --viewport "$sticky/v.png" --save-paint "$sticky/P.whp" \
    --out "$sticky/g.obj" >"$dir/log" 2>&1
  refused sticky "$?" "$says" "$sticky" "$outputs"
  # Giving files away (CAP_CHOWN) is no right to replace them.
  $owner setpriv --reuid="$other" --regid="$other" --clear-groups --inh-caps=+chown --ambient-caps=+chown \
    "$wildhold" --smoke --save-paint "$sticky/P.whp" >"$dir/log" 2>&1
  refused "sticky, CAP_CHOWN" "$?" "$says" "$sticky" "$outputs"
  # Its own files it replaces there, and so does root, who may act for any owner.
  $owner chown "$other:$other" "$sticky/P.whp"
  as_other "$wildhold" --smoke --save-paint "$sticky/P.whp" >"$dir/log" 2>&1 || fail "sticky, own file: $(cat "$dir/log")"
  $owner "$wildhold" --smoke --out "$sticky/g.obj" >"$dir/log" 2>&1 || fail "sticky, root: $(cat "$dir/log")"
  for f in g.obj g.mtl P.whp; do grep -q "^old $f\$" "$sticky/$f" && fail "sticky: $f was not written"; done
  ;;

rootless)
  # Root in a user namespace that maps only this user, as in a rootless container,
  # over another user's file in a sticky folder of a third: its CAP_FOWNER reaches only
  # files whose owner the namespace maps.
  need_owner
  unshare --user --map-root-user true 2>/dev/null || skip "no user namespaces for $me here"
  sticky="$dir/st"
  mkdir "$sticky"
  outputs="g.obj g.mtl v.png"
  for f in $outputs; do printf 'old %s' "$f" >"$sticky/$f"; done
  $owner chown "$other:$other" "$sticky/v.png"
  $owner chown "$another:$another" "$sticky"
  $owner chmod 1777 "$sticky"
  unshare --user --map-root-user "$wildhold" grow --smoke --viewport "$sticky/v.png" --out "$sticky/g.obj" \
    >"$dir/log" 2>&1
  refused rootless "$?" \
    "wildhold: cannot replace '$sticky/v.png': another user's file in the sticky folder '$sticky' (its owner and its group have no id in this user namespace" \
    "$sticky" "$outputs"
  # Its own files, whose owner the namespace maps, it replaces there.
  unshare --user --map-root-user "$wildhold" --smoke --out "$sticky/g.obj" >"$dir/log" 2>&1 ||
    fail "rootless, own files: $(cat "$dir/log")"
  grep -q "^old g.obj\$" "$sticky/g.obj" && fail "rootless: g.obj was not written"
  ;;

owngroup)
  # Root in a user namespace that maps only this user's ids, as in a rootless
  # container. A file's group plays no part in whose it is: the user's own files of a
  # group the namespace does not map (a team's, a set-group-id folder's) are its own in
  # another user's sticky folder, and so is a sticky folder of its own of such a group.
  unshare --user --map-root-user true 2>/dev/null || skip "no user namespaces for $me here"
  if [ "$(id -u)" -eq 0 ]; then
    # Any group but root's: the namespace maps root's alone.
    group=4242
  else
    group=$(id -G | tr ' ' '\n' | grep -vx "$(id -g)" | head -n 1)
    [ -n "$group" ] || skip "$me has no supplementary group, which a file of its own needs for a group that a user namespace of its own does not map"
  fi
  touch "$dir/probe"
  chgrp "$group" "$dir/probe" 2>/dev/null || skip "$me cannot give a file the group $group here"
  rm -f "$dir/probe"
  # The sticky folder is another user's where this user may give files away.
  folders=own
  [ "$owner" != none ] && folders="another own"
  outputs="g.obj g.mtl v.png"
  for whose in $folders; do
    sticky="$dir/st_$whose"
    mkdir "$sticky"
    for f in $outputs; do printf 'old %s' "$f" >"$sticky/$f"; done
    chgrp "$group" "$sticky"/*
    if [ "$whose" = another ]; then
      $owner chown "$another:$another" "$sticky"
      $owner chmod 1777 "$sticky"
    else
      chgrp "$group" "$sticky"
      chmod 1777 "$sticky"
      # In its own folder another user's files are as good as its own.
      [ "$owner" != none ] && $owner chown "$other" "$sticky"/*
    fi
    [ -k "$sticky" ] || fail "owngroup, $whose folder: the folder is not sticky"
    unshare --user --map-root-user "$wildhold" grow --smoke --viewport "$sticky/v.png" --out "$sticky/g.obj" \
      >"$dir/log" 2>&1 || fail "owngroup, $whose folder: rc $?: $(cat "$dir/log")"
    for f in $outputs; do grep -q "^old $f\$" "$sticky/$f" && fail "owngroup, $whose folder: $f was not written"; done
    temporaries "$sticky" && fail "owngroup, $whose folder: a temporary was left"
  done
  ;;

mounted)
  # A file mounted over an output in a mount namespace of the run's own: a rename
  # cannot replace it.
  unshare --user --map-root-user --mount true 2>/dev/null || skip "no user and mount namespaces for $me here"
  work="$dir/mounted"
  mkdir "$work"
  outputs="g.obj g.mtl v.png"
  for f in $outputs; do printf 'old %s' "$f" >"$work/$f"; done
  printf 'mounted' >"$work/m.png"
  (cd "$work" && exec unshare --user --map-root-user --mount sh -c \
    'mount --bind m.png v.png && exec "$0" grow --smoke --viewport v.png --out g.obj' "$wildhold") >"$dir/log" 2>&1
  refused mounted "$?" \
    "wildhold: cannot replace 'v.png': a file is mounted over it, and a rename cannot replace a mount point; write elsewhere" \
    "$work" "$outputs"
  grep -q "^mounted\$" "$work/m.png" || fail "mounted: the mounted file was changed"
  ;;

mountlate)
  # The run writes its temporaries, then waits for its folder's lock, held here; in
  # the run's own mount namespace a file is mounted over its last output meanwhile, so
  # that the last rename fails once the others are done.
  unshare --user --map-root-user --mount true 2>/dev/null || skip "no user and mount namespaces for $me here"
  work="$dir/late"
  mkdir "$work" "$dir/old"
  outputs="g.obj g.mtl v.png P.whp"
  for f in $outputs; do printf 'old %s' "$f" >"$work/$f"; done
  cp "$work"/* "$dir/old/"
  printf 'mounted' >"$work/m.whp"
  hold_lock "$work"
  (cd "$work" && exec unshare --user --map-root-user --mount sh -c '
    "$0" grow --smoke --paint --viewport v.png --save-paint P.whp --out g.obj >"$1" 2>&1 &
    run=$!
    tries=0
    until grep -q "waiting for the folder" "$1" || [ "$tries" -gt 1200 ]; do tries=$((tries + 1)); sleep 0.05; done
    if mount --bind m.whp P.whp; then touch "$1.mounted"; else touch "$1.unmounted"; fi
    wait "$run"
    echo "$?" >"$1.rc"' "$wildhold" "$dir/log") &
  inner=$!
  await "[ -e '$dir/log.mounted' ] || [ -e '$dir/log.unmounted' ]" || fail "mountlate: the run did not wait: $(cat "$dir/log")"
  release_lock "$work"
  wait "$inner"
  [ -e "$dir/log.unmounted" ] && skip "cannot mount a file in a mount namespace of its own here"
  rc=$(cat "$dir/log.rc")
  [ "$rc" -eq 1 ] || fail "mountlate: rc $rc: $(cat "$dir/log")"
  grep -qx "wildhold: cannot replace 'P.whp': Device or resource busy; nothing was replaced" "$dir/log" ||
    fail "mountlate: $(cat "$dir/log")"
  for f in $outputs; do cmp -s "$dir/old/$f" "$work/$f" || fail "mountlate: $f is not as it was"; done
  grep -qx "mounted" "$work/m.whp" || fail "mountlate: the mounted file was changed"
  temporaries "$work" && fail "mountlate: a temporary was left"
  ;;

drop)
  # A drop folder: the run's user may put files in, but not list it. Root may open any
  # folder: another user writes into its drop folder (mode 0733). Any other user has
  # a folder of its own at mode 0333.
  if [ "$(id -u)" -eq 0 ]; then
    shared_scratch
    drop="$scratch/drop"
    mkdir "$drop"
    chmod 733 "$drop"
    writer=as_other
  else
    drop="$dir/drop"
    mkdir "$drop"
    chmod 333 "$drop"
    writer=
  fi
  $writer "$wildhold" --smoke --out "$drop/g.obj" >"$dir/log" 2>&1 || fail "drop: $(cat "$dir/log")"
  says="wildhold: the outputs in '$drop' cannot be locked against another run writing them at once: cannot open the folder: Permission denied; write them into a folder you can read, or run one at a time"
  grep -qF "$says" "$dir/log" || fail "drop: $(cat "$dir/log")"
  # Said before any work.
  sed -n '/samples flipped/q;p' "$dir/log" | grep -qF "$says" || fail "drop: said only after the work: $(cat "$dir/log")"
  said=$(grep -c "cannot be locked" "$dir/log")
  [ "$said" -eq 1 ] || fail "drop: said $said times, not once: $(cat "$dir/log")"
  [ -s "$drop/g.obj" ] && [ -s "$drop/g.mtl" ] || fail "drop: the outputs were not written"
  # Its owner can read it and locks it: nothing to say.
  chmod 733 "$drop"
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
  said=$(grep -cF "$says" "$dir/log")
  [ "$said" -eq 1 ] || fail "waiting: said $said times, not once: $(cat "$dir/log")"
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

finish "$case"

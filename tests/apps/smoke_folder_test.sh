#!/bin/sh
# A smoke run without --out keeps its scratch outputs in a private folder that it makes
# in the temporary folder and removes whole. Names planted there beforehand (links to
# someone's files, and a file, at the names of the run's process) are neither written
# through nor removed: the temporary folder is left exactly as it was, whether the run
# succeeds, fails or is ended by a signal; a folder left by a run killed outright goes
# with the next smoke run. A temporary folder that takes no folder refuses the run
# before any work, saying what to do.
# Usage: smoke_folder_test.sh WILDHOLD SCRATCH_DIR
wildhold="$1"
dir="$2"
. "$(dirname "$0")/script_checks.sh"

rm -rf "$dir"
mkdir -p "$dir/tmp" "$dir/victims"
for f in grown.obj grown.mtl aged.obj aged.mtl picture.png alpha.png plants.obj plants.mtl; do
  printf 'theirs: %s\n' "$f" >"$dir/victims/$f"
done
cp -R "$dir/victims" "$dir/originals"

# What the temporary folder holds: every name, its kind, mode and link, every file's sum.
snapshot='cd "$TMPDIR" && { find . -mindepth 1 -printf "%p %y %m %l\n"; find . -type f -exec cksum {} +; } | sort'
export TMPDIR="$dir/tmp"

# Each case: the command, the names planted (suffix of wildhold_smoke_<pid>, then the
# victim a link there leads to, or "file" for a file of its own), the expected rc.
cat >"$dir/cases" <<EOF
grow --smoke --age|.obj=grown.obj _aged.obj=aged.obj .mtl=file|0
render --smoke|.png=picture.png _WHD_Alpha.png=alpha.png|0
sky --smoke|.png=picture.png|0
plants --smoke|.obj=plants.obj|0
grow --smoke --viewport $dir/no/such/v.png|.obj=grown.obj|2
grow --smoke --targets $dir/no/such.obj|.obj=grown.obj|1
EOF
while IFS='|' read -r args planted expected; do
  # The links are planted by a shell that then becomes the run, under its process id.
  # shellcheck disable=SC2086,SC2016
  sh -c '
    for name in $1; do
      at="$TMPDIR/wildhold_smoke_$$${name%%=*}"
      if [ "${name#*=}" = file ]; then printf "planted\n" >"$at"; else ln -s "$2/${name#*=}" "$at"; fi
    done
    sh -c "$3" >"$4"
    shift 4
    exec "$@"' sh "$planted" "$dir/victims" "$snapshot" "$dir/before" "$wildhold" $args >"$dir/log" 2>&1
  rc=$?
  [ "$rc" -eq "$expected" ] || fail "$args: rc $rc: $(cat "$dir/log")"
  if [ "$expected" -eq 0 ]; then
    grep -q "wildhold_smoke_[A-Za-z0-9]\{6\}/smoke\.[a-z]* .*(smoke, removed)$" "$dir/log" ||
      fail "$args: the report names no file in a private folder: $(cat "$dir/log")"
  fi
  sh -c "$snapshot" >"$dir/after"
  cmp -s "$dir/before" "$dir/after" || fail "$args: the temporary folder changed: $(diff "$dir/before" "$dir/after")"
  diff -r "$dir/originals" "$dir/victims" >/dev/null || fail "$args: a victim changed: $(ls -l "$dir/victims")"
  find "$dir/tmp" -mindepth 1 -delete
done <"$dir/cases"

# An ending signal takes the private folder with it, and the signal still ends the run:
# each signal whose default action ends a process, but the faults, and a CPU-time
# limit's (ulimit -t). A command started in the background ignores SIGINT unless given
# it back; no signal is left ignored by whoever started the script.
ulimit -c 0
for sig in INT TERM ABRT XFSZ VTALRM PROF IO PWR XCPU; do
  sh -c "$snapshot" >"$dir/before"
  if [ "$sig" = XCPU ]; then
    (ulimit -S -t 1 && exec env --default-signal "$wildhold" render --smoke) >"$dir/log" 2>&1 &
  else
    env --default-signal "$wildhold" render --smoke >"$dir/log" 2>&1 &
  fi
  pid=$!
  await "ls -A '$dir/tmp' | grep -q '^wildhold_smoke_'" || fail "$sig: no private folder was made"
  [ "$sig" = XCPU ] || kill -s "$sig" "$pid"
  wait "$pid" 2>/dev/null  # not the shell's word on how it ended
  rc=$?
  [ "$rc" -gt 128 ] && [ "$(kill -l "$rc")" = "$sig" ] || fail "$sig: rc $rc: $(cat "$dir/log")"
  sh -c "$snapshot" >"$dir/after"
  cmp -s "$dir/before" "$dir/after" || fail "$sig: the temporary folder changed: $(diff "$dir/before" "$dir/after")"
  find "$dir/tmp" -mindepth 1 -delete
done

# A run killed outright (SIGKILL: the out-of-memory killer's, timeout -s KILL's) while
# it writes leaves its private folder; the next smoke run removes it. Copies of it that
# differ in one way each are not a dead run's and stay: another name, another mode, a
# link, a name the run does not write, a folder among its files, a link for the lock
# file, a lock someone holds, and (as root) another user's; so does an empty folder
# without a lock file.
killed=
for attempt in 1 2 3; do
  env --default-signal "$wildhold" grow --smoke --age >"$dir/log" 2>&1 &
  pid=$!
  await "[ -n \"\$(find '$dir/tmp' -path '*/wildhold_smoke_*/.*.tmp' -size +1M)\" ] ||
    grep -q -e '^wrote' -e '^wildhold: ' '$dir/log'"
  kill -s KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ $? -eq 137 ] && killed=yes && break
  find "$dir/tmp" -mindepth 1 -delete
done
dead=$(find "$dir/tmp" -mindepth 1 -maxdepth 1 -name 'wildhold_smoke_*')
if [ -z "$killed" ] || [ ! -d "$dead" ]; then
  fail "SIGKILL: no run was killed while writing: $(cat "$dir/log")"
else
  lock=.wildhold.lock
  # The dead run's folder again under NAME: its files, the large ones as a line.
  copy() {
    mkdir -m 700 "$1" &&
      for f in $(ls -A "$dead"); do
        if [ "$(wc -c <"$dead/$f")" -lt 65536 ]; then cp "$dead/$f" "$1/$f"; else echo mesh >"$1/$f"; fi
      done
  }
  cd "$dir/tmp" || exit 1
  copy wildhold_smoke_Copy01
  for name in wildhold_smoke_Short wildhold_smoke_Long007 wildhold_smoke_Dash-1; do copy "$name"; done
  copy wildhold_smoke_Mode55 && chmod 755 wildhold_smoke_Mode55
  mkdir -p "$dir/elsewhere" && (cd "$dir/elsewhere" && copy wildhold_smoke_Target) &&
    ln -s "$dir/elsewhere/wildhold_smoke_Target" wildhold_smoke_LinkTo
  copy wildhold_smoke_Notes1 && echo mine >wildhold_smoke_Notes1/notes.txt
  copy wildhold_smoke_Folder && mkdir wildhold_smoke_Folder/smoke.obj
  mkdir -m 700 wildhold_smoke_NoLock  # as a run's just made, before its lock file
  copy wildhold_smoke_LinkLk && mv wildhold_smoke_LinkLk/$lock "$dir/elsewhere/lock" &&
    ln -s "$dir/elsewhere/lock" wildhold_smoke_LinkLk/$lock
  copy wildhold_smoke_Held01
  (exec 9<wildhold_smoke_Held01/$lock && flock -x 9 && : >"$dir/held" && exec sleep 600) &
  holder=$!
  await "[ -e '$dir/held' ]" || fail "SIGKILL: the lock was not taken"
  [ "$(id -u)" -eq 0 ] && copy wildhold_smoke_Theirs && chown -R 65534 wildhold_smoke_Theirs
  cd - >/dev/null || exit 1
  sh -c "$snapshot" | grep -v -e "^\./${dead##*/}" -e " \./${dead##*/}/" -e "wildhold_smoke_Copy01" >"$dir/before"
  (cd "$dir/elsewhere" && find . | sort && find . -type f -exec cksum {} + | sort) >"$dir/elsewhere.before"
  env --default-signal "$wildhold" plants --smoke >"$dir/log" 2>&1 || fail "after SIGKILL: the next run failed: $(cat "$dir/log")"
  kill "$holder" && wait "$holder" 2>/dev/null
  sh -c "$snapshot" >"$dir/after"
  cmp -s "$dir/before" "$dir/after" ||
    fail "after SIGKILL: the next run did not remove the dead run's folder alone: $(diff "$dir/before" "$dir/after")"
  (cd "$dir/elsewhere" && find . | sort && find . -type f -exec cksum {} + | sort) | cmp -s "$dir/elsewhere.before" - ||
    fail "after SIGKILL: a folder a link leads to changed"
fi

# A temporary folder that takes no folder refuses the run before the measuring starts,
# naming the folder it could not make.
TMPDIR="$dir/missing" "$wildhold" grow --smoke >"$dir/log" 2>&1
rc=$?
[ "$rc" -eq 2 ] || fail "no temporary folder: rc $rc"
grep -q "cannot make the private folder '$dir/missing/wildhold_smoke_XXXXXX' for the run's scratch outputs: No such file or directory; set TMPDIR to a folder that exists and that you may write, or give --out" "$dir/log" ||
  fail "no temporary folder: $(cat "$dir/log")"
grep -q "samples flipped" "$dir/log" && fail "no temporary folder: the run started before the refusal"

rm -rf "$dir"
finish "smoke folder"

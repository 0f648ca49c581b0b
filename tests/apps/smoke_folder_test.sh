#!/bin/sh
# A smoke run without --out keeps its scratch outputs in a private folder that it makes
# in the temporary folder and removes whole. Names planted there beforehand (links to
# someone's files, and a file, at the names of the run's process) are neither written
# through nor removed: the temporary folder is left exactly as it was, whether the run
# succeeds, fails or is ended by a signal. A temporary folder that takes no folder
# refuses the run before any work.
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

# An ending signal takes the private folder with it, and the signal still ends the run.
# A command started in the background ignores SIGINT unless given it back.
for signal in INT:2 TERM:15; do
  sig=${signal%:*}
  sh -c "$snapshot" >"$dir/before"
  env --default-signal=INT "$wildhold" render --smoke >"$dir/log" 2>&1 &
  pid=$!
  await "ls -A '$dir/tmp' | grep -q '^wildhold_smoke_'" || fail "$sig: no private folder was made"
  kill -s "$sig" "$pid"
  wait "$pid"
  rc=$?
  [ "$rc" -eq $((128 + ${signal#*:})) ] || fail "$sig: rc $rc: $(cat "$dir/log")"
  sh -c "$snapshot" >"$dir/after"
  cmp -s "$dir/before" "$dir/after" || fail "$sig: the temporary folder changed: $(diff "$dir/before" "$dir/after")"
done

# A temporary folder that takes no folder refuses the run before the measuring starts,
# naming the folder it could not make.
TMPDIR="$dir/missing" "$wildhold" grow --smoke >"$dir/log" 2>&1
rc=$?
[ "$rc" -eq 2 ] || fail "no temporary folder: rc $rc"
grep -q "cannot make the private folder '$dir/missing/wildhold_smoke_XXXXXX' for the run's scratch outputs: No such file or directory" "$dir/log" ||
  fail "no temporary folder: $(cat "$dir/log")"
grep -q "samples flipped" "$dir/log" && fail "no temporary folder: the run started before the refusal"

rm -rf "$dir"
finish "smoke folder"

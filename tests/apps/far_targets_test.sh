#!/bin/sh
# Targets far from the origin grow as they do at it. A 40 x 40 m lawn of 2 m quads at a
# UTM position (floats step by half a metre there) and at (1e7, 1e7) (a metre) grows the
# plants it grows at the origin, and every OBJ the run writes lies where the targets
# lie, in plain decimal: the plants on the lawn, the aged lawn on its own corners,
# exactly, and an aged lawn read back grows the same plants again. The lawns lie a
# quarter metre off whole metres, which no float holds out there, or on whole metres:
# round millions, and odd ones above 2^24 m, which lie halfway between two floats.
# Targets that single precision cannot hold about any origin, and painted items that
# would land where it cannot hold them, are refused before any work, and nothing is
# written.
# Usage: far_targets_test.sh WILDHOLD SCRATCH_DIR
wildhold="$1"
dir="$2"
. "$(dirname "$0")/script_checks.sh"

rm -rf "$dir"
mkdir -p "$dir"

# lawn X Y: a lawn of 2 m quads, 40 m a side, centred on (X, Y).
lawn() {
  awk -v x="$1" -v y="$2" -v side=40 'BEGIN {
    n = side / 2
    for (j = 0; j <= n; j++) for (i = 0; i <= n; i++) printf "v %.17g %.17g 0\n", x - side / 2 + 2 * i, y - side / 2 + 2 * j
    print "usemtl 39"
    for (j = 0; j < n; j++) for (i = 0; i < n; i++) { a = j * (n + 1) + i + 1; printf "f %d %d %d %d\n", a, a + 1, a + n + 2, a + n + 1 }
  }'
}

# check PLANTS ORIGIN_PLANTS DX DY: the plants' triangles whose corners span no area,
# from the text in double (the writer gives each triangle its own three vertices, in
# order), and whether every vertex is the one of ORIGIN_PLANTS moved by (DX, DY, 0).
check() {
  awk -v origin="$2" -v dx="$3" -v dy="$4" 'function off(d) { return d < 0 ? -d : d }
    $1 == "v" {
      k = n++ % 3; x[k] = $2; y[k] = $3; z[k] = $4
      if (k == 2) {
        ux = x[1] - x[0]; uy = y[1] - y[0]; uz = z[1] - z[0]; vx = x[2] - x[0]; vy = y[2] - y[0]; vz = z[2] - z[0]
        if (uy * vz - uz * vy == 0 && uz * vx - ux * vz == 0 && ux * vy - uy * vx == 0) zero++
      }
      do more = getline line < origin; while (more > 0 && line !~ /^v /)
      split(line, o, " ")
      if (more <= 0 || off($2 - dx - o[2]) > 1e-6 || off($3 - dy - o[3]) > 1e-6 || $4 != o[4]) moved++
    }
    END { print n / 3 " plant triangles, " zero + 0 " without area, " moved + 0 " vertices not the origin run'"'"'s" }' "$1"
}

# X Y FRACTION: the lawn centred on (X.FRACTION, Y.FRACTION), against the one at the
# origin with the same fraction.
for at in "0 0 25" "500000 5400000 25" "10000000 10000000 25" "0 0 0" "500000 5400000 0" "32500001 5400001 0"; do
  # shellcheck disable=SC2086 # the numbers of the position
  set -- $at
  name="$dir/lawn_$1_$3"
  lawn "$1.$3" "$2.$3" >"$name.obj"
  mkdir -p "$name"
  "$wildhold" grow --targets "$name.obj" --age --year 1 --out "$name/grown.obj" >"$name.log" 2>&1 ||
    fail "$at: rc $?: $(cat "$name.log")"
  if [ "$1" != 0 ]; then
    grep -q "^origin    grown about the targets' centre ($1, $2, 0), " "$name.log" || fail "$at: no local origin: $(cat "$name.log")"
    # The moved axes, x and y.
    awk '$1 == "v" && ($2 ~ /[eE]/ || $3 ~ /[eE]/) { print; exit 1 }' "$name/grown.obj" "$name/grown_aged.obj" ||
      fail "$at: an exponent"
  fi
  figures=$(check "$name/grown.obj" "$dir/lawn_0_$3/grown.obj" "$1" "$2")
  echo "$at: $figures"
  [ "$1" = 0 ] && origin_figures=$figures
  [ "$figures" = "$origin_figures" ] || fail "$at: $figures; at the origin, $origin_figures"

  # The aged lawn is the lawn, exactly.
  awk -v x="$1.$3" -v y="$2.$3" '$1 == "v" { u = $2 - x + 20; w = $3 - y + 20
         if (u != int(u) || u % 2 || u < 0 || u > 40 || w != int(w) || w % 2 || w < 0 || w > 40 || $4 != 0) if (bad++ < 3) print "aged: " $0 }
       END { exit bad > 0 }' "$name/grown_aged.obj" || fail "$at: the aged lawn left its corners"
done

# The aged lawn read back grows the plants again, to the byte.
mkdir -p "$dir/again"
"$wildhold" grow --targets "$dir/lawn_500000_25/grown_aged.obj" --year 1 --out "$dir/again/grown.obj" >"$dir/again.log" 2>&1 ||
  fail "the aged lawn: rc $?: $(cat "$dir/again.log")"
cmp -s "$dir/lawn_500000_25/grown.obj" "$dir/again/grown.obj" || fail "the aged lawn grows other plants"

# Refused before any work, naming how far they lie and what to do.
# The lawn with a triangle 20 km to each side of it.
{
  lawn 500000 5400000
  printf 'v 480000 5400000 0\nv 480001 5400000 0\nv 480000 5400001 0\nf -3 -2 -1\n'
  printf 'v 520000 5400000 0\nv 519999 5400000 0\nv 520000 5400001 0\nf -3 -2 -1\n'
} >"$dir/wide.obj"
printf 'v 0 0 0\nv 1 0 0\nv 0 1000000001 0\nusemtl 39\nf 1 2 3\n' >"$dir/beyond.obj"
for case in "wide|the targets reach 20,000 m from their centre (500000, 5400000, 0): beyond 16,384 m of it a float's steps pass a millimetre, and plants lose their triangles to them; give the targets in parts at most 32,768 m across" \
  "beyond|a target lies 1,000,000,001 m from the origin along an axis, beyond the 1,000,000,000 m within which anything on or around the Earth lies: give the targets in metres"; do
  file=${case%%|*}
  for command in grow render; do
    "$wildhold" $command --smoke --targets "$dir/$file.obj" --out "$dir/$file.out" >"$dir/$file.log" 2>&1
    rc=$?
    [ "$rc" -eq 2 ] || fail "$command $file: rc $rc, not 2: $(cat "$dir/$file.log")"
    [ "$(cat "$dir/$file.log")" = "wildhold: $dir/$file.obj: ${case#*|}" ] || fail "$command $file: $(cat "$dir/$file.log")"
    [ -e "$dir/$file.out" ] && fail "$command $file: wrote its output"
  done
done
# Paint saved over a lawn and wall at (1e7, 1e7) and loaded over the same scene at the
# origin would land 14,142 km from the run's centre: refused, the outputs of an earlier
# run left as they were.
lawn_wall() {
  printf 'v %s %s 0\nv %s %s 0\nv %s %s 0\nv %s %s 0\nv %s %s 10\nv %s %s 10\n' "$1" "$2" "$3" "$2" "$3" "$4" "$1" "$4" \
    "$1" "$4" "$3" "$4"
  printf 'usemtl 39\nf 1 2 3 4\nusemtl 4\nf 4 3 6 5\n'
}
lawn_wall 10000000 10000000 10000040 10000040 >"$dir/far_scene.obj"
lawn_wall 0 0 40 40 >"$dir/scene.obj"
mkdir -p "$dir/paint"
"$wildhold" grow --targets "$dir/far_scene.obj" --paint --year 1 --save-paint "$dir/far.whp" --out "$dir/far.obj" \
  >"$dir/paint.log" 2>&1 || fail "painting: rc $?: $(cat "$dir/paint.log")"
"$wildhold" grow --targets "$dir/scene.obj" --year 1 --paint --save-paint "$dir/paint/p.whp" --out "$dir/paint/g.obj" \
  >"$dir/earlier.log" 2>&1 || fail "the earlier run: rc $?: $(cat "$dir/earlier.log")"
cp -rp "$dir/paint" "$dir/earlier"
earlier=$(ls -li --time-style=full-iso "$dir/paint")
"$wildhold" grow --targets "$dir/scene.obj" --year 1 --load-paint "$dir/far.whp" --save-paint "$dir/paint/p.whp" \
  --out "$dir/paint/g.obj" >"$dir/far.log" 2>&1
rc=$?
[ "$rc" -eq 2 ] || fail "the far paint: rc $rc, not 2: $(cat "$dir/far.log")"
items=$(sed -n 's/^saved     \([0-9]*\) painted item.*/\1/p' "$dir/paint.log")
said="wildhold: --load-paint: '$dir/far.whp': it says it was painted about (10000020, 10000020, 0), and there $items of its $items painted items lie farther than 16,384 m from the targets' centre (0, 0, 0) along an axis, the farthest at ("
case $(cat "$dir/far.log") in
"$said"*"): beyond 16,384 m of it a float's steps pass a millimetre, and plants lose their triangles to them; load the file over the targets it was painted on") ;;
*) fail "the far paint: $(cat "$dir/far.log")" ;;
esac
[ "$(ls -li --time-style=full-iso "$dir/paint")" = "$earlier" ] && diff -r "$dir/earlier" "$dir/paint" >/dev/null ||
  fail "the far paint touched the earlier run's outputs: $(ls -la "$dir/paint")"
rm -rf "$dir"
finish far-targets

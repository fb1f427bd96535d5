#!/usr/bin/env bash
# The same scene frames through both backends (brisk render --renderer gl and d3d) agree: fewer
# than 3 % of the pixels differ by more than 10 % in a channel (edges move by half a pixel, as the
# Direct3D device samples at whole pixel coordinates). Scene 3 draws its shapes untinted; the other
# scenes tint theirs with the shape colour, which the Direct3D backend leaves out by design (only
# the colour's alpha reaches its quads), so they differ wherever a tint is not white.
set -u
brisk=$1 data=$2 out=$3
fail() { echo "FAIL: $*"; exit 1; }

for case in "scene3.dzn 2" "scene3.dzn 6" "scene3.dzn 9.5"; do
    set -- $case
    for renderer in gl d3d; do
        "$brisk" render "$data" "$1" --time "$2" --renderer "$renderer" -o "$out/backends_${1%.dzn}_$2.$renderer.png" \
            || fail "$1 through $renderer exited $?"
    done
    differing=$(compare -metric AE -fuzz 10% "$out/backends_${1%.dzn}_$2.gl.png" "$out/backends_${1%.dzn}_$2.d3d.png" null: 2>&1)
    [ "${differing%%.*}" -lt $((640 * 480 * 3 / 100)) ] || fail "$1 at $2 s: $differing pixels differ"
    echo "$1 at $2 s: $differing of $((640 * 480)) pixels differ by more than 10 %"
done

#!/usr/bin/env bash
# The same scene frames through both backends (brisk render --renderer gl and d3d) agree: the mean
# channel difference stays under a bound per frame, and only a few pixels differ by more than 10 %
# in a channel (edges move by half a pixel, as the Direct3D device samples at whole pixel
# coordinates). Scene 3 draws its shapes untinted; the others tint theirs with their colour
# transforms (scene 7's dusk, the coloured discs of scene 10 part 1, scene 11 darkening into the
# night), which both backends must show. Scene 10 part 1 has lit 3D meshes in its middle, which the
# backends light differently, hence its wider bounds.
set -u
brisk=$1 data=$2 out=$3
fail() { echo "FAIL: $*"; exit 1; }

#     scene          time  mean (levels)  pixels over 10 % (%)
for case in "scene3.dzn     2    2   3" \
            "scene3.dzn     6    2   3" \
            "scene3.dzn     9.5  2   3" \
            "scene1.dzn     5    2   3" \
            "scene7.dzn     6    3   3" \
            "scene10x1.dzn  4    8   8" \
            "scene11.dzn    20   3   3"; do
    set -- $case
    name=backends_${1%.dzn}_$2
    for renderer in gl d3d; do
        "$brisk" render "$data" "$1" --time "$2" --renderer "$renderer" -o "$out/$name.$renderer.png" \
            || fail "$1 through $renderer exited $?"
    done
    # MAE prints "absolute (normalised)"; the normalised mean × 255 is in channel levels.
    mean=$(compare -metric MAE "$out/$name.gl.png" "$out/$name.d3d.png" null: 2>&1 |
        sed -n 's/.*(\(.*\))/\1/p' | awk '{ printf "%.2f", $1 * 255 }')
    differing=$(compare -metric AE -fuzz 10% "$out/$name.gl.png" "$out/$name.d3d.png" null: 2>&1)
    echo "$1 at $2 s: mean difference $mean levels, $differing of $((640 * 480)) pixels differ by more than 10 %"
    awk -v m="$mean" -v b="$3" 'BEGIN { exit !(m != "" && m < b) }' ||
        fail "$1 at $2 s: the backends differ by $mean levels on average (bound $3): see $out/$name.*.png"
    [ "${differing%%.*}" -lt $((640 * 480 * $4 / 100)) ] || fail "$1 at $2 s: $differing pixels differ"
done

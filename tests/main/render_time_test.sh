#!/usr/bin/env bash
# brisk render shows what the player shows at a steady 25 frames per second: at 15.97 s, inside
# scene 1's last frame, the picture is that last frame (as at 16.00 s), not the wrapped-around
# dark frame 0; and without a display the off-screen context gives the same pixels as the window.
set -u
brisk=$1 data=$2 out=$3/render_time
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$out" && mkdir -p "$out"
[ -n "${DISPLAY:-}" ] || fail "needs the test display"

for t in 15.96 15.97 16.00; do
  "$brisk" render "$data" scene1.dzn --time $t --size 320x240 -o "$out/x$t.png" || fail "render $t exited $?"
  env -u DISPLAY "$brisk" render "$data" scene1.dzn --time $t --size 320x240 -o "$out/o$t.png" 2>/dev/null ||
    fail "render $t without a display exited $?"
  [ "$(compare -metric AE "$out/x$t.png" "$out/o$t.png" null: 2>&1)" = 0 ] ||
    fail "at $t s the off-screen picture differs from the window's"
done
[ "$(compare -metric AE "$out/x15.97.png" "$out/x16.00.png" null: 2>&1)" = 0 ] ||
  fail "15.97 s does not show the scene's last frame"
mean() { convert "$1" -format '%[fx:mean]' info:; }
awk -v a="$(mean "$out/x15.96.png")" -v b="$(mean "$out/x15.97.png")" 'BEGIN { exit !(b > a - 0.05) }' ||
  fail "15.97 s is darker than 15.96 s: the movie wrapped"

# Both renderers are always built: the Direct3D one draws or the test fails.
"$brisk" render "$data" scene1.dzn --time 1 -o "$out/d3d.png" --renderer d3d ||
  fail "--renderer d3d exited $?"
[ -s "$out/d3d.png" ] || fail "--renderer d3d wrote no picture"
"$brisk" render "$data" scene1.dzn --time 1 -o "$out/bad.png" --renderer vulkan 2>/dev/null
[ $? -eq 2 ] || fail "an unknown renderer is not a usage error"
exit 0

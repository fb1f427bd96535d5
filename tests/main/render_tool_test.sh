#!/usr/bin/env bash
# brisk render over the presentation's own data folder: a frame inside a scene is written at the
# asked size and is a picture (not the clear colour); a time past the scene's end exits with 3.
set -u
brisk=$1 data=$2 out=$3
fail() { echo "FAIL: $*"; exit 1; }

"$brisk" render "$data" scene3.dzn --time 6 --size 320x240 -o "$out/render_scene3.png" || fail "render exited $?"
[ "$(identify -format '%wx%h' "$out/render_scene3.png")" = 320x240 ] || fail "wrong size"
colours=$(convert "$out/render_scene3.png" -format '%k' info:)
[ "$colours" -gt 1000 ] || fail "only $colours colours: not the scene"

"$brisk" render "$data" scene3.dzn --time 11 -o "$out/render_after.png" 2>/dev/null
status=$?
[ $status -eq 3 ] || fail "a time past the end gave status $status, not 3"

#!/usr/bin/env bash
# brisk preview on the test display, driven with xdotool: it pauses (the picture holds), seeks by a
# second and steps by a frame; an edit of a picture the source names reloads the scene in place at
# the same time and the picture changes; a broken source prints the compiler's message and the last
# good picture stays; Escape quits with status 0.
set -u
brisk=$1 data=$2 out=$3/preview
fail() { echo "FAIL: $*"; cat "$out/log" 2>/dev/null; kill "$pid" 2>/dev/null; exit 1; }
rm -rf "$out" && mkdir -p "$out"
[ -n "${DISPLAY:-}" ] || fail "needs the test display"

convert -size 64x64 xc:'#2040c0' "$out/sky.png"
convert -size 64x64 xc:'#e0c020' "$out/tile.png"
cat >"$out/s.json" <<'JSON'
{
  "bitmaps": [{"id": 1, "file": "sky.png", "encoding": "lossless"}, {"id": 2, "file": "tile.png", "encoding": "lossless"}],
  "shapes": [{"id": 10, "bitmap": 1, "rect": [0, 0, 400, 300]}, {"id": 11, "bitmap": 2, "rect": [0, 0, 50, 50]}],
  "main": {"frames": 250, "layers": [
    {"depth": 0, "shape": 10},
    {"depth": 1, "shape": 11, "keys": [{"frame": 0, "x": 0, "y": 125, "tween": true}, {"frame": 249, "x": 350, "y": 125}]}
  ]}
}
JSON

"$brisk" preview "$data" "$out/s.json" --size 320x240 >"$out/log" 2>&1 &
pid=$!
source "$(dirname "$0")/preview_window.sh"
shot() { import -window root -crop 320x240+0+0 "$out/$1.png"; }
differ() { [ "$(compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1)" != 0 ]; }
waitFor() { for _ in $(seq 80); do grep -q "$1" "$out/log" && return 0; sleep 0.25; done; return 1; }
editShown() { shot edited && differ before edited; }

xdotool key --window "$window" space
waitUntil titleHas paused || fail "space did not pause: $(title)"
# The picture holds for a while: this wait is what is tested.
shot paused1 && sleep 0.6 && shot paused2
differ paused1 paused2 && fail "the paused picture moved"
t0=$(seconds)
xdotool key --window "$window" Right
waitUntil secondsMovedFrom "$t0"
awk -v a="$t0" -v b="$(seconds)" 'BEGIN { d = b - a; exit !(d > 0.95 && d < 1.05) }' ||
  fail "Right moved from $t0 to $(seconds) s"
t1=$(seconds)
xdotool key --window "$window" period
waitUntil secondsMovedFrom "$t1"
awk -v a="$t1" -v b="$(seconds)" 'BEGIN { d = b - a; exit !(d > 0.035 && d < 0.045) }' ||
  fail "period moved from $t1 to $(seconds) s"
shot before

convert -size 64x64 xc:'#c02020' "$out/tile.png"
waitFor "reloaded s.json" || fail "no reload after the picture changed"
waitUntil editShown || fail "the picture did not change after the edit"
[ "$(seconds)" = "$(awk -v t="$t1" 'BEGIN { printf "%.2f", t + 0.04 }')" ] || fail "the reload moved the time to $(seconds)"

sed -i 's/"id": 11, //' "$out/s.json"
waitFor "last good scene" || fail "no message for a broken source"
grep -q 's.json: shapes\[1\]: needs "id"' "$out/log" || fail "the message does not name the file and the field"
sleep 0.5 # the last good picture stays for a while: this wait is what is tested
shot broken
differ edited broken && fail "the picture changed with a broken source"

xdotool key --window "$window" Escape
for _ in $(seq 40); do kill -0 $pid 2>/dev/null || break; sleep 0.25; done
kill -0 $pid 2>/dev/null && fail "Escape did not quit"
wait $pid || fail "preview exited $?"
exit 0

#!/usr/bin/env bash
# brisk preview of a source with a tempo, on the test display, driven with xdotool: the title gives
# bar and beat; the strip along the bottom edge shows bar lines and the position; dragging on it
# scrubs; [ ] and L loop a bar and the clock stays inside it; B lights the beat flash and puts it
# out again; a reload that changes the tempo keeps the position in bars.
set -u
brisk=$1 data=$2 out=$3/preview_bars
fail() { echo "FAIL: $*"; cat "$out/log" 2>/dev/null; kill "$pid" 2>/dev/null; exit 1; }
rm -rf "$out" && mkdir -p "$out"
[ -n "${DISPLAY:-}" ] || fail "needs the test display"

# 120 bpm in 4/4 from bar 5: eight bars of 2 s over the 640-pixel strip, a bar line every 80 pixels.
convert -size 64x64 xc:'#2040c0' "$out/sky.png"
cat >"$out/s.json" <<'JSON'
{
  "tempo": {"bpm": 120, "beatsPerBar": 4, "startBar": 5},
  "bitmaps": [{"id": 1, "file": "sky.png", "encoding": "lossless"}],
  "shapes": [{"id": 10, "bitmap": 1, "rect": [0, 0, 400, 300]}],
  "main": {"frames": "13:1", "layers": [{"depth": 0, "shape": 10}]}
}
JSON

"$brisk" preview "$data" "$out/s.json" --size 640x480 >"$out/log" 2>&1 &
pid=$!
source "$(dirname "$0")/preview_window.sh"
bars() { title | awk '{ print $4 }'; }
# Keys are taken in order, each before the next, so only what is checked is waited for.
key() { xdotool key --window "$window" "$@"; }
shot() { import -window root -crop 640x480+0+0 "$out/$1.png"; }
# "R G B" of a pixel of a screenshot.
rgb() { convert "$out/$1.png" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 0.06 && d > -0.06) }'; }
at() { [ "$(seconds) $(bars)" = "$1 $2" ]; }
pausedAt() { titleHas paused && at "$1" "$2"; }
nearAt() { near "$(seconds)" "$1" && [ "$(bars)" = "$2" ]; }
# Shot NAME shows the corner at 622,17 lit (the beat flash) or dark (the sky).
flashShown() { shot "$1" && read -r r g b <<<"$(rgb "$1" 622 17)" && [ "$r" -gt 200 ] && [ "$b" -lt 100 ]; }
skyShown() { shot "$1" && read -r r g b <<<"$(rgb "$1" 622 17)" && [ "$b" -gt 170 ]; }

key space
key Home
waitUntil pausedAt 0.00 5:1.00 || fail "Home: $(title)"
shot start
# A bar line, the shaded strip between bar lines, the sky above it, the position at the left end.
read -r r g b <<<"$(rgb start 80 474)"
[ "$r" -gt 150 ] && [ "$g" -gt 150 ] || fail "no bar line at x 80: $r $g $b"
read -r r g b <<<"$(rgb start 110 470)"
[ "$b" -lt 110 ] && [ "$b" -gt 30 ] || fail "the strip does not shade the scene: $r $g $b"
read -r r g b <<<"$(rgb start 110 400)"
[ "$b" -gt 170 ] || fail "the strip covers the scene above it: $r $g $b"
read -r r g b <<<"$(rgb start 1 470)"
[ "$r" -gt 200 ] && [ "$b" -lt 100 ] || fail "no position marker at the start: $r $g $b"

# Drag along the strip: 480 of 640 pixels is 12 s, bar 11.
xdotool mousemove --window "$window" 320 474 mousedown 1 mousemove --window "$window" 400 474 \
  mousemove --window "$window" 480 474 mouseup 1
waitUntil nearAt 12 11:1.00 || fail "the drag went to $(title)"
shot scrubbed
read -r r g b <<<"$(rgb scrubbed 480 470)"
[ "$r" -gt 200 ] && [ "$b" -lt 100 ] || fail "no position marker at x 480: $r $g $b"

# B lights the corner on the beat (0 s is the first beat of bar 5: orange) and puts it out again.
key Home
key b
waitUntil flashShown flash || fail "B showed no flash: $(rgb flash 622 17)"
key b
waitUntil skyShown dark || fail "B left the flash on: $(rgb dark 622 17)"

# Loop bar 7 (4 … 6 s): [ at 4.5 s, ] a second later in the same bar, L; then play for a while.
xdotool mousemove --window "$window" 180 474 click 1
key bracketleft
key Right
key bracketright
key l
waitUntil titleHas 'loop bar 7 ' || fail "L did not loop bar 7: $(title)"
loopShown() {
  shot loop && read -r r1 g1 b1 <<<"$(rgb loop 200 470)" && read -r r2 g2 b2 <<<"$(rgb loop 300 470)" &&
    [ "$b1" -gt "$((b2 + 40))" ]
}
waitUntil loopShown || fail "the loop range is not shown: $(rgb loop 200 470) against $(rgb loop 300 470)"
key space
# The clock stays inside the loop while it plays for a while: this wait is what is tested.
for _ in $(seq 10); do
  sleep 0.35
  awk -v t="$(seconds)" 'BEGIN { exit !(t >= 4 && t < 6.3) }' || fail "the loop let the clock reach $(title)"
done
key space
key l

# A reload at 7:1 that halves the tempo: still 7:1, now 8 s in.
key Home
for _ in 1 2 3 4; do key Right; done
waitUntil at 4.00 7:1.00 || fail "not at bar 7: $(title)"
sed -i 's/"bpm": 120/"bpm": 60/' "$out/s.json"
for _ in $(seq 80); do grep -q "reloaded s.json" "$out/log" && break; sleep 0.25; done
grep -q "reloaded s.json" "$out/log" || fail "no reload after the tempo changed"
waitUntil nearAt 8 7:1.00 || fail "the reload moved to $(title)"

xdotool key --window "$window" Escape
for _ in $(seq 40); do kill -0 $pid 2>/dev/null || break; sleep 0.25; done
kill -0 $pid 2>/dev/null && fail "Escape did not quit"
wait $pid || fail "preview exited $?"
exit 0

#!/usr/bin/env bash
# A demo maker's own show: two scenes in the order its show.json gives and a track larger than the
# 4 MiB temporary area. brisk pack refuses each kind of broken list and packs the good one without
# a size warning for the music; brisk list shows the order; brisk capture plays the listed scenes
# with the track under them; the packed player goes from its launcher through both scenes to its
# end (on the X display, with the audio server of scripts/headless.sh).
# Arguments: brisk, the player, the presentation's data folder (for the launcher's pictures), a
# scratch folder.
set -u
brisk=$1 player=$2 demodata=$3 out=$4/own_show
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$out" && mkdir -p "$out/data/menu"
trap 'rm -rf "$out"' EXIT
cp "$demodata"/menu/*.tga "$out/data/menu/" || fail "no launcher pictures in $demodata"

# Two scenes of 2 s: the picture on the left (a.dzn) and on the right (b.dzn).
convert -size 128x128 gradient:orange-navy "$out/picture.png" || fail "convert"
for scene in a:100 b:300; do
  cat >"$out/${scene%:*}.json" <<JSON
{"bitmaps": [{"id": 1, "file": "picture.png", "encoding": "jpeg"}],
 "shapes": [{"id": 10, "bitmap": 1, "rect": [-60, -60, 60, 60]}],
 "main": {"frames": 50, "layers": [{"depth": 1, "shape": 10,
   "keys": [{"frame": 0, "x": ${scene#*:}, "y": 150, "rotate": 0, "tween": true}, {"frame": 49, "rotate": 90}]}]}}
JSON
  "$brisk" dzn build "$out/${scene%:*}.json" -o "$out/data/${scene%:*}.dzn" >/dev/null || fail "dzn build $scene"
done
# 100 s of noise at the encoder's top quality: about 4.5 MB.
sox -n -r 44100 -c 2 -b 16 -t wav - synth 100 pinknoise 2>/dev/null | oggenc -Q -q 10 -o "$out/data/long.ogg" - ||
  fail "no track (sox, oggenc)"
[ "$(stat -c %s "$out/data/long.ogg")" -gt 4194304 ] || fail "the track is not larger than 4 MiB"

# Each broken list: pack says what is wrong and writes nothing.
many=$(printf '"a.dzn",%.0s' $(seq 65))
while IFS='|' read -r list expected; do
  printf '%s' "$list" >"$out/data/show.json"
  message=$("$brisk" pack "$out/data" "$player" -o "$out/bad" 2>&1 >/dev/null)
  status=$?
  [ $status -eq 1 ] || fail "pack of '$list' exited $status"
  [[ "$message" == "brisk pack: show.json: $expected"* ]] || fail "pack of '$list' said: $message"
  [ ! -e "$out/bad" ] || fail "pack of '$list' wrote a program"
done <<LISTS
scenes: a.dzn, b.dzn|not JSON: expected '{' (line 1, column 1)
{"scenes": []}|no scenes
{"scenes": [${many%,}]}|too many scenes: at most 64
{"scenes": ["a.dzn"], "loop": true}|unknown key "loop"
{"scenes": ["a.dzn", "c.dzn"]}|scene 2, "c.dzn": no such member
{"scenes": ["a.dzn"], "music": "short.ogg"}|music "short.ogg": no such member
LISTS
# The tools that play the show refuse it the same way.
message=$("$brisk" capture "$out/data" --frames "$out/none" 2>&1 >/dev/null)
[[ "$message" == 'brisk capture: show.json: music "short.ogg": no such member' ]] || fail "capture said: $message"

echo '{"scenes": ["b.dzn", "a.dzn"], "music": "long.ogg"}' >"$out/data/show.json"
warnings=$("$brisk" pack "$out/data" "$player" -o "$out/show" 2>&1 >/dev/null) || fail "pack of the good list"
[ -z "$warnings" ] || fail "pack warned: $warnings"
order=$("$brisk" list "$out/show" | sed -n '/^show, in playing order/,$p' | tr -s ' ' | tr '\n' '|')
[ "$order" = "show, in playing order (from show.json):| 1 b.dzn| 2 a.dzn|music long.ogg|" ] || fail "list: $order"

# capture plays b then a: scene b's 51 frames (0 … 2 s), then a's from its own time 0.
"$brisk" capture "$out/show" --frames "$out/frames" --fps 25 --size 320x240 >/dev/null || fail "capture --frames"
[ "$(ls "$out/frames" | wc -l)" = 102 ] || fail "capture wrote $(ls "$out/frames" | wc -l) frames, not 102"
for check in 10:b.dzn:0.40 70:a.dzn:0.76; do
  IFS=: read -r frame scene time <<<"$check"
  "$brisk" render "$out/data" "$scene" --time "$time" --size 320x240 -o "$out/render.png" || fail "render $scene"
  [ "$(compare -metric AE "$out/frames/frame0000$frame.png" "$out/render.png" null: 2>&1)" = 0 ] ||
    fail "frame $frame of the capture is not $scene at $time s"
done
"$brisk" capture "$out/show" -o "$out/show.mp4" --fps 25 --size 320x240 >/dev/null || fail "capture to MP4"
audio=$(ffprobe -v error -select_streams a -show_entries stream=duration -of csv=p=0 "$out/show.mp4")
awk -v d="$audio" 'BEGIN { exit !(d > 4.0 && d < 4.2) }' || fail "the audio lasts $audio s, not the show's 4.08"
volume=$(ffmpeg -v info -i "$out/show.mp4" -af volumedetect -vn -f null - 2>&1 | sed -n 's/.*mean_volume: \([-0-9.]*\).*/\1/p')
awk -v v="$volume" 'BEGIN { exit !(v > -30) }' || fail "the track is silent in the capture ($volume dB)"

if [ -z "${DISPLAY:-}" ]; then
  echo "skipped the player: no X display"
  exit 0
fi
# The player from its launcher to its end: go, both scenes play out, the program ends by itself.
"$out/show" >"$out/printed" 2>&1 &
pid=$!
for _ in $(seq 200); do
  launcher=$(xdotool search --name '^Brisk demo system v0.9$' 2>/dev/null | head -1)
  [ -n "$launcher" ] && break
  sleep 0.1
done
[ -n "$launcher" ] || { kill $pid; fail "the launcher did not show: $(cat "$out/printed")"; }
sleep 2.5 # the launcher fades in
eval "$(xdotool getwindowgeometry --shell "$launcher")"
xdotool mousemove --sync $((X + 229)) $((Y + 219)) click 1
for _ in $(seq 300); do
  xdotool search --name '^paper horizon\.\.\.\.$' >/dev/null 2>&1 && break
  sleep 0.1
done
started=$(date +%s.%N)
for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { kill $pid; fail "the show did not end after its last scene"; }
wait $pid
status=$?
ended=$(date +%s.%N)
[ $status -eq 0 ] || fail "the player exited $status: $(cat "$out/printed")"
# The scenes follow the music clock: both together cannot end before 4 s of it have played.
awk -v a="$started" -v b="$ended" 'BEGIN { exit !(b - a > 3.5) }' || fail "the show ended after $(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }') s"
grep -v 'is not available; showing full screen' "$out/printed" && fail "the player printed more than the mode notice"
exit 0

#!/usr/bin/env bash
# Every brisk command that writes a file, made to fail part way through writing it (a file-size
# limit of 1 KiB, the signal it raises ignored so that the write itself fails): the command fails
# with a message, the file already under the asked name is still there as it was, and no temporary
# file is left behind.
#   $1 brisk   $2 the presentation's data folder (for capture, which plays the whole show)
here=$(dirname "$0")
source "$here/fixtures.sh" "$1"
show=$2
unset DISPLAY
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
failures=0

# Inputs whose outputs are all well over the limit: a picture of noise and what is made from it.
B=$W/big
mkdir -p "$B/pictures"
head -c $((96 * 96 * 3)) /dev/urandom >"$W/noise.rgb"
convert -size 96x96 -depth 8 "rgb:$W/noise.rgb" "$B/pictures/noise.png"
convert "$B/pictures/noise.png" -alpha on "$B/pictures/noise.tga"
cat >"$W/scene.json" <<'JSON'
{"bitmaps": [{"id": 1, "file": "big/pictures/noise.png", "encoding": "lossless"}],
 "shapes": [{"id": 10, "bitmap": 1, "rect": [0, 0, 640, 480]}],
 "main": {"frames": 5, "layers": [{"depth": 0, "shape": 10}]}}
JSON
cat >"$W/ball.json" <<'JSON'
{"nodes": [{"mesh": {"sphere": 1, "segments": 40, "rings": 20}}],
 "cameras": [{"name": "Camera01", "position": [0, -8, 3], "target": [0, 0, 0]}]}
JSON
ffmpeg -v error -f lavfi -i testsrc=size=64x64:rate=30:duration=0.2 "$W/clip.mp4"
"$BRISK" dzn build "$W/scene.json" -o "$B/scene.dzn" >/dev/null || fail "fixture scene"
"$BRISK" pack "$B" /bin/true -o "$W/big.packed" --all >/dev/null || fail "fixture pack"

# output that must keep what it held | arguments
while IFS='|' read -r output arguments; do
  [[ -z "${output// /}" || "$output" == \#* ]] && continue
  output=$(eval "echo $output")
  eval "set -- $arguments"
  rm -rf "$W/out" && mkdir -p "$(dirname "$output")"
  echo keep >"$output"
  stderr=$( (trap '' XFSZ; ulimit -f 1; timeout -s KILL 120 "$BRISK" "$@") 2>&1 >/dev/null)
  status=$?
  if [ $status -eq 0 ] || [ $status -ge 124 ]; then
    fail "brisk $* exited $status over the size limit: $stderr"
  elif [ -z "$stderr" ]; then
    fail "brisk $* failed without a message"
  elif [ "$(cat "$output" 2>/dev/null)" != keep ]; then
    fail "brisk $* failed and did not keep $output as it was"
  elif temporaries=$(find "$W/out" -name '*part*') && [ -n "$temporaries" ]; then
    fail "brisk $* left a temporary file: $temporaries"
  fi
done <<'TABLE'
$W/out/a.dzn                     | dzn build $W/scene.json -o $W/out/a.dzn
$W/out/a.z3d                     | z3d build $W/ball.json -o $W/out/a.z3d
$W/out/a.dv                      | dv encode $W/clip.mp4 --quality 100 -o $W/out/a.dv
$W/out/a.rar                     | rar $B -o $W/out/a.rar --all
$W/out/a                         | pack $B /bin/true -o $W/out/a --all
$W/out/noise.png                 | extract $W/big.packed pictures/noise.png -o $W/out/noise.png
$W/out/all/pictures/noise.png    | extract $W/big.packed --all $W/out/all
$W/out/a.png                     | image $B/pictures/noise.tga -o $W/out/a.png
$W/out/a.png                     | render $B scene.dzn --time 0 -o $W/out/a.png
$W/out/a.mp4                     | capture $show -o $W/out/a.mp4 --to 0.4 --size 320x240 --fps 10
$W/out/frames/frame000000.png    | capture $show --frames $W/out/frames --to 0.2 --size 320x240 --fps 10
TABLE
[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "every failed write keeps what was there and leaves nothing behind"

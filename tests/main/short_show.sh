# Sourced by the tests that play a short show through the launcher.
#   short_show_pack BRISK PLAYER DATA OUT FRAMES
#       OUT/show: the launcher's pictures and the music of DATA, each scene the player names replaced
#       by FRAMES frames of one plain picture; sets $scenes to their number.
#   short_show_go PID
#       waits for the launcher of the show running as PID, lets it fade in, clicks go and waits for
#       the show's window; false when the launcher did not show.
short_show_pack() {
  local brisk=$1 player=$2 data=$3 out=$4 frames=$5 scene
  mkdir -p "$out/data"
  cp -r "$data/menu" "$data/1.ogg" "$out/data/"
  convert -size 64x64 xc:'#3060a0' "$out/plain.png"
  cat >"$out/plain.json" <<JSON
{
  "bitmaps": [{"id": 1, "file": "plain.png", "encoding": "lossless"}],
  "shapes": [{"id": 10, "bitmap": 1, "rect": [0, 0, 400, 300]}],
  "main": {"frames": $frames, "layers": [{"depth": 0, "shape": 10}]}
}
JSON
  "$brisk" dzn build "$out/plain.json" -o "$out/plain.dzn" >/dev/null || return 1
  scenes=0
  for scene in "$data"/*.dzn; do
    cp "$out/plain.dzn" "$out/data/$(basename "$scene")"
    scenes=$((scenes + 1))
  done
  [ $scenes -gt 0 ] && "$brisk" pack "$out/data" "$player" -o "$out/show" >/dev/null
}

short_show_go() {
  local pid=$1 launcher=""
  for _ in $(seq 80); do
    launcher=$(xdotool search --name '^Brisk demo system v0\.9$' 2>/dev/null | head -1)
    [ -n "$launcher" ] && break
    sleep 0.25
  done
  [ -n "$launcher" ] || return 1
  sleep 2.5 # the launcher fades in
  eval "$(xdotool getwindowgeometry --shell "$launcher")"
  xdotool mousemove --sync $((X + 229)) $((Y + 219)) click 1 # go
  for _ in $(seq 80); do
    xdotool search --name '^paper horizon\.\.\.\.$' >/dev/null 2>&1 && break
    sleep 0.25
  done
}

#!/usr/bin/env bash
# The Windows presentation under Wine, as a viewer runs it, on a private X server with its own Wine
# prefix and a PulseAudio null sink (music in real time, no sound card): the launcher shows; go
# starts the show through each of the three devices (OpenGL, the system's Direct3D 8 — Wine's — and
# our software device chosen with BRISK_D3D8=software); a tinted scene with a clip, a clip scene and
# a 3D scene look like `brisk render` of the same scenes on Linux; Escape skips scenes, closing the
# window ends the program with status 0, and the whole show plays to its end once.
#
#   wine_show_test.sh EXE BRISK DATA OUT      EXE the packed .exe, BRISK and DATA the Linux toolbox
#                                             and the show's data folder, OUT where frames go
#
# The player's frames are screenshots of the screen (the show is full screen at 1024 × 768, the
# only mode Xvfb has), scaled to the show's 640 × 480 and compared with renders at scene times
# around the moment of the screenshot (the show's clock follows the music, so the moment is known
# to about a second): the closest render counts.
set -u
exe=$(realpath "$1") brisk=$(realpath "$2") data=$(realpath "$3") out=$(realpath "$4")
wine=${BRISK_WINE:-/usr/lib/wine/wine64}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in "$wine" Xvfb xdotool import compare convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 0; }
done
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  WINEPREFIX=$work/prefix "$(dirname "$wine")/wineserver" -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
# SDL inside the program uses its Windows driver: a Linux driver name would make it fail.
unset SDL_VIDEODRIVER
if command -v pulseaudio >/dev/null; then
  cat >"$work/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/pulse.sock
load-module module-null-sink sink_name=nullsink rate=44100
set-default-sink nullsink
PA
  HOME=$work pulseaudio -n -F "$work/pulse.pa" --exit-idle-time=-1 --daemonize=no --use-pid-file=no \
    --system=no >/dev/null 2>&1 &
  pids+=($!)
  export PULSE_SERVER=unix:$work/pulse.sock
  for _ in $(seq 100); do [ -S "$work/pulse.sock" ] && break; sleep 0.1; done
fi
# Wine's first start makes the prefix; the browser and .NET stand-ins it would offer are not needed.
export WINEPREFIX=$work/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot -i >/dev/null 2>&1

windowOf() { # TITLE SECONDS: the id of the window with that title, waiting for it
  for _ in $(seq $(($2 * 5))); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# start NAME [ENV...]: the program from the launcher; the Direct3D row first for the d3d devices.
start() {
  local name=$1
  shift
  env "$@" "$wine" "$exe" >"$work/$name.out" 2>&1 &
  show=$!
  launcher=$(windowOf "Brisk demo system v0.9" 120) || { fail "$name: the launcher did not show"; return 1; }
  sleep 3 # the launcher fades in
  import -window root "$out/wine_${name}_launcher.png"
  eval "$(xdotool getwindowgeometry --shell "$launcher")"
  [ "$name" = d3d ] || [ "$name" = software ] && xdotool mousemove --sync $((X + 175)) $((Y + 185)) click 1
  xdotool mousemove --sync $((X + 229)) $((Y + 219)) click 1
  window=$(windowOf 'paper horizon\.\.\.\.' 120) || { fail "$name: go did not start the show"; return 1; }
}

# finish NAME SECONDS: the exit status of the program, killed after SECONDS.
finish() {
  for _ in $(seq $(($2 * 5))); do
    kill -0 "$show" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$show" 2>/dev/null && { fail "$1: still running after $2 s"; kill "$show"; }
  wait "$show"
}

# shot NAME SCENE TIME MEAN: the screen, TIME seconds into the scene just started, against renders of
# SCENE around TIME (OpenGL on Linux); the closest mean channel difference must stay under MEAN.
shot() {
  local name=$1 scene=$2 time=$3 bound=$4 best=
  sleep "$time"
  import -window root -resize 640x480! "$out/wine_${name}_${scene%.dzn}.png"
  for t in $(awk -v t="$time" 'BEGIN { for (d = -1; d <= 1.5; d += 0.25) if (t + d >= 0) print t + d }'); do
    local render=$work/render_${scene%.dzn}_$t.png
    [ -f "$render" ] || "$brisk" render "$data" "$scene" --time "$t" -o "$render" >/dev/null 2>&1 ||
      { fail "render of $scene at $t s"; return; }
    local mean
    mean=$(compare -metric MAE "$render" "$out/wine_${name}_${scene%.dzn}.png" null: 2>&1 |
      sed -n 's/.*(\(.*\))/\1/p' | awk '{ printf "%.2f", $1 * 255 }')
    if [ -z "$best" ] || awk -v a="$mean" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$mean
      cp "$render" "$out/wine_${name}_${scene%.dzn}.render.png"
    fi
  done
  echo "$name, $scene about $time s in: mean difference $best levels from the closest render (bound $bound)"
  awk -v m="$best" -v b="$bound" 'BEGIN { exit !(m != "" && m < b) }' ||
    fail "$name: $scene differs by $best levels (bound $bound): see $out/wine_${name}_${scene%.dzn}*.png"
}

escape() { # COUNT: skips that many scenes, a moment apart
  for i in $(seq "$1"); do
    [ "$i" -gt 1 ] && sleep 1.5
    xdotool key Escape
  done
  return 0
}

# Each device: scene 3 (a clip), scene 7 (tinted, with a clip), scene 10 part 1 (3D meshes). The
# bounds leave room for the screenshot's moment, the scaling back to 640 × 480 and, for the 3D
# scene, lighting that each device does its own way.
#      name      environment         end
for run in "gl        -                   escape" \
           "d3d      -                   close" \
           "software BRISK_D3D8=software escape"; do
  set -- $run
  name=$1 end=$3
  environment=()
  [ "$2" = - ] || environment=("$2")
  start "$name" "${environment[@]}" || { finish "$name" 5; continue; }
  escape 2 && shot "$name" scene3.dzn 6 12
  escape 4 && shot "$name" scene7.dzn 6 12
  escape 3 && shot "$name" scene10x1.dzn 4 16
  if [ "$end" = close ]; then
    xdotool key --window "$window" alt+F4
  else
    escape 4
  fi
  finish "$name" 60
  status=$?
  [ $status -eq 0 ] || fail "$name: exit status $status after the $end: $(cat "$work/$name.out")"
  if [ "$name" = d3d ] && grep -q "software device instead" "$work/$name.out"; then
    fail "d3d: Wine's Direct3D 8 device was not used: $(cat "$work/$name.out")"
  fi
done

# The whole show once, untouched, through OpenGL: it ends by itself after its last scene.
start whole || true
finish whole 400
status=$?
[ $status -eq 0 ] || fail "the whole show: exit status $status: $(cat "$work/whole.out")"

[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "the Windows presentation plays under Wine through OpenGL, Direct3D and the software device"

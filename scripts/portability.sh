#!/usr/bin/env bash
# Does the packed show run where viewers are? Makes minimal Debian 12 (bookworm) and Debian 13
# (trixie) systems with debootstrap that hold only what a desktop has for it (the C library, the GL
# and EGL dispatch libraries with Mesa's drivers, the X11 client libraries, ALSA's client library;
# no sound server, no JACK), copies the show into each and plays it there on a private Xvfb: go in
# the launcher, Escape to scene 3 with the first clip, frames that move, the clip's pixels as the
# engine draws them, and exit status 0 when its window is closed. A last run in each system without
# libasound checks that the show plays on silently and names the missing library.
# Not part of CI: the systems are downloaded once (from the machine's own Debian mirror) and kept in
# $deps_cache/linux/systems. Needs root, debootstrap, Xvfb, xdotool and ImageMagick.
#   bash scripts/portability.sh [SHOW] [SUITE...]   (defaults: build/demo/paper-horizon bookworm trixie)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps/debian-source.sh
show=$(realpath "${1:-build/demo/paper-horizon}")
suites=("${@:2}")
[ ${#suites[@]} -gt 0 ] || suites=(bookworm trixie)
out=build/portability
[ "$(id -u)" -eq 0 ] || { echo "portability: needs root (debootstrap, chroot)" >&2; exit 1; }
for tool in debootstrap Xvfb xdotool import compare; do
  command -v $tool >/dev/null || { echo "portability: needs $tool" >&2; exit 1; }
done
[ -f "$show" ] || { echo "portability: no show at $show (build it first)" >&2; exit 1; }
mkdir -p "$out"

# The desktop set: what every desktop Linux has for a game, nothing more.
desktop=libgl1,libegl1,libgl1-mesa-dri,libx11-6,libxext6,libxcursor1,libxi6,libxfixes3,libxrandr2,libxss1
declare -A alsa=([bookworm]=libasound2 [trixie]=libasound2t64)
mirror=$(_apt_sources | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^http/) { print $i; exit } }')
[ -n "$mirror" ] || { echo "portability: no Debian mirror in the machine's apt sources" >&2; exit 1; }

system_of() { # SUITE: a minimal system of that release, made once
  local dir=$deps_cache/linux/systems/$1
  if [ ! -f "$dir/.ready" ]; then
    echo "portability: making a minimal $1 system in $dir (once)" >&2
    rm -rf "$dir" && mkdir -p "$dir"
    debootstrap --variant=minbase --include="$desktop,${alsa[$1]}" "$1" "$dir" "$mirror" >"$dir.log" 2>&1 ||
      { tail -5 "$dir.log" >&2; return 1; }
    touch "$dir/.ready"
  fi
  echo "$dir"
}

for suite in "${suites[@]}"; do system_of "$suite" >/dev/null; done
[ "${PORTABILITY_SYSTEMS_ONLY:-}" = 1 ] && exit 0

# A private display; no sound server: the systems have none either.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "portability: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$display_file")"
rm -f "$display_file"
mounted=()
release() {
  local m
  for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null || true; done
  mounted=()
}
trap 'release; kill $xvfb' EXIT

# What a window manager sends when the viewer closes WINDOW (xdotool has no such command).
close_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
e = ClientMessage(type=33, window=int(sys.argv[1]), format=32)
e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, e.window, 0, 0, ctypes.byref(e))
x.XCloseDisplay(d)
PY
}

wait_window() { # TITLE SECONDS: the window's id, or nothing
  local _
  for _ in $(seq $(($2 * 10))); do
    xdotool search --name "^$1\$" 2>/dev/null | head -1 && return 0
    sleep 0.1
  done
}

# Waits up to 120 s for the show's first picture (the scenes load after go), leaving it in SHOT.
wait_drawn() { # SHOT
  local _
  for _ in $(seq 120); do
    import -window root "$1"
    [ "$(convert "$1" -format '%[fx:mean > 0.05]' info:)" = 1 ] && return 0
    sleep 1
  done
  return 1
}

# Counts SHOT's pixels of the clip's red paper inside the postcard's window of scene 3 (at
# 1024 x 768; the card swings a little).
red_paper() {
  convert "$1" -crop 340x390+100+80 +repage -fx '(r > 0.65 && g < 0.45 && b < 0.4) ? 1 : 0' \
    -format '%[fx:round(mean * w * h)]' info:
}

# Plays the show in SYSTEM from the launcher into scene 3; leaves its pid in $pid, its window in
# $window and what it printed in LOG.
start_show() { # SYSTEM LOG
  chroot "$1" env -i DISPLAY="$DISPLAY" SDL_VIDEODRIVER=x11 HOME=/tmp /show/paper-horizon >"$2" 2>&1 &
  pid=$!
  local launcher
  launcher=$(wait_window 'Brisk demo system v0.9' 60)
  [ -n "$launcher" ] || { echo "the launcher did not show: $(cat "$2")"; return 1; }
  sleep 2.5 # the launcher fades in
  eval "$(xdotool getwindowgeometry --shell "$launcher")"
  xdotool mousemove --sync $((X + 229)) $((Y + 219)) click 1
  window=$(wait_window 'paper horizon\.\.\.\.' 60)
  [ -n "$window" ] || { echo "the show did not start: $(cat "$2")"; return 1; }
}

# Closes the show's window and checks that it ends with status 0 within 20 s.
end_show() { # LOG
  close_window "$window"
  local _ status
  for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { kill -9 $pid; echo "closing the window did not end the show"; return 1; }
  wait $pid && status=0 || status=$?
  [ $status -eq 0 ] || { echo "the show ended with status $status: $(cat "$1")"; return 1; }
}

play_in() { # SUITE
  local suite=$1 dir shots=$out/$1 said red moved
  dir=$(system_of "$suite")
  rm -rf "$shots" && mkdir -p "$shots"
  for m in proc sys dev tmp/.X11-unix; do
    mkdir -p "$dir/$m"
    mount --bind "/$m" "$dir/$m"
    mounted+=("$dir/$m")
  done
  mkdir -p "$dir/show" && cp "$show" "$dir/show/paper-horizon"

  start_show "$dir" "$shots/log" || return 1
  wait_drawn "$shots/first.png" || { echo "nothing drawn after go: $(cat "$shots/log")"; return 1; }
  xdotool key Escape # scene 1 to scene 2
  sleep 1.5
  xdotool key Escape # scene 2 to scene 3, whose clip starts with it
  # The paper shows its red side from about 2 s into the scene until the bird flies off at 6 s.
  sleep 2.5
  import -window root "$shots/a.png"
  sleep 0.5
  import -window root "$shots/b.png"
  moved=$(compare -metric AE -fuzz 2% "$shots/a.png" "$shots/b.png" null: 2>&1 || true)
  [ "${moved%% *}" -gt 2000 ] || { echo "the frames did not move ($moved pixels changed)"; return 1; }
  red=$(printf '%s\n' "$(red_paper "$shots/a.png")" "$(red_paper "$shots/b.png")" | sort -n | tail -1)
  [ "$red" -gt 1500 ] || { echo "no clip in the postcard: $red pixels of its red paper"; return 1; }
  end_show "$shots/log" || return 1
  said=$(grep -v 'is not available; showing full screen' "$shots/log" || true)
  echo "  played: go, Escape to scene 3, frames moved ($moved pixels), clip drawn ($red pixels of its paper), closed with 0"
  [ -z "$said" ] || echo "  it said: $said"

  # Without ALSA's library: the show goes on silently and names what it lacks.
  local asound
  asound=$(cd "$dir" && ls usr/lib/x86_64-linux-gnu/libasound.so.2* | head -1)
  mv "$dir/$asound" "$dir/$asound.away"
  start_show "$dir" "$shots/log-noalsa" && sleep 3 && end_show "$shots/log-noalsa"
  local ended=$?
  mv "$dir/$asound.away" "$dir/$asound"
  [ $ended -eq 0 ] || return 1
  grep -q '^no sound: .*not found: libasound.so.2.*; playing without music$' "$shots/log-noalsa" ||
    { echo "without libasound it said: $(cat "$shots/log-noalsa")"; return 1; }
  echo "  without libasound: $(grep '^no sound' "$shots/log-noalsa")"
}

failed=0 pid=0
for suite in "${suites[@]}"; do
  echo "$suite:"
  if play_in "$suite"; then
    echo "$suite: passed"
  else
    echo "$suite: FAILED (screenshots and log in $out/$suite)"
    kill -9 "$pid" 2>/dev/null || true
    failed=1
  fi
  release
done
exit $failed

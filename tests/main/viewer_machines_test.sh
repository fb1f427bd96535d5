#!/usr/bin/env bash
# The player on the machines viewers have, with a short show (every scene a plain picture for 0.4 s)
# packed behind it: with no audio output it plays silently to its end on the wall clock, saying why
# once; with no display at all it says so and exits 1 at once instead of running unseen.
#   $1 brisk   $2 the unpacked player   $3 the presentation's data folder   $4 scratch folder
set -u
brisk=$1 player=$2 data=$3 out=$4/viewer_machines
fail() { echo "FAIL: $*"; [ -f "$out/log" ] && cat "$out/log"; exit 1; }
rm -rf "$out" && mkdir -p "$out/data"
[ -n "${DISPLAY:-}" ] || fail "needs the test display (source scripts/headless.sh)"

source "$(dirname "$0")/short_show.sh"
# The launcher's pictures and the music as they are; each scene a plain picture for 10 frames.
short_show_pack "$brisk" "$player" "$data" "$out" 10 || fail "packing the short show"

# No display: nothing named (SDL would fall back to drawing off screen), a server that is not there,
# and a driver asked for that draws nowhere. The old player ran its launcher unseen until killed
# (the timeout's 124).
for case in "" "DISPLAY=:65000 SDL_VIDEODRIVER=x11" "SDL_VIDEODRIVER=dummy" "SDL_VIDEODRIVER="; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$out" $case timeout 20 "$out/show" \
    >"$out/log" 2>&1
  status=$?
  [ $status -eq 1 ] || fail "without a display (${case:-nothing set}): exit status $status"
  tail -1 "$out/log" | grep -q '^no display to show the presentation on: .' ||
    fail "without a display (${case:-nothing set}): $(cat "$out/log")"
  echo "without a display (${case:-nothing set}): $(tail -1 "$out/log")"
done

# No audio output: the JACK server named does not run, and this machine has no sound card.
JACK_DEFAULT_SERVER="brisk-absent-$$" "$out/show" >"$out/log" 2>&1 &
pid=$!
short_show_go $pid || { kill $pid; fail "the launcher did not show"; }
started=$(date +%s.%N)
sleep 1
import -window root "$out/silent.png"
# The scenes end only as the clock passes their last frame: 0.4 s each.
for _ in $(seq 120); do kill -0 $pid 2>/dev/null || break; sleep 0.25; done
kill -0 $pid 2>/dev/null && { kill $pid; fail "the silent show did not end"; }
wait $pid
status=$?
seconds=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
[ $status -eq 0 ] || fail "the silent show exited $status"
# Besides the display-mode notice, one line and only one says why there is no music.
said=$(grep -v 'is not available; showing full screen' "$out/log")
[[ "$said" =~ ^no\ sound:\ PortAudio\ could\ not\ open\ an\ output\ \(.+\)\;\ playing\ without\ music$ ]] ||
  fail "what the silent show said: $said"
awk -v s="$seconds" -v n="$scenes" 'BEGIN { exit !(s >= n * 0.4) }' || fail "$scenes scenes of 0.4 s ended after $seconds s"
echo "the silent show played $scenes scenes to its end in $seconds s: $said"

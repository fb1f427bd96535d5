#!/usr/bin/env bash
# The sound server dies during the show (a JACK server of the test's own, stopped 3 s into the
# scenes): the show goes on to its end on the wall clock from the music's position, says so once,
# and exits 0. The player used to freeze on the frame it had and hang when its window was closed.
#   $1 brisk   $2 the unpacked player   $3 the presentation's data folder   $4 scratch folder
set -u
brisk=$1 player=$2 data=$3 out=$4/sound_lost
fail() { echo "FAIL: $*"; [ -f "$out/log" ] && cat "$out/log"; exit 1; }
rm -rf "$out" && mkdir -p "$out/data"
[ -n "${DISPLAY:-}" ] || fail "needs the test display (source scripts/headless.sh)"
command -v jackd >/dev/null || fail "needs jackd (scripts/debian-packages.txt)"

source "$(dirname "$0")/short_show.sh"
# The launcher and the music as they are; each scene one picture for 1 s.
short_show_pack "$brisk" "$player" "$data" "$out" 25 || fail "packing the short show"

export JACK_DEFAULT_SERVER="brisk-dies-$$"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 1024 >/dev/null 2>&1 &
jack=$!
trap 'kill $jack 2>/dev/null; [ -n "${pid:-}" ] && kill $pid 2>/dev/null' EXIT
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || fail "jackd did not start"

"$out/show" >"$out/log" 2>&1 &
pid=$!
short_show_go $pid || fail "the launcher did not show"
sleep 3
kill $jack && wait $jack # SIGKILL would keep its slot in JACK's registry of servers (eight in all)
killed=$(date +%s.%N)
# What is left of the scenes, the stall before the output counts as gone, and room for a slow machine.
for _ in $(seq $((scenes * 4 + 60))); do kill -0 $pid 2>/dev/null || break; sleep 0.25; done
kill -0 $pid 2>/dev/null && fail "the show did not go on to its end after the sound server died"
wait $pid
status=$?
pid=""
seconds=$(awk -v a="$killed" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
[ $status -eq 0 ] || fail "the show exited $status"
said=$(grep -v 'is not available; showing full screen' "$out/log")
[[ "$said" =~ ^sound\ lost:\ [^$'\n']+\;\ playing\ on\ without\ music$ ]] || fail "what the show said: $said"
echo "the sound server died 3 s into $scenes scenes of 1 s; the show ended $seconds s later with 0: $said"

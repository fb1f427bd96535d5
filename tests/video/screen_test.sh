#!/usr/bin/env bash
# Runs a test program on a private X server whose one screen is WIDTHxHEIGHT (a wide or a tall
# panel), started as scripts/headless.sh starts the shared one. The server stops when this ends.
set -u
program=$1 size=$2
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=":$(cat "$display_file")" SDL_VIDEODRIVER=x11 "$program"

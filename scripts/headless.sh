# Sourced by the test and capture scripts: starts a private X server (Xvfb) and a JACK server with
# its dummy driver, which plays in real time without sound hardware, and exports what the programs
# need to find them. Both stop when the calling shell exits.
headless_pids=()
headless_stop() {
  for pid in "${headless_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${headless_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap headless_stop EXIT

headless_display_file=$(mktemp)
# -noreset: by default the server resets when its last client leaves, and a program connecting
# during the reset is refused; tests start and end programs all the time.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$headless_display_file" 2>/dev/null &
headless_pids+=($!)
for _ in $(seq 100); do [ -s "$headless_display_file" ] && break; sleep 0.1; done
[ -s "$headless_display_file" ] || { echo "headless: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$headless_display_file")" SDL_VIDEODRIVER=x11
rm -f "$headless_display_file"

# The rate must be 44100: the music stream opens at that rate and a server at another one refuses it.
export JACK_DEFAULT_SERVER="brisk$$"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 1024 >/dev/null 2>&1 &
headless_pids+=($!)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { echo "headless: jackd did not start" >&2; exit 1; }

#!/usr/bin/env bash
# Plays the whole packed presentation N times in a row under AddressSanitizer and LeakSanitizer,
# off screen, every frame of every scene on a steady 25 fps frame clock (brisk bench-show), and
# prints each run's peak resident size. The first run with a sanitizer report, a failed exit or
# fewer than fourteen scenes played stops the soak with status 1. Long: run it under `nice -n 19`.
#   scripts/soak.sh [N]   N runs (10 when not given); builds into build-sanitize as
#                         scripts/test.sh --sanitize does
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "soak: N is a whole number above 0" >&2; exit 2; }

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-Og -g1" \
  -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" -DBRISK_SANITIZE=ON -DBRISK_BENCHMARKS=OFF >/dev/null
ninja -C build-sanitize brisk paper_horizon >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/main/lsan_system.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# No display server named: the window layer draws off screen (Mesa's software OpenGL).
unset DISPLAY WAYLAND_DISPLAY
mkdir -p build-sanitize/soak
for run in $(seq "$runs"); do
  log=build-sanitize/soak/run$run.log
  start=$SECONDS
  status=0
  /usr/bin/time -f 'peak %M' -o "$log.rss" build-sanitize/tools/brisk bench-show build-sanitize/demo/paper-horizon \
    --fps 25 >"$log" 2>&1 || status=$?
  played=$(grep -cE '^scene[0-9x]+\.dzn +[1-9][0-9]* ' "$log" || true)
  peak=$(sed -n 's/^peak //p' "$log.rss")
  echo "run $run: $played scenes, peak resident $((peak / 1024)) MB, $((SECONDS - start)) s"
  if [ $status -ne 0 ] || [ "$played" != 14 ] ||
    grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error|fatal error!|unexpected error!' "$log"; then
    echo "soak: run $run failed (exit $status), see $log" >&2
    exit 1
  fi
done

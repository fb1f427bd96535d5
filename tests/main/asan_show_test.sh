#!/usr/bin/env bash
# The whole packed presentation under AddressSanitizer with leak detection on: every frame of every
# scene played from start to end through the OpenGL backend in a window on the display (Xvfb), on a
# steady frame clock of 25 frames a second (brisk bench-show), with no report and every block handed
# back at shut-down.
#   $1 brisk of the sanitizer build   $2 the packed presentation   $3 leak suppressions (system libraries)
set -u
brisk=$1 show=$2 suppressions=$3
fail() { echo "FAIL: $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "needs a display (source scripts/headless.sh)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0 \
  "$brisk" bench-show "$show" --fps 25 >"$log" 2>&1
status=$?
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error|fatal error!|unexpected error!' "$log"; then
  cat "$log"
  fail "the show under AddressSanitizer reported a fault"
fi
[ $status -eq 0 ] || { cat "$log"; fail "bench-show exited $status"; }
grep -q 'in a window, frame clock 25 fps' "$log" || { cat "$log"; fail "not drawn in a window on the display"; }
grep -qi 'opengl\|mesa\|llvmpipe' "$log" || { cat "$log"; fail "not drawn by the OpenGL backend"; }
# The scene list's fourteen scenes, each played to its end (a row with its frames).
played=$(grep -cE '^scene[0-9x]+\.dzn +[1-9][0-9]* ' "$log")
[ "$played" = 14 ] || { cat "$log"; fail "$played of 14 scenes played"; }
echo "14 scenes played under AddressSanitizer, no fault and no leak"

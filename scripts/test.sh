#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test under a private headless display and audio
# service.
#   --sanitize  the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#   --tsan      the tests of the code that runs on several threads (the thread registry, the sound
#               callback and the music clock, the software Direct3D device's raster workers, also
#               shared by two devices drawn from two threads, the crash capture stopping the other
#               threads), built with ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh

build=build
# Line tables are all the tests and sanitizer reports use: full debug information would make the
# optimised builds a quarter slower to compile.
lines=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines[@]}")
targets=()
select=()
case "${1:-}" in
--sanitize)
  build=build-sanitize
  # -Og keeps assertions and readable reports, compiles as fast as -O0 and runs the tests faster.
  flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-Og -g1" -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" -DBRISK_SANITIZE=ON
    -DBRISK_BENCHMARKS=OFF)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ;;
--tsan)
  build=build-tsan
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines[@]}" -DBRISK_TSAN=ON -DBRISK_BENCHMARKS=OFF)
  targets=(crash_registry_tests sound_daze_tests platform_d3d8_tests crash_capture_tests)
  select=(-R '(^|/)(Registry|Daze|Direct3D|Device)|^CrashCapture\.OtherRegisteredThreads')
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp
  ;;
esac
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
ninja -C "$build" "${targets[@]}"

source scripts/headless.sh
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 "${select[@]}"

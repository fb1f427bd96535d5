#!/usr/bin/env bash
# Faults caught on Windows, under Wine with a private prefix: for each kind of fault the probe makes,
# the reporter thread receives the exception code, the routine at the fault (from the embedded
# table), the access and address of a memory fault, the faulting code's own register value and the
# faulting thread; a fault on the reporter thread itself ends the process with status 255.
#
#   wine_crash_catch_test.sh WINE PROBE
set -u
wine=$1 probe=$2
work=$(mktemp -d)
trap 'WINEPREFIX=$work/prefix "$(dirname "$wine")/wineserver" -k 2>/dev/null; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot -i >/dev/null 2>&1
failures=0
#      fault       status  what the reporter thread prints
while read -r fault status expected; do
  timeout 60 "$wine" "$probe" "$fault" >"$work/out" 2>"$work/err"
  got=$?
  out=$(cat "$work/out" "$work/err" | tr -d '\r')
  if [ $got -ne "$status" ] || [ "$out" != "$expected" ]; then
    echo "FAIL: $fault: status $got (expected $status)"
    echo "  got:      $out"
    echo "  expected: $expected"
    failures=$((failures + 1))
  fi
done <<'CASES'
null        3   code c0000005 at probeNullWrite access 1 data 0 rbx marked thread main fpu 1
read        3   code c0000005 at probeReadHigh access 0 data 7ff0000000 rbx marked thread main fpu 1
divide      3   code c0000094 at probeDivide access -1 data 0 rbx marked thread main fpu 1
illegal     3   code c000001d at probeIllegal access -1 data 0 rbx marked thread main fpu 1
privileged  3   code c0000096 at probePrivileged access -1 data 0 rbx marked thread main fpu 1
breakpoint  3   code 80000003 at probeBreakpoint access -1 data 0 rbx marked thread main fpu 1
overflow    3   code c00000fd at probeOverflow access -1 data 0 rbx other thread main fpu 1
uncaught    3   code e06d7363 at probeThrow type std::runtime_error
thread      3   code c0000005 at probeNullWrite access 1 data 0 rbx marked thread other fpu 1
second      255 crash reporter: a second fault while reporting; the process ends
CASES
[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "every fault reached the reporter thread with its code, place, registers and thread"

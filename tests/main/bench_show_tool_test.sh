#!/usr/bin/env bash
# brisk bench-show over the presentation's data folder, off screen and briefly: a row for each of the
# fourteen scenes and the whole show, the smoothness verdict, one log line per frame that adds up to
# the frames counted, and a chart of the asked size; bad command lines are usage errors.
set -u
brisk=$1 data=$2 out=$3/bench-show
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$out" && mkdir -p "$out"
unset DISPLAY

"$brisk" bench-show "$data" --seconds 0.05 --size 160x120 --plot "$out/chart.png" --log "$out/frames.tsv" \
  >"$out/table.txt" || fail "bench-show exited $?"
[ "$(grep -c '^scene[0-9x]*\.dzn ' "$out/table.txt")" = 14 ] || fail "not 14 scene rows: $(cat "$out/table.txt")"
frames=$(awk '$1 == "whole" { print $3 }' "$out/table.txt")
[ "$frames" = 56 ] || fail "the whole show counts $frames frames, not 14 x 4"
grep -q '^smooth at 60 Hz .*: \(yes\|no\) (p99 ' "$out/table.txt" || fail "no verdict: $(cat "$out/table.txt")"
[ "$(($(wc -l <"$out/frames.tsv") - 1))" = "$frames" ] || fail "the log has $(wc -l <"$out/frames.tsv") lines"
[ "$(awk -F'\t' 'NR > 1 && $2 == "scene3.dzn" { n += $12 } END { print n }' "$out/frames.tsv")" -ge 1 ] ||
  fail "scene 3's clip decoded nothing in the log"
[ "$(identify -format %wx%h "$out/chart.png")" = 1200x400 ] || fail "chart is $(identify -format %wx%h "$out/chart.png")"

for bad in "--fps 0" "--seconds 0" "--seconds x" "--plot"; do
  # shellcheck disable=SC2086
  "$brisk" bench-show "$data" $bad >/dev/null 2>&1; [ $? -eq 2 ] || fail "'$bad' is not a usage error"
done
exit 0

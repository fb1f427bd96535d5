#!/usr/bin/env bash
# brisk capture's speed against drawing alone, side by side in one run: the first 4 s of the show at
# 1280x720 and 60 fps, off screen. Drawing with read-back only, capturing at the default preset and
# capturing at veryfast take turns, twice over, so a passing load on the machine hits all three.
# Prints each rate and the capture's share of the drawing rate.
#   bash benchmarks/capture_speed.sh [BRISK] [DATA]   (defaults: build/tools/brisk build/demo/data)
set -eu
brisk=${1:-build/tools/brisk} data=${2:-build/demo/data}
out=$(mktemp -d) && trap 'rm -rf "$out"' EXIT
unset DISPLAY
range=(--to 4 --size 1280x720 --fps 60)
rate() { "$brisk" capture "$data" "$@" "${range[@]}" | sed -n 's/.* at \([0-9.]*\) frames a second$/\1/p'; }
declare -A sum=()
for round in 1 2; do
  for run in draw medium veryfast; do
    case $run in
      draw) r=$(rate --draw-only) ;;
      *) r=$(rate -o "$out/$run.mp4" --preset "$run") ;;
    esac
    echo "round $round: $run $r fps"
    sum[$run]=$(awk -v a="${sum[$run]:-0}" -v b="$r" 'BEGIN { print a + b }')
  done
done
awk -v d="${sum[draw]}" -v m="${sum[medium]}" -v v="${sum[veryfast]}" 'BEGIN {
  printf "drawing only %.1f fps; capture %.1f fps (%.2f of it) at preset medium, %.1f fps (%.2f) at veryfast\n",
         d / 2, m / 2, m / d, v / 2, v / d }'

#!/usr/bin/env bash
# The show's scene sources say at which bar of the music they start ("startBar"). Each scene starts
# where the ones before it end, so a source whose start bar is not that bar would put its bars and
# beats beside the music's: every scene that gives a tempo must start on the bar the show reaches it.
set -u
brisk=$1 compose=$2 root=$3 data=$4
tempo=$("$compose" --tempo) || { echo "FAIL: compose --tempo"; exit 1; }
bpm=${tempo%/*} beats=${tempo#*/}
total=0 checked=0
for dzn in $(grep -o '"scene[0-9x]*\.dzn"' "$root/main/showlist.cpp" | tr -d '"'); do
  source="$root/demo/scenes/${dzn%.dzn}.json"
  frames=$("$brisk" dzn info "$data/$dzn" | awk '$1 == "main:" { print $2 }')
  [ -n "$frames" ] || { echo "FAIL: no main timeline in $data/$dzn"; exit 1; }
  start=$(grep -o '"startBar": *[0-9]*' "$source" | grep -o '[0-9]*$')
  if [ -n "$start" ]; then
    # The bar at frame `total`, when it lies on a bar line: 1 + total / (frames per bar).
    expected=$(awk -v f="$total" -v bpm="$bpm" -v n="$beats" \
      'BEGIN { bars = f / (n * 60 / bpm * 25); if (bars == int(bars)) print 1 + bars; else print "none" }')
    [ "$start" = "$expected" ] ||
      { echo "FAIL: $source says startBar $start; the show reaches it at frame $total (bar $expected)"; exit 1; }
    checked=$((checked + 1))
  fi
  total=$((total + frames))
done
[ "$checked" -gt 0 ] || { echo "FAIL: no scene source gives a tempo"; exit 1; }
echo "$checked scenes start on their bars"

#!/usr/bin/env bash
# Is the whole show smooth at 60 Hz as a viewer sees it? brisk bench-show plays the packed
# presentation on a private X display (Xvfb, no vertical blank, so nothing waits for one): through
# OpenGL full screen at 1024x768, then through the software Direct3D device in an 800x600 window.
# Each run prints its table and verdict and leaves its chart and per-frame log in OUT. Run it on a
# quiet machine: other work on the cores shows up as slow frames.
#   bash benchmarks/smooth_show.sh [BRISK] [PRESENTATION] [OUT]
#   (defaults: build/tools/brisk build/demo/paper-horizon build/smooth-show)
set -eu
brisk=${1:-build/tools/brisk} show=${2:-build/demo/paper-horizon} out=${3:-build/smooth-show}
mkdir -p "$out"
source "$(dirname "$0")/../scripts/headless.sh"
"$brisk" bench-show "$show" --renderer gl --size 1024x768 --full-screen --plot "$out/gl.png" --log "$out/gl.tsv"
echo
"$brisk" bench-show "$show" --renderer d3d --size 800x600 --plot "$out/d3d.png" --log "$out/d3d.tsv"
echo
echo "charts and per-frame logs: $out/{gl,d3d}.{png,tsv}"

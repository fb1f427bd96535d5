#!/usr/bin/env bash
# Installs what is needed, builds the presentation (the player, the tools that make its data, and the
# data) and plays it. The tests and benchmarks are left to scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build paper_horizon
exec build/demo/paper-horizon

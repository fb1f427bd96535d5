#!/usr/bin/env bash
# Installs what is needed, builds the engine, the tools and the presentation, and plays it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build
if [ -x build/demo/paper-horizon ]; then
  exec build/demo/paper-horizon
fi
echo "The presentation is not built yet; the engine's tests are: bash scripts/test.sh" >&2

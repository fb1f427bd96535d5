#!/usr/bin/env bash
# Builds the presentation for 64-bit Windows: the static Windows libraries (once, cached; see
# scripts/deps/windows.sh), the player cross-built with mingw-w64, and the show's data, made by the
# Linux build's tools, packed behind it: build-windows/paper-horizon.exe, one file.
#
#   bash scripts/windows.sh     BRISK_BUILD (build) is the Linux build folder, BRISK_WINDOWS_BUILD
#                               (build-windows) the Windows one.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${BRISK_BUILD:-build}
windows=${BRISK_WINDOWS_BUILD:-build-windows}

prefixes=$(bash scripts/deps/windows.sh | tail -n 1)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The data and the packing tool.
[ -f "$linux/CMakeCache.txt" ] || cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
ninja -C "$linux" paper_horizon brisk-dbgembed

cmake -S . -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DBRISK_MINGW_PREFIXES="$prefixes" -DBRISK_HOST_DBGEMBED="$(realpath "$linux")/tools/dbgembed/brisk-dbgembed" \
  "${launcher[@]}" >/dev/null
ninja -C "$windows" brisk-player
"$linux/tools/brisk" pack "$linux/demo/data" "$windows/main/brisk-player.exe" -o "$windows/paper-horizon.exe"
echo "built $windows/paper-horizon.exe"
